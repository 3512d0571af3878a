"""numpy.linalg.eigh and eigvalsh sent to symeig for the arrays it solves: see patch_numpy."""

import contextlib

import numpy as np

from . import _common
from ._symeig import eigh_lo, eigh_up, eigvalsh_lo, eigvalsh_up

_originals = None  # NumPy's own (eigh, eigvalsh) while patched


def _takes(a):
    """Whether a call goes to symeig: a real float32/float64/integer/bool ndarray (subclasses
    included) of shape (..., 3, 3); everything else is NumPy's."""
    return (isinstance(a, np.ndarray) and a.ndim >= 2 and a.shape[-2:] == (3, 3)
            and (a.dtype.kind in "biu" or (a.dtype.kind == "f" and a.dtype.itemsize in (4, 8))))


def _check_finite(*results):
    # symeig gives NaN for a matrix with a NaN or infinity in the read triangle, and only then
    # (finite input gives finite results): NumPy raises instead, and its callers rely on that.
    for r in results:
        if np.isnan(r).any():
            raise np.linalg.LinAlgError("Eigenvalues did not converge")


def _eigh(a, UPLO="L"):
    if not _takes(a):
        return _originals[0](a, UPLO)
    w, v = _common.solve({"L": eigh_lo, "U": eigh_up}[_common.uplo(UPLO)], a, (3, 3), ((3,), (3, 3)),
                         wrap=(False, True))
    _check_finite(w)
    return w, v


def _eigvalsh(a, UPLO="L"):
    if not _takes(a):
        return _originals[1](a, UPLO)
    w = _common.solve({"L": eigvalsh_lo, "U": eigvalsh_up}[_common.uplo(UPLO)], a, (3, 3), ((3,),))
    _check_finite(w)
    return w


def _modules():
    import numpy.linalg

    modules = [np.linalg]
    inner = getattr(numpy.linalg, "linalg", None)  # numpy.linalg.linalg, where NumPy defines them
    if inner is not None and inner is not np.linalg:
        modules.append(inner)
    return modules


def patch_numpy():
    """
    Send ``numpy.linalg.eigh`` and ``numpy.linalg.eigvalsh`` to symeig for stacks of 3x3 matrices.

    Replaces the two functions (in ``numpy.linalg`` and ``numpy.linalg.linalg``) by ones that
    solve a real float32, float64, integer or bool ``ndarray`` of shape (..., 3, 3) with symeig
    and pass anything else (other shapes, complex, float16, lists, other array types) to NumPy's
    own functions untouched. Libraries that call ``np.linalg.eigh`` on such arrays get symeig's
    speed without a change to their code. Calling it again does nothing.

    The change is process-wide: every thread and every library in the process sees it, until
    `unpatch_numpy`. Code that bound the functions before (``from numpy.linalg import eigh``)
    keeps NumPy's.

    What differs from LAPACK's results: the eigenvectors' signs follow symeig's rule (the
    component of largest magnitude of the first two columns is positive, the columns form a
    right-handed basis), not LAPACK's; vectors of repeated eigenvalues are another basis of the
    same eigenspace; values agree to a few units in the last place. Values are ascending, as in
    NumPy. A stack holding a NaN or an infinity in the read triangle raises
    ``numpy.linalg.LinAlgError``, as NumPy does on the usual LAPACK builds (OpenBLAS, MKL), and
    callers such as tensor fits rely on it to switch to a fallback; symeig itself, and NumPy on
    reference LAPACK, give NaN instead. The whole stack is solved before that is known.

    See Also
    --------
    unpatch_numpy, patched_numpy

    Examples
    --------
    >>> import numpy as np, symeig
    >>> symeig.patch_numpy()
    >>> np.linalg.eigvalsh(np.diag([3.0, 1.0, 2.0]))
    array([1., 2., 3.])
    >>> symeig.unpatch_numpy()
    """
    global _originals
    if _originals is not None:
        return
    _originals = (np.linalg.eigh, np.linalg.eigvalsh)
    _eigh.__doc__ = _originals[0].__doc__
    _eigvalsh.__doc__ = _originals[1].__doc__
    for module in _modules():
        module.eigh, module.eigvalsh = _eigh, _eigvalsh


def unpatch_numpy():
    """Restore NumPy's own ``eigh`` and ``eigvalsh`` after `patch_numpy`; nothing if not patched."""
    global _originals
    if _originals is None:
        return
    for module in _modules():
        module.eigh, module.eigvalsh = _originals
    _originals = None


@contextlib.contextmanager
def patched_numpy():
    """
    ``with symeig.patched_numpy():`` runs its block with `patch_numpy` in effect, and restores
    NumPy's functions on leaving it, by an exception too. Process-wide, as `patch_numpy`; a block
    inside an already patched region leaves the patch in place on exit.
    """
    was_patched = _originals is not None
    patch_numpy()
    try:
        yield
    finally:
        if not was_patched:
            unpatch_numpy()
