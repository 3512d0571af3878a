"""Eigen-decomposition of stacks of real symmetric 3x3 matrices.

``symeig.eigh`` and ``symeig.eigvalsh`` take the arguments of ``numpy.linalg.eigh`` and
``numpy.linalg.eigvalsh`` on arrays of shape (..., 3, 3), and solve many matrices at once with a
SIMD solver instead of one LAPACK call per matrix. ``symeig.patch_numpy()`` sends NumPy's own two
functions to them for such arrays, process-wide.

The core is a set of NumPy generalized ufuncs, usable directly (``out=``, broadcasting,
``__array_ufunc__``, ``xarray.apply_ufunc``):

========================  ====================  ==========================
``eigh_lo``, ``eigh_up``  ``(3,3)->(3),(3,3)``  lower / upper triangle read
``eigvalsh_lo``, ``_up``  ``(3,3)->(3)``
========================  ====================  ==========================

Each has a float32 and a float64 loop. Values are ascending; column ``v[..., :, k]`` is the unit
eigenvector of ``w[..., k]``, and the columns form a right-handed orthonormal basis. A NaN or
infinite entry in the read triangle gives NaN for that matrix only, with no warning.

One dtype rule holds for the functions and the gufuncs alike, that of ``numpy.linalg``: float32
is solved in float32; float64, integers and bool in float64; float16, long double, complex and
object input is refused with a TypeError. Any byte order is accepted, and results are
native-endian.

On a Dask array call the functions (``symeig.eigh(x)``), which return lazy Dask arrays. Dask's
own call of a gufunc (``symeig.eigh_lo(x)``, ``dask.array.apply_gufunc`` or
``xarray.apply_ufunc(..., dask="parallelized")``) first runs it on 1x1 matrices to learn the
output types, which the fixed signatures refuse: give it ``output_dtypes=``.
"""

import numpy as np

from . import _common
from ._common import solve as _solve, uplo as _uplo
from ._matrix_functions import (
    expm,
    expm_frechet,
    logm,
    logm_frechet,
    powm,
    powm_frechet,
    sqrtm,
    sqrtm_frechet,
)
from ._patch import patch_numpy, patched_numpy, unpatch_numpy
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
    "sqrtm",
    "logm",
    "expm",
    "powm",
    "sqrtm_frechet",
    "logm_frechet",
    "expm_frechet",
    "powm_frechet",
    "patch_numpy",
    "unpatch_numpy",
    "patched_numpy",
    "simd_target",
]

__version__ = "0.1.0"

_EIGH = {"L": eigh_lo, "U": eigh_up}
_EIGVALSH = {"L": eigvalsh_lo, "U": eigvalsh_up}
_MATRIX = (3, 3)
_PACKED = (6,)
_VALUES_VECTORS = ((3,), (3, 3))
_VALUES = ((3,),)
_WRAP_VECTORS = (False, True)


