"""Speed of the symeig package against numpy.linalg on a stack of 3x3 symmetric matrices.

    OPENBLAS_NUM_THREADS=1 taskset -c 4-11 python3 bench/python_bench.py

The one-core parts pin the process to the first CPU it may run on; the thread and Dask parts then
use the whole set it was started with (8 CPUs give the 1, 2, 4, 8 rows). Every figure is the best
of --repeat runs, printed as Markdown tables. Any Dask cluster it starts listens on 127.0.0.1 only
and keeps its spill folders in a temporary folder removed at the end.
"""

import os

# One BLAS thread, as numpy.linalg is timed per core: BLAS reads this before NumPy loads it.
for name in ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "MKL_NUM_THREADS"):
    os.environ[name] = "1"

import argparse  # noqa: E402
import tempfile  # noqa: E402
import time  # noqa: E402
import timeit  # noqa: E402

import numpy as np  # noqa: E402

import symeig  # noqa: E402


def best(f, repeat):
    times = []
    for _ in range(repeat):
        start = time.perf_counter()
        f()
        times.append(time.perf_counter() - start)
    return min(times)


def matrices(n, dtype, seed=1):
    a = np.random.default_rng(seed).uniform(-1, 1, (n, 3, 3))
    return ((a + a.transpose(0, 2, 1)) / 2).astype(dtype)


