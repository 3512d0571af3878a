"""What every public function of symeig does around its gufunc: the dtype rule, UPLO, `workers=`
and the process-wide thread pool, `out=`, the subclass rule and the lazy path for Dask arrays.

A wrapper over a gufunc ``f`` with core input shape ``core`` and core output shapes ``cores``
is, in full::

    def wrapper(a, *, workers=1, out=None):
        return solve(f, a, core, cores, workers=workers, out=out, wrap=(False, True))

The rules, one place for all of them:

- dtype: float32 and float64 are solved in their own precision, integers and bool in float64
  (as ``numpy.linalg``); float16, long double, complex and object input is refused with a
  TypeError naming the type. Any byte order is accepted; outputs are native-endian.
- shape: the trailing dimensions must be `core`, else ``numpy.linalg.LinAlgError``.
- `workers`: an int, None (1), or negative for "all usable cores but |k| - 1"; the usable cores
  are the process's affinity mask. 0 and anything below -cores is a ValueError, a non-integer a
  TypeError, both naming `workers`.
- `out`: arrays of exactly the result's shapes (a bare array where there is one output);
  they are checked before anything is written, filled, and returned.
- subclasses: an output flagged in `wrap` goes through the input's ``__array_prepare__``, as
  ``numpy.linalg`` does for its vectors (an ``np.matrix`` in gives an ``np.matrix`` back).
"""

import math
import operator
import os
import threading

import numpy as np

# Below this many matrices a thread gets no share of a call: handing it over costs more than the
# solve (about 50 ns a matrix against tens of microseconds).
MIN_PER_WORKER = 16384
# The smallest chunk the threads take in turn (about eight a thread, the last ones short enough to
# even out the threads' ends): its dense eigenvectors (1.1 MiB in float64) are large enough for
# the gufunc loop to stream them past the caches.
MIN_PER_CHUNK = 16384

_FLOAT64 = np.dtype(np.float64)
_FLOAT32 = np.dtype(np.float32)
# Native float64 and float32 map to themselves: the fast path's single dictionary look-up.
_NATIVE = {_FLOAT64: _FLOAT64, _FLOAT32: _FLOAT32}


def solve_dtype(dtype):
    """The native dtype the solve runs in, or a TypeError for a type the rule refuses."""
    native = _NATIVE.get(dtype)
    if native is not None:
        return native
    if dtype.kind == "f" and dtype.itemsize in (4, 8):
        return dtype.newbyteorder("=")
    if dtype.kind in "biu":
        return _FLOAT64
    raise TypeError(f"array type {dtype} is unsupported in symeig (as in numpy.linalg): give float32, float64, "
                    "integer or bool input")


def uplo(UPLO):
    """'L' or 'U', upper-casing as numpy.linalg does; ValueError for anything else."""
    if UPLO == "L" or UPLO == "U":
        return UPLO
    upper = UPLO.upper() if isinstance(UPLO, str) else None
    if upper not in ("L", "U"):
        raise ValueError(f"UPLO argument must be 'L' or 'U', not {UPLO!r}")
    return upper


def usable_cores():
    """The cores this process may run on (its affinity mask where the system has one)."""
    if hasattr(os, "sched_getaffinity"):
        return len(os.sched_getaffinity(0))
    return os.cpu_count() or 1


def workers_count(workers):
    """`workers` as a positive thread count, validated as scipy.fft validates it."""
    if workers is None or workers == 1:
        return 1
    try:
        workers = operator.index(workers)
    except TypeError:
        raise TypeError(f"workers must be an integer or None, not {type(workers).__name__}") from None
    if workers > 0:
        return workers
    if workers == 0:
        raise ValueError("workers must not be 0: give a positive count, or -1 for all usable cores")
    cores = usable_cores()
    if workers < -cores:
        raise ValueError(f"workers value out of range: got {workers}, must not be less than {-cores}")
    return cores + 1 + workers


# The process-wide pool: created on first use, grown when a call asks for more threads, and
# forgotten in a forked child (whose copy has no threads behind it).
_pool = None
_pool_size = 0
_pool_lock = threading.Lock()


def _forget_pool():
    global _pool, _pool_size, _pool_lock
    _pool, _pool_size, _pool_lock = None, 0, threading.Lock()


if hasattr(os, "register_at_fork"):
    os.register_at_fork(after_in_child=_forget_pool)


def pool(threads):
    """A ThreadPoolExecutor of at least `threads` threads, shared by every call in the process."""
    global _pool, _pool_size
    if _pool_size < threads:
        with _pool_lock:
            if _pool_size < threads:
                from concurrent.futures import ThreadPoolExecutor

                old = _pool
                _pool = ThreadPoolExecutor(threads, thread_name_prefix="symeig")
                _pool_size = threads
                if old is not None:
                    old.shutdown(wait=False)
    return _pool


def is_dask(a):
    return type(a).__module__.startswith("dask") and hasattr(a, "chunks")


def check_shape(shape, core):
    if len(shape) < len(core) or tuple(shape[len(shape) - len(core):]) != core:
        what = "(..., " + ", ".join(map(str, core)) + ")"
        raise np.linalg.LinAlgError(f"symeig needs an array of shape {what}, got shape {tuple(shape)}")