def eigh(a, UPLO="L", *, workers=1, out=None):
    """
    Eigenvalues and eigenvectors of real symmetric 3x3 matrices.

    Takes the arguments of ``numpy.linalg.eigh`` and returns its ``(w, v)``
    for stacks of 3x3 matrices, computed with a SIMD solver over many
    matrices at once. Where it differs from ``numpy.linalg.eigh``:

    - only (..., 3, 3) input; real only (no complex Hermitian matrices);
    - a NaN or infinite entry gives NaN for that matrix, not LinAlgError
      (``patch_numpy`` restores the exception);
    - the vectors' signs follow the rule below, not LAPACK's, and vectors
      of a repeated eigenvalue are another basis of the same eigenspace;
    - values agree with LAPACK's to a few units in the last place, not to
      the bit;
    - a plain tuple comes back, not ``EighResult`` (NumPy 2's named tuple);
    - extra keywords: `workers`, `out`.

    Parameters
    ----------
    a : (..., 3, 3) array_like or dask.array.Array
        Real symmetric matrices. Only the triangle named by `UPLO` is read;
        the other may hold anything. float32 is solved in float32, float64,
        integer and bool input in float64; float16 is refused, as
        ``numpy.linalg`` refuses it. Any byte order; results are native.
    UPLO : {'L', 'U'}, optional
        Read the lower (default) or the upper triangle; lower case is
        accepted, as in NumPy.
    workers : int, optional
        Threads that share a large in-memory array along its leading axis,
        from one pool that lives as long as the process: -1 uses every core
        the process may run on (its affinity mask), -k all but k - 1. The
        default 1 (or None) runs in the calling thread. Results do not depend
        on it. For a Dask array the scheduler decides, chunk by chunk, and
        `workers` is only checked.
    out : tuple of two ndarrays, optional
        Arrays of shapes (..., 3) and (..., 3, 3) to write `w` and `v` into
        and return, as a gufunc's ``out=``; reusing them saves the page
        faults of fresh memory. Checked before anything is written.

    Returns
    -------
    w : (..., 3) ndarray
        The eigenvalues, ascending.
    v : (..., 3, 3) ndarray
        The unit eigenvectors: column ``v[..., :, k]`` belongs to ``w[..., k]``.
        The columns form a right-handed orthonormal basis; the component of
        largest magnitude of the first two columns is positive. An ndarray
        subclass in (``np.matrix``) gives `v` of that class, as in NumPy.

    Raises
    ------
    TypeError
        For float16, long double, complex, object or other non-real input,
        a non-integer `workers`, or `out` of the wrong kind.
    numpy.linalg.LinAlgError
        If the last two dimensions of `a` are not (3, 3).
    ValueError
        For a `UPLO` other than 'L' or 'U', ``workers=0`` or below minus the
        usable cores, or `out` of the wrong shape.

    See Also
    --------
    eigvalsh : The eigenvalues alone, faster.
    eigh_packed : The same from six stored components.
    patch_numpy : Send ``numpy.linalg.eigh`` here for such arrays.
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
    ufunc = _EIGH.get(UPLO) or _EIGH[_uplo(UPLO)]
    return _solve(ufunc, a, _MATRIX, _VALUES_VECTORS, workers=workers, out=out, wrap=_WRAP_VECTORS)


def eigvalsh(a, UPLO="L", *, workers=1, out=None):
    """
    Eigenvalues of real symmetric 3x3 matrices.

    Takes the arguments of ``numpy.linalg.eigvalsh`` for stacks of 3x3
    matrices; it differs as `eigh` does.

    Parameters
    ----------
    a : (..., 3, 3) array_like or dask.array.Array
        Real symmetric matrices; only the triangle named by `UPLO` is read.
        The dtype rule is `eigh`'s.
    UPLO : {'L', 'U'}, optional
        Read the lower (default) or the upper triangle; lower case accepted.
    workers : int, optional
        Threads for a large in-memory array, as in `eigh`.
    out : ndarray, optional
        An array of shape (..., 3) to write the values into and return.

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
    ufunc = _EIGVALSH.get(UPLO) or _EIGVALSH[_uplo(UPLO)]
    return _solve(ufunc, a, _MATRIX, _VALUES, workers=workers, out=out)


def eigh_packed(p, *, workers=1, out=None):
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
    out : tuple of two ndarrays, optional
        Arrays of shapes (..., 3) and (..., 3, 3), as in `eigh`.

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
    return _solve(_eigh_packed, p, _PACKED, _VALUES_VECTORS, workers=workers, out=out, wrap=_WRAP_VECTORS)


def eigvalsh_packed(p, *, workers=1, out=None):
    """
    Eigenvalues of symmetric 3x3 matrices stored as six numbers.

    Parameters
    ----------
    p : (..., 6) array_like or dask.array.Array
        a00, a01, a02, a11, a12, a22, as in `eigh_packed`.
    workers : int, optional
        Threads for a large in-memory array, as in `eigh`.
    out : ndarray, optional
        An array of shape (..., 3), as in `eigvalsh`.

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
    return _solve(_eigvalsh_packed, p, _PACKED, _VALUES, workers=workers, out=out)