def one_core(n, repeat):
    a64, a32 = matrices(n, np.float64), matrices(n, np.float32)
    w, v = np.empty((n, 3)), np.empty((n, 3, 3))
    packed = np.ascontiguousarray(a64[:, [0, 0, 0, 1, 1, 2], [0, 1, 2, 1, 2, 2]])
    fortran = np.asfortranarray(a64)
    rows = [
        ("eigh, float64", lambda: np.linalg.eigh(a64), lambda: symeig.eigh(a64)),
        ("eigvalsh, float64", lambda: np.linalg.eigvalsh(a64), lambda: symeig.eigvalsh(a64)),
        ("eigh, float32", lambda: np.linalg.eigh(a32), lambda: symeig.eigh(a32)),
        ("eigvalsh, float32", lambda: np.linalg.eigvalsh(a32), lambda: symeig.eigvalsh(a32)),
        ("eigh, float64, into `out=` (`eigh_lo`)", None, lambda: symeig.eigh_lo(a64, out=(w, v))),
        ("eigh, float64, packed (…, 6) input", None, lambda: symeig.eigh_packed(packed)),
        ("eigh, float64, Fortran-ordered input", None, lambda: symeig.eigh(fortran)),
    ]
    print(f"One core, ({n}, 3, 3), ns per matrix (best of {repeat})\n")
    print("| call | numpy.linalg | symeig | speed-up |")
    print("|---|---:|---:|---:|")
    for label, numpy_call, symeig_call in rows:
        ours = best(symeig_call, repeat) / n * 1e9
        if numpy_call is None:
            print(f"| {label} | | {ours:.1f} | |")
            continue
        theirs = best(numpy_call, max(2, repeat // 2)) / n * 1e9
        print(f"| {label} | {theirs:.0f} | {ours:.1f} | {theirs / ours:.1f} × |")
    print()


def small_calls(repeat):
    """Whole calls on few matrices, in microseconds, and the wrappers' own cost: the function's time
    less its gufunc's (NumPy's: numpy.linalg.eigh less the gufunc numpy.linalg._umath_linalg.eigh_lo
    it calls)."""
    from numpy.linalg import _umath_linalg

    def us(f):
        number = 2000
        return min(timeit.repeat(f, number=number, repeat=repeat)) / number * 1e6

    print(f"One core, whole calls on few float64 matrices, µs per call (best of {repeat} × 2000)\n")
    print("| call | numpy.linalg | symeig | symeig / NumPy |")
    print("|---|---:|---:|---:|")
    for shape in [(3, 3), (100, 3, 3)]:
        a = matrices(1, np.float64)[0] if shape == (3, 3) else matrices(shape[0], np.float64)
        for name, theirs, ours in [("eigh", np.linalg.eigh, symeig.eigh), ("eigvalsh", np.linalg.eigvalsh, symeig.eigvalsh)]:
            t, o = us(lambda: theirs(a)), us(lambda: ours(a))
            print(f"| {name}, {shape} | {t:.2f} | {o:.2f} | {o / t:.2f} |")
    a = matrices(1, np.float64)[0]
    w, v = np.empty(3), np.empty((3, 3))
    print(f"| eigh, (3, 3), into `out=` | | {us(lambda: symeig.eigh(a, out=(w, v))):.2f} | |")
    print()
    print("Per-call cost of the Python wrapper over its gufunc, one (3, 3) float64 matrix, µs\n")
    print("| | function | its gufunc | wrapper's own cost |")
    print("|---|---:|---:|---:|")
    rows = [("numpy.linalg.eigh", lambda: np.linalg.eigh(a), lambda: _umath_linalg.eigh_lo(a, signature="d->dd")),
            ("symeig.eigh", lambda: symeig.eigh(a), lambda: symeig.eigh_lo(a)),
            ("numpy.linalg.eigvalsh", lambda: np.linalg.eigvalsh(a),
             lambda: _umath_linalg.eigvalsh_lo(a, signature="d->d")),
            ("symeig.eigvalsh", lambda: symeig.eigvalsh(a), lambda: symeig.eigvalsh_lo(a))]
    for name, whole, core in rows:
        t, c = us(whole), us(core)
        print(f"| `{name}` | {t:.2f} | {c:.2f} | {t - c:.2f} |")
    print()


def threads(n, repeat, counts):
    a = matrices(n, np.float64)
    w, v, values = np.empty((n, 3)), np.empty((n, 3, 3)), np.empty((n, 3))
    print(f"Threads (`workers=`), ({n}, 3, 3) float64, ns per matrix; into reused `out=` arrays and into "
          "fresh ones\n")
    print("| workers | eigh, `out=` | speed-up | eigh, fresh | speed-up | eigvalsh, `out=` | speed-up "
          "| eigvalsh, fresh | speed-up |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    base = None
    for k in counts:
        t = (best(lambda: symeig.eigh(a, workers=k, out=(w, v)), repeat) / n * 1e9,
             best(lambda: symeig.eigh(a, workers=k), repeat) / n * 1e9,
             best(lambda: symeig.eigvalsh(a, workers=k, out=values), repeat) / n * 1e9,
             best(lambda: symeig.eigvalsh(a, workers=k), repeat) / n * 1e9)
        base = base or t
        print(f"| {k} | " + " | ".join(f"{x:.1f} | {b / x:.2f} ×" for x, b in zip(t, base)) + " |")
    print()


def dask_workers(n, repeat, counts, chunk):
    import dask.array as da
    import distributed

    print(f"Dask `distributed` workers (one thread each, loopback), ({n}, 3, 3) float64 in chunks of "
          f"{chunk}, persisted on the workers; ns per matrix\n")
    print("| workers | symeig.eigh | speed-up |")
    print("|---:|---:|---:|")
    base = None
    for k in counts:
        with tempfile.TemporaryDirectory() as spill, \
                distributed.LocalCluster(n_workers=k, threads_per_worker=1, processes=True, host="127.0.0.1",
                                         dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
                                         local_directory=spill) as cluster, \
                distributed.Client(cluster) as client:
            # A fresh input for every run: the same input would give the same keys, already held.
            inputs = []
            for seed in range(repeat):
                x = da.random.RandomState(seed).uniform(-1, 1, (n, 3, 3), chunks=(chunk, 3, 3))
                inputs.append(client.persist((x + x.transpose(0, 2, 1)) / 2))
            distributed.wait(inputs)
            client.run(lambda: __import__("symeig"))

            def solve():
                out = client.persist(list(symeig.eigh(inputs.pop())))
                distributed.wait(out)

            t = best(solve, repeat) / n * 1e9
        base = base or t
        print(f"| {k} | {t:.1f} | {base / t:.2f} × |")
    print()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--n", type=int, default=10**6, help="matrices (default 10^6)")
    parser.add_argument("--repeat", type=int, default=7)
    parser.add_argument("--threads", type=int, nargs="*", default=[1, 2, 4, 8])
    parser.add_argument("--dask", type=int, nargs="*", default=[1, 2, 4, 8], help="worker counts; none to skip")
    parser.add_argument("--dask-n", type=int, default=4 * 10**6)
    parser.add_argument("--dask-chunk", type=int, default=250000)
    args = parser.parse_args()

    cpus = sorted(os.sched_getaffinity(0))
    print(f"symeig {symeig.__version__} on SIMD target {symeig.simd_target()}, NumPy {np.__version__}, "
          f"CPUs {','.join(map(str, cpus))} ({len(cpus)})\n")
    os.sched_setaffinity(0, cpus[:1])
    small_calls(args.repeat)
    one_core(args.n, args.repeat)
    os.sched_setaffinity(0, cpus)
    counts = [k for k in args.threads if k <= len(cpus)]
    if counts:
        threads(args.n, args.repeat, counts)
    counts = [k for k in args.dask if k <= len(cpus)]
    if counts:
        dask_workers(args.dask_n, max(3, args.repeat // 2), counts, args.dask_chunk)


if __name__ == "__main__":
    main()