def _check_out(out, shapes, dtype):
    """The caller's output arrays as a list, checked whole before anything is written."""
    if not isinstance(out, tuple):
        out = (out,)
    if len(out) != len(shapes):
        raise ValueError(f"out must hold {len(shapes)} array{'s' if len(shapes) > 1 else ''}, got {len(out)}")
    for o, shape in zip(out, shapes):
        if not isinstance(o, np.ndarray):
            raise TypeError(f"out must hold NumPy arrays, not {type(o).__name__}")
        if o.shape != shape:
            raise ValueError(f"out array of shape {o.shape} given where the result has shape {shape}")
        if o.dtype != dtype and not np.can_cast(dtype, o.dtype, "same_kind"):
            raise TypeError(f"out array of type {o.dtype} cannot hold {dtype} results")
        if not o.flags.writeable:
            raise ValueError("out array is read-only")
    return list(out)


def solve(ufunc, a, core, cores, *, workers=1, out=None, wrap=()):
    """`ufunc` on `a` with the package's rules (see the module's docstring).

    ufunc : a gufunc of one input with core shape `core` and one output per entry of `cores`, or
        any callable ``ufunc(a, out=..., dtype=...)`` that behaves as one (to bind a parameter).
    workers, out : as the public functions take them.
    wrap : for each output, whether it takes the input's subclass.
    Returns the one output, or a tuple of them.
    """
    nout = len(cores)
    # The fast path, for the common case: a native float ndarray solved in the calling thread.
    if type(a) is np.ndarray and (workers is None or workers == 1):
        dtype = _NATIVE.get(a.dtype)
        if dtype is not None and a.shape[-len(core):] == core:
            if out is None:
                return ufunc(a)
            batch = a.shape[: a.ndim - len(core)]
            outs = _check_out(out, [batch + c for c in cores], dtype)
            return ufunc(a, out=tuple(outs))

    workers = workers_count(workers)
    if is_dask(a):
        if out is not None:
            raise TypeError("out= is not supported for Dask arrays: their results are lazy")
        check_shape(a.shape, core)
        return solve_dask(ufunc, a, core, cores)

    wrapper = None
    if type(a) is not np.ndarray:
        wrapper = getattr(a, "__array_prepare__", None)
        a = np.asarray(a)
    check_shape(a.shape, core)
    dtype = solve_dtype(a.dtype)
    batch = a.shape[: a.ndim - len(core)]
    shapes = [batch + c for c in cores]
    if out is not None:
        outs = _check_out(out, shapes, dtype)
    count = math.prod(batch)
    threads = min(workers, count // MIN_PER_WORKER)

    if threads <= 1:
        # One gufunc call, which reads an input that overlaps an output before writing.
        if out is None:
            results = ufunc(a, dtype=dtype)
        else:
            results = ufunc(a, out=tuple(outs), dtype=dtype)
        results = list(results) if nout > 1 else [results]
    else:
        if out is None:
            results = [np.empty(shape, dtype) for shape in shapes]
        else:
            results = outs
            # One thread's output may be another's input: the input is read whole first.
            if any(np.may_share_memory(a, o) for o in outs):
                a = a.copy()
        split(ufunc, (a,), results, batch, dtype, threads)

    if wrapper is not None:
        results = [wrapper(r) if k < len(wrap) and wrap[k] else r for k, r in enumerate(results)]
    return tuple(results) if nout > 1 else results[0]


def split(ufunc, inputs, outs, batch, dtype, threads):
    """Fills `outs` from `inputs` on `threads` threads, the calling one included. Every input and
    output has the shape `batch` + its core shape (a broadcast view will do for an input). The
    batch is cut into about eight chunks a thread, which the threads take in turn, so that one
    slowed by other work on its core does not hold up the call; NumPy drops the GIL inside each
    gufunc call, so the chunks run in parallel. A batch that flattens without a copy is cut
    evenly; otherwise along its first axis."""
    count = math.prod(batch)
    views = list(inputs) + list(outs)
    try:
        flat = []
        for x in views:
            f = x.view()
            f.shape = (count,) + x.shape[len(batch):]
            flat.append(f)
        views = flat
    except AttributeError:
        pass
    inputs, outs = views[:len(inputs)], views[len(inputs):]
    length = inputs[0].shape[0]
    chunk = max(-(-length // (8 * threads)), -(-MIN_PER_CHUNK // (count // length)))
    starts = range(0, length, chunk)
    threads = min(threads, len(starts))
    queue = iter(starts)  # shared: each next() is atomic under the GIL

    def run():
        for start in queue:
            part = slice(start, start + chunk)
            ufunc(*(x[part] for x in inputs), out=tuple(o[part] for o in outs), dtype=dtype)

    executor = pool(threads - 1)
    futures = [executor.submit(run) for _ in range(threads - 1)]
    try:
        run()
    finally:
        for f in futures:
            f.result()


def solve_dask(ufunc, a, core, cores):
    """The lazy result on a Dask array: the gufunc chunk by chunk, core dimensions in one chunk."""
    import dask.array as da

    dtype = solve_dtype(a.dtype)
    a = a.astype(dtype)
    a = a.rechunk({a.ndim - k - 1: -1 for k in range(len(core))})
    # Dask's own dtype probe calls the gufunc on size-1 core dimensions, which a fixed signature
    # refuses: the outputs are described here instead.
    names = iter("ijklmn")
    inputs = "(" + ",".join(next(names) for _ in core) + ")"
    sizes = {}
    outputs = []
    for c in cores:
        dims = []
        for size in c:
            name = next(names)
            sizes[name] = size
            dims.append(name)
        outputs.append("(" + ",".join(dims) + ")")
    signature = f"{inputs}->{','.join(outputs)}"
    batch_ndim = a.ndim - len(core)
    meta = tuple(np.empty((0,) * (batch_ndim + len(c)), dtype) for c in cores)
    return da.apply_gufunc(ufunc, signature, a, output_sizes=sizes, meta=meta if len(cores) > 1 else meta[0])
