"""Eigen-decomposition of stacks of real symmetric 3x3 matrices.

``symeig.eigh`` and ``symeig.eigvalsh`` behave like ``numpy.linalg.eigh`` and
``numpy.linalg.eigvalsh`` on arrays of shape (..., 3, 3), and solve many
matrices at once with a SIMD solver instead of one LAPACK call per matrix.

The core is a set of NumPy generalized ufuncs, usable directly (``out=``,
broadcasting, ``__array_ufunc__``, ``xarray.apply_ufunc``):

========================  ====================  ==========================
``eigh_lo``, ``eigh_up``  ``(3,3)->(3),(3,3)``  lower / upper triangle read
``eigvalsh_lo``, ``_up``  ``(3,3)->(3)``
========================  ====================  ==========================

Each has a float32 and a float64 loop. Values are ascending; column
``v[..., :, k]`` is the unit eigenvector of ``w[..., k]``, and the columns form
a right-handed orthonormal basis. A NaN or infinite entry in the read triangle
gives NaN for that matrix only, with no warning.
"""

import operator
import os

import numpy as np

from ._symeig import (
    eigh_lo,
    eigh_packed as _eigh_packed,
    eigh_up,
    eigvalsh_lo,
    eigvalsh_packed as _eigvalsh_packed,
    eigvalsh_up,
    simd_target,
)

__all__ = [
    "eigh",
    "eigvalsh",
    "eigh_packed",
    "eigvalsh_packed",
    "eigh_lo",
    "eigh_up",
    "eigvalsh_lo",
    "eigvalsh_up",
    "simd_target",
]

__version__ = "0.1.0"

# Below this many matrices a call runs in the calling thread whatever `workers` says: starting
# threads costs more than the solve.
_MIN_PER_WORKER = 16384


def _ufunc(kind, UPLO):
    if UPLO not in ("L", "U"):
        raise ValueError(f"UPLO argument must be 'L' or 'U', not {UPLO!r}")
    if kind == "eigh":
        return eigh_lo if UPLO == "L" else eigh_up
    return eigvalsh_lo if UPLO == "L" else eigvalsh_up


def _check_workers(workers):
    workers = 1 if workers is None else operator.index(workers)
    if workers == 0:
        raise ValueError("workers must not be 0: give a positive count, or -1 for all cores")
    if workers < 0:
        workers = max(1, (os.cpu_count() or 1) + 1 + workers)
    return workers


def _is_dask(a):
    return type(a).__module__.split(".")[0] == "dask" and hasattr(a, "chunks")


def _dtype(dtype):
    """The dtype the solve runs in: float32 and float64 as given, other real numbers as float64."""
    if dtype.kind == "f" and dtype.itemsize in (4, 8):
        return dtype
    if dtype.kind in "biu":
        return np.dtype(np.float64)
    raise TypeError(f"array type {dtype} is unsupported in symeig: give real floating-point or integer input")


def _check_shape(shape, core):
    if len(shape) < len(core) or tuple(shape[len(shape) - len(core):]) != core:
        what = "(..., 3, 3)" if core == (3, 3) else "(..., 6)"
        raise np.linalg.LinAlgError(f"symeig needs an array of shape {what}, got shape {tuple(shape)}")


def _solve_dask(ufunc, a, core, nout):
    import dask.array as da

    dtype = _dtype(a.dtype)
    a = a.astype(dtype, copy=False)
    # The core dimensions must lie in one chunk each; dask's own dtype probe calls the gufunc on
    # size-1 arrays, which the fixed (3,3) signature refuses, so the outputs are described here.
    a = a.rechunk({a.ndim - k - 1: -1 for k in range(len(core))})
    inputs = "(i,j)" if core == (3, 3) else "(p)"
    signature = f"{inputs}->(k),(k,l)" if nout == 2 else f"{inputs}->(k)"
    meta = np.empty((0,) * (a.ndim - len(core) + 1), dtype)
    if nout == 2:
        meta = (meta, np.empty((0,) * (a.ndim - len(core) + 2), dtype))
    return da.apply_gufunc(ufunc, signature, a, output_sizes={"k": 3, "l": 3}, meta=meta)


