"""Functions of symmetric 3x3 matrices and their Frechet derivatives: sqrtm, logm, expm, powm.

Each is a thin wrapper over a pair of gufuncs of ``symeig._spectral`` (lower or upper triangle
read), with the package's rules for dtypes, UPLO, workers and Dask arrays. The docstrings are
built from one template, so that the eight functions say the same things in the same words.
"""

import math

import numpy as np

from . import _spectral
from ._common import MIN_PER_WORKER, _check_out as check_out, check_shape, is_dask, solve_dtype, split, uplo, \
    workers_count

_MATRIX = (3, 3)
_NATIVE = {np.dtype(np.float64), np.dtype(np.float32)}
_GUFUNCS = {(name, frechet, side): getattr(_spectral, f"{name}{'_frechet' if frechet else ''}_{suffix}")
            for name in ("sqrtm", "logm", "expm", "powm") for frechet in (False, True)
            for side, suffix in (("L", "lo"), ("U", "up"))}

# name: (what f(a) is, the domain, an example's arguments, the diagonal of f(a) and of f'(a))
_FUNCTIONS = {
    "sqrtm": ("principal square root", "every eigenvalue >= 0; one in [-4 eps ||a||_2, 0) counts as 0",
              "np.diag([4.0, 9.0, 1.0])", "[2., 3., 1.]", "[0.25      , 0.16666667, 0.5       ]"),
    "logm": ("principal logarithm", "every eigenvalue > 0", "np.diag([1.0, 4.0, 0.25])",
             "[ 0.        ,  1.38629436, -1.38629436]", "[1.  , 0.25, 4.  ]"),
    "expm": ("exponential", "every symmetric matrix; an entry of exp(a) beyond the dtype's range is inf",
             "np.diag([0.0, 1.0, -1.0])", "[1.        , 2.71828183, 0.36787944]",
             "[1.        , 2.71828183, 0.36787944]"),
    "powm": ("real power a**p", "every eigenvalue > 0, or for p > 0 >= 0 as in sqrtm; p finite",
             "np.diag([4.0, 9.0, 1.0]), -0.5", "[0.5       , 0.33333333, 1.        ]",
             "[-0.0625    , -0.01851852, -0.5       ]"),
}

_VALUE = """
    The {what} of real symmetric 3x3 matrices: f(a) = V diag(f(w)) V^T
    for a = V diag(w) V^T.

    Parameters
    ----------
    a : (..., 3, 3) array_like or dask.array.Array
        Real symmetric matrices; only the triangle named by `UPLO` is read.
        float32 is computed in float32; float64, integer and bool input in
        float64.{p}
    UPLO : {{'L', 'U'}}, optional
        Read the lower (default) or the upper triangle (either case).
    workers : int, optional
        Threads that share a large in-memory array, as in `eigh`.
    out : ndarray, optional
        An array of exactly the result's shape to write it into, as in `eigh`.

    Returns
    -------
    (..., 3, 3) ndarray
        f(a), exactly symmetric; NaN in every entry of a matrix outside the
        domain: {domain}. A subclass of ndarray (np.matrix) comes back as
        numpy.linalg.eigh gives its vectors back.

{raises}
    See Also
    --------
    {name}_frechet : f(a) with its derivative. Df(a) is self-adjoint for the
        Frobenius inner product, so that call with the symmetrised output
        gradient as the direction is the vector-Jacobian product a
        reverse-mode tool needs.

    Notes
    -----{accuracy}{common}

    Examples
    --------
    >>> import numpy as np, symeig
    >>> np.diag(symeig.{name}({example}))
    array({diagonal})
"""

