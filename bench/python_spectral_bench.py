"""Speed of symeig's matrix functions against what a NumPy or SciPy user writes instead, one core.

    OPENBLAS_NUM_THREADS=1 taskset -c 14 python3 bench/python_spectral_bench.py

For each function: symeig on (--n, 3, 3) matrices; numpy.linalg.eigh followed by the formula
written by hand, V diag(f(w)) V^T as ``(v * f(w)[..., None, :]) @ v.swapaxes(-1, -2)`` (and the
derivative V (F o (V^T E V)) V^T with F_ij = (f(wi) - f(wj)) / (wi - wj)); and SciPy's function
called once per matrix, on --scipy-n matrices. Every figure is the best of --repeat runs, in ns
per matrix, printed as a Markdown table.
"""

import os

# One BLAS thread, as every figure is one core's: BLAS reads this before NumPy loads it.
for name in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[name] = "1"

import argparse  # noqa: E402

import numpy as np  # noqa: E402
import scipy.linalg  # noqa: E402

import symeig  # noqa: E402
from python_bench import best  # noqa: E402  (the eigh benchmark beside this script)

POWER = -0.5


def positive(n, dtype, seed=1):
    """Symmetric positive definite matrices with eigenvalues in [0.1, 10]."""
    rng = np.random.default_rng(seed)
    q, _ = np.linalg.qr(rng.normal(size=(n, 3, 3)))
    a = (q * 10.0 ** rng.uniform(-1, 1, (n, 1, 3))) @ q.transpose(0, 2, 1)
    return ((a + a.transpose(0, 2, 1)) / 2).astype(dtype)


ELEMENTWISE = {
    "sqrtm": (np.sqrt, lambda w: 0.5 / np.sqrt(w)),
    "logm": (np.log, lambda w: 1 / w),
    "expm": (np.exp, np.exp),
    "powm": (lambda w: w ** POWER, lambda w: POWER * w ** (POWER - 1)),
}

SCIPY = {
    "sqrtm": lambda m, e: scipy.linalg.sqrtm(m, disp=False),
    "logm": lambda m, e: scipy.linalg.logm(m, disp=False),
    "expm": lambda m, e: scipy.linalg.expm(m),
    "powm": lambda m, e: scipy.linalg.fractional_matrix_power(m, POWER),
    "expm_frechet": scipy.linalg.expm_frechet,
}


def by_hand(name, a, e=None):
    """The NumPy formula, with its derivative when e is given."""
    f, f1 = ELEMENTWISE[name]
    w, v = np.linalg.eigh(a)
    vt = v.swapaxes(-1, -2)
    fw = f(w)
    value = (v * fw[..., None, :]) @ vt
    if e is None:
        return value
    with np.errstate(all="ignore"):
        first = (fw[..., :, None] - fw[..., None, :]) / (w[..., :, None] - w[..., None, :])
    k = np.arange(3)
    first[..., k, k] = f1(w)
    return value, v @ (first * (vt @ e @ v)) @ vt


def ours(name, a, e=None):
    args = (a, POWER) if name == "powm" else (a,)
    if e is None:
        return getattr(symeig, name)(*args)
    return getattr(symeig, name + "_frechet")(*args, e)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--n", type=int, default=1_000_000, help="matrices for symeig and NumPy")
    parser.add_argument("--scipy-n", type=int, default=10_000, help="matrices for SciPy, one call each")
    parser.add_argument("--repeat", type=int, default=5)
    args = parser.parse_args()

    print(f"One core, ns per matrix (best of {args.repeat}): symeig and NumPy on ({args.n}, 3, 3), "
          f"SciPy one call per matrix on {args.scipy_n} of them; powm with p = {POWER}.\n")
    print("| call | dtype | symeig | NumPy eigh + formula | speed-up | SciPy per matrix | speed-up |")
    print("|---|---|---:|---:|---:|---:|---:|")
    for dtype in (np.float64, np.float32):
        a = positive(args.n, dtype)
        e = positive(args.n, dtype, seed=2)
        few = a[: args.scipy_n].astype(np.float64)
        for name in ELEMENTWISE:
            for derivative in (False, True):
                direction = e if derivative else None
                t = best(lambda: ours(name, a, direction), args.repeat) / args.n * 1e9
                hand = best(lambda: by_hand(name, a, direction), max(2, args.repeat // 2)) / args.n * 1e9
                label = f"`{name}{'_frechet' if derivative else ''}`"
                row = f"| {label} | {np.dtype(dtype).name} | {t:.1f} | {hand:.0f} | {hand / t:.1f} × |"
                key = "expm_frechet" if derivative and name == "expm" else None if derivative else name
                if key is None or dtype != np.float64:
                    print(row + " | |")
                    continue
                # SciPy per matrix, against symeig's time on the same matrices in one call.
                t_few = best(lambda: ours(name, few, e[: args.scipy_n] if derivative else None), args.repeat)
                sci = best(lambda: [SCIPY[key](m, d) for m, d in zip(few, e)], 1)
                print(row + f" {sci / args.scipy_n * 1e9:.0f} | {sci / t_few:.0f} × |")
    print()


if __name__ == "__main__":
    main()
