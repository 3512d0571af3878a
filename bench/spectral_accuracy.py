"""Accuracy of symeig's matrix functions and their derivatives, class by class, against a 60-digit
reference (mpmath), beside the formula written by hand after numpy.linalg.eigh and SciPy.

    python3 bench/spectral_accuracy.py --count 300 > table.md

Every figure is the largest error of a class in units of the package's bound for that matrix
(1 = the bound; see tests/python/spectral_reference.py), over --count matrices and one random
unit direction E each. "k/n NaN" counts the matrices whose result is not finite. A bound below 16
subnormal spacings (where the exact result underflows) counts as 16 spacings. The hand-written
formula is f(A) = V diag(f(w)) V^T and L = V (F o (V^T E V)) V^T with F_ij = (f(wi) - f(wj)) /
(wi - wj) off the diagonal and f'(wi) on it; SciPy computes f(A) one matrix at a time (its
sqrtm, logm, expm, fractional_matrix_power; of a complex result the real part) and the derivative
of expm (expm_frechet).
"""

import argparse
import os
import sys
import time
import warnings

import numpy as np
import scipy.linalg

import symeig

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))
from spectral_classes import CLASSES, POSITIVE  # noqa: E402
from spectral_reference import Decomposition, error  # noqa: E402

POWER = -0.5  # powm's exponent in the table: the inverse square root of whitening


def inputs(rng, make, n):
    """The class's matrices and unit directions E, in double and in float."""
    cases = {}
    for dtype in (np.float64, np.float32):
        e = rng.normal(size=(n, 3, 3))
        e = (e + np.swapaxes(e, -1, -2)) / 2
        e /= np.linalg.norm(e, axis=(-2, -1), keepdims=True)
        cases[dtype] = (make(rng, n, dtype).astype(dtype), e.astype(dtype))
    return cases


# f and f' in NumPy, for the hand-written formula.
ELEMENTWISE = {
    "sqrtm": (np.sqrt, lambda w: 0.5 / np.sqrt(w)),
    "logm": (np.log, lambda w: 1 / w),
    "expm": (np.exp, np.exp),
    "powm": (lambda w: w ** POWER, lambda w: POWER * w ** (POWER - 1)),
}


def symeig_call(name, a, e):
    args = (a, POWER) if name == "powm" else (a,)
    value = getattr(symeig, name)(*args)
    _, derivative = getattr(symeig, name + "_frechet")(*args, e)
    return value, derivative


def numpy_formula(name, a, e):
    f, f1 = ELEMENTWISE[name]
    with np.errstate(all="ignore"):
        w, v = np.linalg.eigh(a)
        vt = np.swapaxes(v, -1, -2)
        fw = f(w)
        value = (v * fw[..., None, :]) @ vt
        first = (fw[..., :, None] - fw[..., None, :]) / (w[..., :, None] - w[..., None, :])
        k = np.arange(3)
        first[..., k, k] = f1(w)
        derivative = v @ (first * (vt @ e @ v)) @ vt
    return value, derivative


def scipy_call(name, a, e):
    with warnings.catch_warnings(), np.errstate(all="ignore"):
        warnings.simplefilter("ignore")
        if name == "sqrtm":
            values = [scipy.linalg.sqrtm(m, disp=False)[0] for m in a]
        elif name == "logm":
            values = [scipy.linalg.logm(m, disp=False)[0] for m in a]
        elif name == "powm":
            values = [scipy.linalg.fractional_matrix_power(m, POWER) for m in a]
        else:
            pairs = [scipy.linalg.expm_frechet(m, d) for m, d in zip(a, e)]
            return np.array([p[0] for p in pairs]), np.array([p[1] for p in pairs])
    # SciPy returns a complex matrix where its Schur form has a tiny negative or complex eigenvalue
    # of its own: its real part is what a caller would keep.
    return np.array(values).real, None


METHODS = [
    ("symeig", symeig_call, np.float64),
    ("symeig float32", symeig_call, np.float32),
    ("hand-written (eigh)", numpy_formula, np.float64),
    ("SciPy", scipy_call, np.float64),
]


def measure(name, cases):
    """Per method: the worst error / bound of f(A) and of L over the matrices, and the count of
    non-finite results (None where the method gives no derivative)."""
    references = {}
    for dtype, (a, e) in cases.items():
        eps = np.finfo(dtype).eps
        p = np.float32(POWER) if dtype == np.float32 else POWER
        references[dtype] = [Decomposition(m).evaluate(name, p, d, eps) for m, d in zip(a, e)]
    results = {}
    for label, call, dtype in METHODS:
        # Where the exact result underflows (powm's derivative at 2^1000), no bound is finer than
        # a few subnormal spacings.
        floor = 16 * np.finfo(dtype).smallest_subnormal
        value, derivative = call(name, *cases[dtype])
        worst = [0.0, 0.0 if derivative is not None else None]
        bad = [0, 0]
        for k, (F, L, bound_F, bound_L) in enumerate(references[dtype]):
            for slot, got, want, bound in ((0, value, F, bound_F), (1, derivative, L, bound_L)):
                if got is None or want is None:
                    continue
                if not np.isfinite(got[k]).all():
                    bad[slot] += 1
                    continue
                worst[slot] = max(worst[slot], error(got[k], want) / max(bound, floor))
        results[label] = (worst, bad)
    return results


def cell(worst, bad, n):
    if worst is None:
        return "—"
    text = f"{worst:.2g}" if worst < 1e3 else f"{worst:.1e}"
    if bad == n:
        return "all NaN"
    return f"{bad}/{n} NaN; {text}" if bad else text


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=300, help="matrices per class")
    parser.add_argument("--seed", type=int, default=20261223)
    args = parser.parse_args()
    rng = np.random.default_rng(args.seed)
    started = time.time()
    classes = [(label, inputs(rng, make, args.count), functions) for label, make, functions in CLASSES]
    print(f"{args.count} matrices a class, seed {args.seed}; error / bound, worst of the class; "
          f"powm with p = {POWER}.\n")
    for name in POSITIVE:
        print(f"`{name}`\n")
        print("| class | f: symeig | f: symeig float32 | f: hand-written | f: SciPy "
              "| L: symeig | L: symeig float32 | L: hand-written | L: SciPy |")
        print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
        for label, cases, functions in classes:
            if name not in functions:
                continue
            results = measure(name, cases)
            cells = [[cell(results[m][0][slot], results[m][1][slot], args.count) for m, _, _ in METHODS]
                     for slot in (0, 1)]
            print(f"| {label} | " + " | ".join(cells[0] + cells[1]) + " |")
        print()
    print(f"({time.time() - started:.0f} s)", file=sys.stderr)


if __name__ == "__main__":
    main()
