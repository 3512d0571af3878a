"""A 60-digit reference for the matrix functions of symmetric 3x3 matrices, with mpmath.

The stored matrix (converted exactly) is decomposed by mpmath's own symmetric eigen-solver at 60
digits; f(A) = Q diag(f(lambda)) Q^T and the derivative D f(A)[E] = Q (F o (Q^T E Q)) Q^T
(Daleckii-Krein, F the first divided differences of f at the eigenvalues) are formed at the same
precision, then rounded to long double. Divided differences of points closer than 1e-25 of their
size are taken from the Taylor series at their mean: the error is below 1e-50 relative, where the
difference quotient would have lost 25 of the 60 digits, and an exactly repeated eigenvalue needs
no special case.

Also the bounds of the package's accuracy promise, from the exact eigenvalues (eps of the dtype,
Frobenius norms, ||A||_2 = max |lambda|):
    ||F - f(A)||  <= 16 eps (||f(A)|| + ||A||_2 max |f[li, lj]|)
    ||L - Df(A)[E]|| <= 64 eps ||E|| (max |f[li, lj]| + ||A||_2 max |f[li, lj, lk]|)
"""

import mpmath
import numpy as np

DIGITS = 60
_CLOSE = mpmath.mpf("1e-25")


def _functions(name, p):
    """f, f' and f''/2 as mpmath callables, and whether lambda lies in f's domain."""
    mp = mpmath
    if name == "sqrtm":
        return (mp.sqrt, lambda x: 1 / (2 * mp.sqrt(x)), lambda x: -1 / (8 * x * mp.sqrt(x)), lambda x: x >= 0)
    if name == "logm":
        return (mp.log, lambda x: 1 / x, lambda x: -1 / (2 * x * x), lambda x: x > 0)
    if name == "expm":
        return (mp.exp, mp.exp, lambda x: mp.exp(x) / 2, lambda x: True)
    if name == "powm":
        p = mp.mpf(float(p))
        return (lambda x: mp.power(x, p), lambda x: p * mp.power(x, p - 1),
                lambda x: p * (p - 1) * mp.power(x, p - 2) / 2, lambda x: x > 0 or (x == 0 and p > 0))
    raise ValueError(name)


def _first(f, f1, x, y):
    if abs(x - y) <= _CLOSE * max(abs(x), abs(y)):
        return f1((x + y) / 2)
    return (f(x) - f(y)) / (x - y)


def _second(f, f1, f2, x, y, z):
    x, y, z = sorted((x, y, z))
    if z - x <= _CLOSE * max(abs(x), abs(z)):
        return f2((x + z) / 2)
    return (_first(f, f1, y, z) - _first(f, f1, x, y)) / (z - x)


def _product(a, b):
    return [[mpmath.fsum(a[i][k] * b[k][j] for k in range(3)) for j in range(3)] for i in range(3)]


def _transpose(a):
    return [[a[j][i] for j in range(3)] for i in range(3)]


def _to_longdouble(m):
    """mpf entries to long double through two doubles: 106 bits, more than long double holds."""
    out = np.empty((3, 3), np.longdouble)
    for i in range(3):
        for j in range(3):
            hi = float(m[i][j])
            lo = float(m[i][j] - hi) if np.isfinite(hi) else 0.0
            out[i, j] = np.longdouble(hi) + np.longdouble(lo)
    return out


class Decomposition:
    """The exact eigen-decomposition (to 60 digits) of one stored symmetric matrix, reused by
    every function and direction asked of it."""

    def __init__(self, a):
        a = np.asarray(a, np.float64)  # float32 widens exactly
        with mpmath.workdps(DIGITS):
            values, vectors = mpmath.eigsy(mpmath.matrix(a.tolist()))
            self.values = [values[k] for k in range(3)]
            self.q = [[vectors[i, k] for k in range(3)] for i in range(3)]
            self.norm = max(abs(x) for x in self.values)

    def _conjugate(self, d):
        """Q d Q^T for a 3x3 list d."""
        return _product(_product(self.q, d), _transpose(self.q))

    def evaluate(self, name, p=None, e=None, eps=np.finfo(np.float64).eps):
        """f(A), D f(A)[E] (None without e) as long double, and the two bounds as floats; f(A) and
        D f(A)[E] are None outside the domain of f (where the package gives NaN), D f(A)[E] also
        where it does not exist (sqrtm at a zero eigenvalue). The domain of sqrtm takes an
        eigenvalue in [-4 eps ||A||, 0) as 0, as the package does."""
        with mpmath.workdps(DIGITS):
            f, f1, f2, inside = _functions(name, p)
            values = list(self.values)
            if name == "sqrtm":
                values = [mpmath.mpf(0) if -4 * eps * self.norm <= x < 0 else x for x in values]
            if not all(inside(x) for x in values):
                return None, None, np.inf, np.inf
            fv = [f(x) for x in values]
            value = self._conjugate([[fv[i] if i == j else 0 for j in range(3)] for i in range(3)])
            try:
                first = [[_first(f, f1, values[i], values[j]) for j in range(3)] for i in range(3)]
                max_first = max(abs(x) for row in first for x in row)
                max_second = max(abs(_second(f, f1, f2, values[i], values[j], values[k]))
                                 for i in range(3) for j in range(i, 3) for k in range(j, 3))
            except ZeroDivisionError:  # sqrt at a zero eigenvalue: no derivative, no bound
                return _to_longdouble(value), None, np.inf, np.inf
            norm_value = mpmath.sqrt(mpmath.fsum(x * x for row in value for x in row))
            bound_value = 16 * eps * (norm_value + self.norm * max_first)
            derivative, bound_derivative = None, np.inf
            if e is not None:
                e = np.asarray(e, np.float64)
                em = [[mpmath.mpf(float(x)) for x in row] for row in e]
                inner = _product(_product(_transpose(self.q), em), self.q)
                derivative = _to_longdouble(self._conjugate(
                    [[first[i][j] * inner[i][j] for j in range(3)] for i in range(3)]))
                norm_e = mpmath.sqrt(mpmath.fsum(x * x for row in em for x in row))
                bound_derivative = float(64 * eps * norm_e * (max_first + self.norm * max_second))
            return _to_longdouble(value), derivative, float(bound_value), bound_derivative


def error(got, want):
    """||got - want||_F in long double, inf where got is NaN or infinite and want is not."""
    got = np.asarray(got, np.longdouble)
    if not np.isfinite(got).all():
        return np.inf
    return float(np.sqrt(np.sum((got - want) ** 2)))