def _solve(ufunc, a, core, nout, workers):
    """Runs `ufunc` on `a`, split over `workers` threads along the leading batch axis."""
    workers = _check_workers(workers)
    if _is_dask(a):
        _check_shape(a.shape, core)
        return _solve_dask(ufunc, a, core, nout)

    a = np.asarray(a)
    _check_shape(a.shape, core)
    dtype = _dtype(a.dtype)
    batch = a.shape[: a.ndim - len(core)]
    count = int(np.prod(batch, dtype=np.int64))
    workers = min(workers, count // _MIN_PER_WORKER)
    if workers <= 1:
        return ufunc(a, dtype=dtype)

    # The outputs are allocated here and filled slice by slice: NumPy drops the GIL inside each
    # call, so the threads run in parallel. A batch that flattens without a copy is split
    # evenly; otherwise the first batch axis is.
    shapes = [batch + (3,), batch + (3, 3)][:nout]
    outs = [np.empty(shape, dtype) for shape in shapes]
    flat = a.view()
    try:
        flat.shape = (count,) + core
        flat_outs = [o.reshape((count,) + o.shape[len(batch):]) for o in outs]
    except AttributeError:
        flat, flat_outs = a, outs
    length = flat.shape[0]
    workers = min(workers, length)
    bounds = [length * k // workers for k in range(workers + 1)]

    def run(k):
        part = slice(bounds[k], bounds[k + 1])
        ufunc(flat[part], out=tuple(o[part] for o in flat_outs), dtype=dtype)

    from concurrent.futures import ThreadPoolExecutor

    with ThreadPoolExecutor(workers) as pool:
        list(pool.map(run, range(workers)))
    return tuple(outs) if nout == 2 else outs[0]


def eigh(a, UPLO="L", *, workers=1):
    """
    Eigenvalues and eigenvectors of real symmetric 3x3 matrices.

    A drop-in for ``numpy.linalg.eigh`` on stacks of 3x3 matrices: it returns
    the same ``(w, v)``, computed with a SIMD solver over many matrices at once.

    Parameters
    ----------
    a : (..., 3, 3) array_like or dask.array.Array
        Real symmetric matrices. Only the triangle named by `UPLO` is read;
        the other may hold anything. float32 and float64 are solved in their
        own precision; integer and bool input is solved in float64.
    UPLO : {'L', 'U'}, optional
        Read the lower (default) or the upper triangle.
    workers : int, optional
        Threads that share a large in-memory array along its leading axis;
        -1 uses every core, -k all but k - 1. The default 1 (or None) runs
        in the calling thread. Results do not depend on it. For a Dask array the
        scheduler decides, chunk by chunk, and `workers` is only checked.

    Returns
    -------
    w : (..., 3) ndarray
        The eigenvalues, ascending.
    v : (..., 3, 3) ndarray
        The unit eigenvectors: column ``v[..., :, k]`` belongs to ``w[..., k]``.
        The columns form a right-handed orthonormal basis; the component of
        largest magnitude of the first two columns is positive.

    Raises
    ------
    TypeError
        For complex, object or other non-real input.
    numpy.linalg.LinAlgError
        If the last two dimensions of `a` are not (3, 3).
    ValueError
        For a `UPLO` other than 'L' or 'U', or ``workers=0``.

    See Also
    --------
    eigvalsh : The eigenvalues alone, faster.
    eigh_packed : The same from six stored components.
    numpy.linalg.eigh

    Notes
    -----
    A NaN or infinite entry in the read triangle gives NaN in every value and
    vector component of that matrix and of no other, with no exception or
    warning. Eigenvalues are within 4 eps ||A|| of the exact ones (eps of the
    dtype, ||A|| the largest |eigenvalue|), residuals ||A v - w v|| within
    8 eps ||A||. Each matrix is solved independently and bit for bit as by the
    C++ call ``symeig::eigh``, whatever the batch, the strides, the split over
    `workers` or the Dask chunks.

    A Dask array gives lazy Dask arrays, computed chunk by chunk on the active
    scheduler or ``distributed`` cluster.

    Examples
    --------
    >>> import numpy as np, symeig
    >>> a = np.array([[2.0, 1.0, 0.0], [1.0, 2.0, 0.0], [0.0, 0.0, 5.0]])
    >>> w, v = symeig.eigh(a)
    >>> w
    array([1., 3., 5.])
    >>> np.allclose(a @ v, v * w)
    True
    """
    return _solve(_ufunc("eigh", UPLO), a, (3, 3), 2, workers)


def eigvalsh(a, UPLO="L", *, workers=1):
    """
    Eigenvalues of real symmetric 3x3 matrices.

    A drop-in for ``numpy.linalg.eigvalsh`` on stacks of 3x3 matrices.

    Parameters
    ----------
    a : (..., 3, 3) array_like or dask.array.Array
        Real symmetric matrices; only the triangle named by `UPLO` is read.
        float32 and float64 are solved in their own precision; integer and
        bool input in float64.
    UPLO : {'L', 'U'}, optional
        Read the lower (default) or the upper triangle.
    workers : int, optional
        Threads for a large in-memory array, as in `eigh`.

    Returns
    -------
    w : (..., 3) ndarray
        The eigenvalues, ascending, within 4 eps ||A|| of the exact ones: the
        same bits as `eigh`'s values, on a faster path that stores no vectors.

    Raises
    ------
    TypeError, numpy.linalg.LinAlgError, ValueError
        As `eigh`.

    See Also
    --------
    eigh, eigvalsh_packed, numpy.linalg.eigvalsh

    Examples
    --------
    >>> import numpy as np, symeig
    >>> symeig.eigvalsh(np.diag([3.0, 1.0, 2.0]))
    array([1., 2., 3.])
    """
    return _solve(_ufunc("eigvalsh", UPLO), a, (3, 3), 1, workers)


def eigh_packed(p, *, workers=1):
    """
    Eigenvalues and eigenvectors of symmetric 3x3 matrices stored as six numbers.

    Parameters
    ----------
    p : (..., 6) array_like or dask.array.Array
        The upper triangle row by row: a00, a01, a02, a11, a12, a22 (the
        layout of structure and diffusion tensors; 2/3 of the memory of the
        full matrices).
    workers : int, optional
        Threads for a large in-memory array, as in `eigh`.

    Returns
    -------
    w : (..., 3) ndarray
    v : (..., 3, 3) ndarray
        Exactly, to the bit, what `eigh` gives on the full matrices.

    Raises
    ------
    TypeError, ValueError
        As `eigh`.
    numpy.linalg.LinAlgError
        If the last dimension of `p` is not 6.

    Examples
    --------
    >>> import symeig
    >>> w, v = symeig.eigh_packed([2.0, 1.0, 0.0, 2.0, 0.0, 5.0])
    >>> w
    array([1., 3., 5.])
    """
    return _solve(_eigh_packed, p, (6,), 2, workers)


def eigvalsh_packed(p, *, workers=1):
    """
    Eigenvalues of symmetric 3x3 matrices stored as six numbers.

    Parameters
    ----------
    p : (..., 6) array_like or dask.array.Array
        a00, a01, a02, a11, a12, a22, as in `eigh_packed`.
    workers : int, optional
        Threads for a large in-memory array, as in `eigh`.

    Returns
    -------
    w : (..., 3) ndarray
        Exactly what `eigvalsh` gives on the full matrices.

    Examples
    --------
    >>> import symeig
    >>> symeig.eigvalsh_packed([2.0, 1.0, 0.0, 2.0, 0.0, 5.0])
    array([1., 3., 5.])
    """
    return _solve(_eigvalsh_packed, p, (6,), 1, workers)