_FRECHET = """
    The {what} of real symmetric 3x3 matrices and its Frechet derivative.

    Returns ``({name}(a{pcall}), L)`` with L = Df(a)[e] = d/dt f(a + t e) at
    t = 0, as ``scipy.linalg.expm_frechet(a, e)`` returns ``(expm(a), L)``.

    Parameters
    ----------
    a : (..., 3, 3) array_like or dask.array.Array
        Real symmetric matrices; only the triangle named by `UPLO` is read.{p}
    e : (..., 3, 3) array_like or dask.array.Array
        Symmetric directions, broadcast against `a`; the same triangle is
        read. The computation runs in float32 if `a` and `e` are float32 (or
        smaller), in float64 otherwise.
    UPLO : {{'L', 'U'}}, optional
        Read the lower (default) or the upper triangles (either case).
    workers : int, optional
        Threads that share a large in-memory array, as in `eigh`.
    out : tuple of two ndarrays, optional
        Arrays of exactly the results' shape to write them into, as in `eigh`.

    Returns
    -------
    value : (..., 3, 3) ndarray
        f(a), bit for bit what `{name}` gives.
    derivative : (..., 3, 3) ndarray
        Df(a)[e], exactly symmetric. Both are NaN in every entry of a matrix
        outside the domain: {domain}. Where the derivative does not exist
        (sqrtm, or powm with p < 1, at a zero eigenvalue) its entries are not
        finite.

{raises}
    Notes
    -----
    Df(a)[e] = V (F o (V^T e V)) V^T (Daleckii-Krein), F the first divided
    differences of f at the eigenvalues w: F_ij = (f(w_i) - f(w_j)) / (w_i -
    w_j), F_ii = f'(w_i). Each F_ij is formed by a formula that never divides
    by a gap, so repeated and nearly repeated eigenvalues need no care.

    Df(a) is self-adjoint for the Frobenius inner product, <Df(a)[e], g> =
    <e, Df(a)[g]>: the same call with the symmetrised output gradient as `e`
    gives the vector-Jacobian product a reverse-mode tool needs.
{accuracy}{common}
    A non-finite entry in the read triangle of e gives NaN in every entry of
    that derivative only.

    Examples
    --------
    >>> import numpy as np, symeig
    >>> value, L = symeig.{name}_frechet({example}, np.eye(3))
    >>> np.diag(L)  # f'(w) on the diagonal of a diagonal a, in direction I
    array({derivative})
"""

_P = """
    p : float or array_like
        The exponent, one per matrix (broadcast against the batch); it is
        rounded to the dtype of the computation."""

_RAISES = """    Raises
    ------
    TypeError
        For complex, object, float16 or other non-real input.
    numpy.linalg.LinAlgError
        If the last two dimensions are not (3, 3).
    ValueError
        For a `UPLO` other than 'L' or 'U', or a bad `workers`.
"""

_ACCURACY = """
    Accuracy of the computed F = f(a) and L = Df(a)[e], eps that of the dtype,
    ||.|| the Frobenius norm, l_i the exact eigenvalues of a, f[l_i, l_j] and
    f[l_i, l_j, l_k] the first and second divided differences of f at them::

        ||F - f(a)|| <= 16 eps (||f(a)|| + ||a||_2 max |f[l_i, l_j]|)
        ||L - Df(a)[e]|| <= 64 eps ||e|| (max |f[l_i, l_j]|
                                          + ||a||_2 max |f[l_i, l_j, l_k]|)

    the error that the eigen-decomposition's own rounding implies, at every
    spectrum: repeated and nearly repeated eigenvalues included."""

_COMMON = """

    Each matrix is computed independently and bit for bit as by the C++ batch
    call of the same name, whatever the batch, the strides, the split over
    `workers` or the Dask chunks (a Dask array gives lazy Dask arrays). A NaN
    or infinite entry in the read triangle of a gives NaN in every entry of
    that matrix's results, and of no other, with no exception or warning."""


def _document(function, name, frechet):
    what, domain, example, diagonal, derivative = _FUNCTIONS[name]
    power = name == "powm"
    function.__doc__ = (_FRECHET if frechet else _VALUE).format(
        what=what, domain=domain, name=name, example=example, diagonal=diagonal, derivative=derivative,
        raises=_RAISES,
        p=_P if power else "", pcall=", p" if power else "", accuracy=_ACCURACY, common=_COMMON)
    function.__name__ = function.__qualname__ = name + ("_frechet" if frechet else "")
    return function


