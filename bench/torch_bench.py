"""symeig.torch against torch.linalg on stacks of 3x3 symmetric tensors: speed on one thread, and
the gradient of a matrix function at repeated eigenvalues against a 60-digit reference.

    OPENBLAS_NUM_THREADS=1 taskset -c 1 /usr/bin/python3 bench/torch_bench.py

Every time is the best of --repeat runs, in ns per matrix; both parts print Markdown tables.
"""

import os

# One thread everywhere: torch's intra-op pool and BLAS read these when they load.
for name in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[name] = "1"

import argparse  # noqa: E402
import platform  # noqa: E402
import sys  # noqa: E402

import numpy as np  # noqa: E402
import torch  # noqa: E402

import symeig  # noqa: E402
import symeig.torch as st  # noqa: E402
from python_bench import best  # noqa: E402

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "python"))


def spd(n, dtype, seed=1):
    """S S^T / 3 + I/4 for S uniform in (-1, 1): eigenvalues in [1/4, 3.25]."""
    s = torch.rand((n, 3, 3), generator=torch.Generator().manual_seed(seed), dtype=torch.float64) * 2 - 1
    return (s @ s.transpose(-1, -2) / 3 + torch.eye(3, dtype=torch.float64) / 4).to(dtype)


def forward_backward(function, a):
    def run():
        x = a.detach().requires_grad_()
        function(x).sum().backward()
    return run


def speed(n, repeat):
    torch_logm = through_eigh("logm")
    print(f"One thread, ({n}, 3, 3) CPU tensors, ns per matrix (best of {repeat} runs each)\n")
    print("| call | torch.linalg | symeig.torch | speed-up |")
    print("|---|---:|---:|---:|")
    for dtype in (torch.float64, torch.float32):
        a = spd(n, dtype)
        label = str(dtype).replace("torch.", "")
        rows = [
            (f"`eigh` forward, {label}", lambda: torch.linalg.eigh(a), lambda: st.eigh(a)),
            (f"`eigvalsh` forward, {label}", lambda: torch.linalg.eigvalsh(a), lambda: st.eigvalsh(a)),
            (f"`eigh` forward + backward of `w.sum() + v.sum()`, {label}",
             forward_backward(lambda x: sum(t.sum() for t in torch.linalg.eigh(x)), a),
             forward_backward(lambda x: sum(t.sum() for t in st.eigh(x)), a)),
        ]
        if hasattr(symeig, "logm_frechet"):
            rows += [
                (f"`logm` forward, {label}", lambda: torch_logm(a), lambda: st.logm(a)),
                (f"`logm` forward + backward of `y.sum()`, {label}",
                 forward_backward(torch_logm, a), forward_backward(st.logm, a)),
            ]
        for label, theirs, ours in rows:
            ours = best(ours, repeat) / n * 1e9
            theirs = best(theirs, repeat) / n * 1e9
            print(f"| {label} | {theirs:.0f} | {ours:.1f} | {theirs / ours:.1f} × |")
    print()


def rotated(spectrum, seed=11):
    q, _ = np.linalg.qr(np.random.default_rng(seed).normal(size=(3, 3)))
    a = q @ np.diag(spectrum) @ q.T
    return (a + a.T) / 2


def through_eigh(name):
    """f(A) as one writes it with torch.linalg.eigh."""
    f = {"logm": torch.log, "sqrtm": torch.sqrt}[name]

    def function(a):
        w, v = torch.linalg.eigh(a)
        return v @ torch.diag_embed(f(w)) @ v.transpose(-1, -2)

    return function


def gradients():
    """The gradient of <W, f(A)> through A = (X + X^T)/2 at X = A, D f(A)[sym W] for both, as
    the relative Frobenius error against the tests' 60-digit reference."""
    from spectral_reference import Decomposition

    cases = [
        ("2 I", 2 * np.eye(3)),
        ("diag(4, 1, 1)", np.diag([4.0, 1, 1])),
        ("diag(4, 1, 1) rotated", rotated([4, 1, 1])),
        ("diag(1, 4, 4) rotated", rotated([1, 4, 4])),
        ("diag(1, 1 + 1e-8, 3) rotated", rotated([1, 1 + 1e-8, 3])),
        ("diag(3, 3 + 1e-12, 1) rotated", rotated([3, 3 + 1e-12, 1])),
        ("diag(0.5, 1.7, 3.1) rotated", rotated([0.5, 1.7, 3.1])),
    ]
    weights = np.random.default_rng(12).uniform(-1, 1, (3, 3))
    names = ("logm", "sqrtm")
    print("Gradient of `(W * f(A)).sum()`, float64, relative error against 60 digits "
          "(ours: symeig.torch; eigh: `torch.linalg.eigh`, then `v @ diag(f(w)) @ vᵀ`)\n")
    print("| A | " + " | ".join(f"`{n}` ours | `{n}` eigh" for n in names) + " |")
    print("|---|" + "---:|" * (2 * len(names)))
    for label, a in cases:
        errors = []
        reference = Decomposition(a)
        for name in names:
            exact = reference.evaluate(name, e=(weights + weights.T) / 2)[1].astype(np.float64)
            for function in (getattr(st, name), through_eigh(name)):
                x = torch.tensor(a, requires_grad=True)
                ((torch.tensor(weights) * function((x + x.T) / 2)).sum()).backward()
                errors.append(np.linalg.norm(x.grad.numpy() - exact) / np.linalg.norm(exact))
        print(f"| {label} | " + " | ".join("NaN" if np.isnan(e) else f"{e:.0e}" for e in errors) + " |")
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--n", type=int, default=1_000_000, help="matrices in the timed batch")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--part", choices=("all", "speed", "gradients"), default="all")
    args = parser.parse_args()
    torch.set_num_threads(1)
    print(f"torch {torch.__version__}, NumPy {np.__version__}, symeig on {symeig.simd_target()}, "
          f"{platform.processor() or platform.machine()}, CPUs {sorted(os.sched_getaffinity(0))}\n")
    if args.part in ("all", "gradients") and hasattr(symeig, "logm_frechet"):
        gradients()
    if args.part in ("all", "speed"):
        speed(args.n, args.repeat)


if __name__ == "__main__":
    main()
