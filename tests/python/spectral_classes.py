"""Classes of symmetric 3x3 matrices for the matrix functions' accuracy tests and table: each a
generator make(rng, n, dtype) of (n, 3, 3) float64 matrices (to be rounded to dtype, whose range
and precision some classes follow) and the functions in whose domain the class lies."""

import numpy as np


def rotated(rng, spectra):
    """Q diag(spectrum) Q^T for random orthogonal Q, rounded to double: one matrix per row."""
    q, _ = np.linalg.qr(rng.normal(size=(len(spectra), 3, 3)))
    a = (q * np.asarray(spectra)[:, None, :]) @ np.swapaxes(q, -1, -2)
    return (a + np.swapaxes(a, -1, -2)) / 2


def exact_pair(rng, n, dtype):
    """c I + d u u^T with small integer u and dyadic c, d: exact in float and double, with the
    eigenvalue c exactly twice and c + d |u|^2 once."""
    u = rng.integers(-3, 4, (n, 3)).astype(float)
    u[~u.any(axis=1)] = 1
    c = 2.0 ** rng.integers(-4, 5, n)
    d = 2.0 ** rng.integers(-4, 2, n) * rng.choice([-1, 1], n)  # eigenvalues below 70: exp fits a float
    d = np.where(c + d * (u * u).sum(axis=1) > 0, d, np.abs(d))
    return c[:, None, None] * np.eye(3) + d[:, None, None] * u[:, :, None] * u[:, None, :]


def gaps(rng, n, dtype):
    """Gaps 2^-k, k uniform from 1 to the type's mantissa: from half the eigenvalue to one ulp."""
    return 2.0 ** -rng.integers(1, np.finfo(dtype).nmant + 1, n)


def centres(rng, n):
    """Where a cluster sits: log-uniform in [0.1, 10], so that f is not near a zero of its own
    there (log at 1 would hide the cancellation a divided difference suffers)."""
    return 10.0 ** rng.uniform(-1, 1, n)


def near_double(rng, n, dtype):
    c, d = centres(rng, n), gaps(rng, n, dtype)
    return rotated(rng, c[:, None] * np.stack([np.ones(n), 1 + d, np.full(n, 3.0)], axis=1))


def near_triple(rng, n, dtype):
    c, d = centres(rng, n), gaps(rng, n, dtype)
    return rotated(rng, c[:, None] * np.stack([np.ones(n), 1 + d, 1 + 2 * d], axis=1))


def repeated(spectrum):
    """c times a spectrum with a repeated eigenvalue, rotated and rounded."""
    return lambda rng, n, dtype: rotated(rng, centres(rng, n)[:, None] * np.asarray(spectrum, float))


def conditioned(rng, n, dtype):
    """Condition numbers log-uniform up to 1e12 (1e6 in float, whose rounding alone would make a
    matrix of condition 1e12 indefinite)."""
    kappa = 10.0 ** rng.uniform(0, 12 if dtype == np.float64 else 6, n)
    return rotated(rng, np.stack([np.ones(n), kappa ** rng.uniform(0, 1, n), kappa], axis=1))


def multiple_of_identity(rng, n, dtype):
    """c I, c up to 2^9 (2^6 in float): exp(c) stays within the type's range."""
    top = 9 if dtype == np.float64 else 6
    return 2.0 ** rng.uniform(-20, top, n)[:, None, None] * np.eye(3)


def separated(rng, n, dtype):
    return rotated(rng, 10.0 ** rng.uniform(-1, 1, (n, 3)))


def scaled(top):
    """Well separated matrices scaled by 2^k, |k| <= top[dtype]."""
    def make(rng, n, dtype):
        k = top[np.dtype(dtype)]
        return separated(rng, n, dtype) * 2.0 ** rng.integers(-k, k + 1, n)[:, None, None]
    return make


def exponents(rng, n, dtype):
    """Eigenvalues over [-700, 700], [-87.5, 87.5] in float: e^700 and e^87.5 just fit."""
    top = 700 if dtype == np.float64 else 87.5
    return rotated(rng, rng.uniform(-top, top, (n, 3)))


# Classes: a generator of (n, 3, 3) matrices (in double, to be rounded to the dtype given) and the
# functions whose domain the class lies in.
POSITIVE = ("sqrtm", "logm", "expm", "powm")
CLASSES = [
    ("well separated, eigenvalues in [0.1, 10]", separated, POSITIVE),
    ("exactly repeated pair, c I + d u u^T", exact_pair, POSITIVE),
    ("repeated pair c (1, 1, 4) rotated and rounded", repeated([1, 1, 4]), POSITIVE),
    ("c I, c = 2^-20 ... 2^9 (float: 2^6)", multiple_of_identity, POSITIVE),
    ("c I rotated and rounded (a triple within an ulp)", repeated([1, 1, 1]), POSITIVE),
    ("near double c (1, 1 + d, 3), d = 2^-1 ... 1 ulp", near_double, POSITIVE),
    ("near triple c (1, 1 + d, 1 + 2d), d = 2^-1 ... 1 ulp", near_triple, POSITIVE),
    ("positive definite, condition 1 ... 1e12 (float: 1e6)", conditioned, ("sqrtm", "logm", "powm")),
    ("well separated scaled by 2^k, k = -1000 ... 1000 (float: -120 ... 120)",
     scaled({np.dtype(np.float64): 1000, np.dtype(np.float32): 120}), ("sqrtm", "logm")),
    # a^p and its derivative stay finite for |p| <= 2.5.
    ("well separated scaled by 2^k, k = -300 ... 300 (float: -40 ... 40)",
     scaled({np.dtype(np.float64): 300, np.dtype(np.float32): 40}), ("powm",)),
    ("eigenvalues in [-700, 700] (float: [-87.5, 87.5])", exponents, ("expm",)),
]