def _apply(name, frechet, operands, UPLO, workers, out):
    """The gufunc of `name` on operands (a[, p][, e]) with the package's rules (see _common): the
    dtype is that of the matrices a and e together; p is rounded to it."""
    ufunc = _GUFUNCS[name, frechet, uplo(UPLO)]
    matrices = (0, 2) if name == "powm" and frechet else (0, 1) if frechet else (0,)
    if name == "powm" and type(operands[1]) is int:  # beyond int64 too, as float(p) would take it
        operands = (operands[0], float(operands[1])) + tuple(operands[2:])
    # The fast path of a small call: ndarrays of one native float dtype (the gufunc's own type
    # rule then gives what the rest of this function would), nothing to share out.
    if out is None and (workers is None or workers == 1):
        first = operands[0]
        if (all(type(operands[k]) is np.ndarray and operands[k].dtype == first.dtype
                and operands[k].shape[-2:] == _MATRIX for k in matrices) and first.dtype in _NATIVE
                and (name != "powm" or isinstance(operands[1], (float, int, np.ndarray)))):
            return ufunc(*operands)
    workers = workers_count(workers)
    if name == "powm":
        kind = (operands[1].dtype if hasattr(operands[1], "dtype") else np.asarray(operands[1]).dtype).kind
        if kind not in "biuf":
            raise TypeError(f"the exponent p must be a real number, not {operands[1]!r}")
    if any(is_dask(x) for x in operands):
        if out is not None:
            raise TypeError("out= is not supported for Dask arrays: their results are lazy")
        return _apply_dask(ufunc, operands, matrices)

    wrapper = None
    if type(operands[0]) is not np.ndarray:
        wrapper = getattr(operands[0], "__array_prepare__", None)
    operands = [np.asarray(x) for x in operands]
    for k in matrices:
        check_shape(operands[k].shape, _MATRIX)
    dtype = solve_dtype(np.result_type(*(operands[k].dtype for k in matrices)))
    batch = np.broadcast_shapes(*(x.shape[:-2] if k in matrices else x.shape for k, x in enumerate(operands)))
    shape = batch + _MATRIX
    if out is not None:
        outs = check_out(out, [shape] * ufunc.nout, dtype)
    threads = min(workers, math.prod(batch) // MIN_PER_WORKER)
    if threads <= 1:
        # One gufunc call, which reads an input that overlaps an output before writing.
        results = ufunc(*operands, dtype=dtype) if out is None else ufunc(*operands, out=tuple(outs), dtype=dtype)
        results = list(results) if ufunc.nout == 2 else [results]
    else:
        if out is None:
            results = [np.empty(shape, dtype) for _ in range(ufunc.nout)]
        else:
            results = outs
            # One thread's output may be another's input: such an input is read whole first.
            operands = [x.copy() if any(np.may_share_memory(x, o) for o in outs) else x for x in operands]
        views = [np.broadcast_to(x, batch + _MATRIX if k in matrices else batch) for k, x in enumerate(operands)]
        split(ufunc, views, results, batch, dtype, threads)
    if wrapper is not None:
        results = [wrapper(r) for r in results]
    return tuple(results) if ufunc.nout == 2 else results[0]


def _apply_dask(ufunc, operands, matrices):
    """The lazy result: the gufunc chunk by chunk, the matrices' core dimensions in one chunk."""
    import dask.array as da

    operands = [da.asarray(x) for x in operands]
    for k in matrices:
        check_shape(operands[k].shape, _MATRIX)
    dtype = solve_dtype(np.result_type(*(operands[k].dtype for k in matrices)))
    operands = [x.astype(dtype).rechunk({x.ndim - 2: -1, x.ndim - 1: -1}) if k in matrices else x
                for k, x in enumerate(operands)]
    # The batch dimensions, aligned from the right, in the same chunks across the operands.
    ndim = max(x.ndim - 2 if k in matrices else x.ndim for k, x in enumerate(operands)) + 2
    batch = "abcdefghijklmnopqrstuvwx"[:ndim - 2]
    indices = [batch[len(batch) - (x.ndim - 2 if k in matrices else x.ndim):] + ("yz" if k in matrices else "")
               for k, x in enumerate(operands)]
    _, operands = da.core.unify_chunks(*(item for pair in zip(operands, indices) for item in pair))
    signature = ",".join("(i,j)" if k in matrices else "()" for k in range(len(operands)))
    signature += "->" + ",".join(["(i,j)"] * ufunc.nout)
    # Dask's own dtype probe calls the gufunc on size-1 core dimensions, which a fixed signature
    # refuses: the outputs are described here instead.
    meta = tuple(np.empty((0,) * ndim, dtype) for _ in range(ufunc.nout))
    return da.apply_gufunc(ufunc, signature, *operands, meta=meta if ufunc.nout == 2 else meta[0], dtype=dtype)


def _make(name, frechet):
    if name == "powm" and frechet:
        def function(a, p, e, UPLO="L", *, workers=1, out=None):
            return _apply(name, True, (a, p, e), UPLO, workers, out)
    elif name == "powm":
        def function(a, p, UPLO="L", *, workers=1, out=None):
            return _apply(name, False, (a, p), UPLO, workers, out)
    elif frechet:
        def function(a, e, UPLO="L", *, workers=1, out=None):
            return _apply(name, True, (a, e), UPLO, workers, out)
    else:
        def function(a, UPLO="L", *, workers=1, out=None):
            return _apply(name, False, (a,), UPLO, workers, out)
    return _document(function, name, frechet)


sqrtm, logm, expm, powm = (_make(name, False) for name in _FUNCTIONS)
sqrtm_frechet, logm_frechet, expm_frechet, powm_frechet = (_make(name, True) for name in _FUNCTIONS)
