"""symeig.patch_numpy: numpy.linalg.eigh and eigvalsh sent to symeig for the arrays it solves."""

import numpy as np
import numpy.linalg.linalg
import pytest

import symeig
from conftest import same_bits, symmetric

NUMPY_EIGH, NUMPY_EIGVALSH = np.linalg.eigh, np.linalg.eigvalsh


def tensor_fit(tensors):
    """What a diffusion-tensor fit does with eigh: the whole stack at once, and where LAPACK
    refuses it, voxel by voxel with zeros for the voxels that fail."""
    try:
        return np.linalg.eigh(tensors)
    except np.linalg.LinAlgError:
        w, v = np.zeros(tensors.shape[:-1]), np.zeros(tensors.shape)
        for i, t in enumerate(tensors):
            try:
                w[i], v[i] = np.linalg.eigh(t)
            except np.linalg.LinAlgError:
                pass
        return w, v


@pytest.fixture(autouse=True)
def restored():
    yield
    symeig.unpatch_numpy()
    assert np.linalg.eigh is numpy.linalg.linalg.eigh is NUMPY_EIGH
    assert np.linalg.eigvalsh is numpy.linalg.linalg.eigvalsh is NUMPY_EIGVALSH


def test_stacks_of_3x3_go_to_symeig_and_the_rest_to_numpy(rng):
    a = symmetric(rng, (5, 7))
    ours = [symeig.eigh(a, "U"), symeig.eigh(a.astype(np.float32)), symeig.eigh(a.astype(np.int16))]
    others = [symmetric(rng, (4,))[..., :2, :2], np.eye(3, dtype=complex), a.tolist(), np.ones((4, 4))]
    theirs = [NUMPY_EIGH(x) for x in others]
    symeig.patch_numpy()
    symeig.patch_numpy()  # twice: still NumPy's functions behind it
    for module in (np.linalg, numpy.linalg.linalg):
        for (w, v), (want_w, want_v) in zip([module.eigh(a, "u"), module.eigh(a.astype(np.float32)),
                                             module.eigh(a.astype(np.int16))], ours):
            same_bits(w, want_w)
            same_bits(v, want_v)
        same_bits(module.eigvalsh(a, UPLO="L"), symeig.eigvalsh(a))
        for x, (want_w, want_v) in zip(others, theirs):
            w, v = module.eigh(x)
            same_bits(w, want_w)
            same_bits(v, want_v)
        with pytest.raises(TypeError, match="float16"):  # NumPy's own refusal
            module.eigvalsh(np.eye(3, dtype=np.float16))
        with pytest.raises(np.linalg.LinAlgError, match="square"):
            module.eigh(np.ones((2, 3)))
    assert np.linalg.eigh.__doc__ == NUMPY_EIGH.__doc__
    symeig.unpatch_numpy()
    assert np.linalg.eigh is NUMPY_EIGH


def test_a_non_finite_stack_raises_as_numpy_and_the_fallback_runs(rng):
    tensors = symmetric(rng, (50,))
    tensors[[3, 17], 2, 1] = [np.nan, np.inf]
    tensors[20, 0, 1] = np.nan  # the upper triangle is not read: a finite matrix
    with symeig.patched_numpy():
        for f in (np.linalg.eigh, np.linalg.eigvalsh, numpy.linalg.linalg.eigh):
            for bad in (tensors, tensors[3], tensors[17].astype(np.float32)):
                with pytest.raises(np.linalg.LinAlgError):
                    f(bad)
        w, v = tensor_fit(tensors)
    assert (w[[3, 17]] == 0).all() and (v[[3, 17]] == 0).all()
    good = np.setdiff1d(np.arange(50), [3, 17])
    want_w, want_v = symeig.eigh(tensors[good])
    same_bits(w[good], want_w)
    same_bits(v[good], want_v)
    assert np.allclose(w[good], NUMPY_EIGVALSH(tensors[good]), rtol=0, atol=1e-14)


def test_the_context_restores_numpy_on_an_exception_and_nests():
    with pytest.raises(KeyError):
        with symeig.patched_numpy():
            assert np.linalg.eigh is not NUMPY_EIGH
            raise KeyError
    assert np.linalg.eigh is NUMPY_EIGH
    symeig.patch_numpy()
    with symeig.patched_numpy():
        pass
    assert np.linalg.eigh is not NUMPY_EIGH  # left as the outer patch set it
    symeig.unpatch_numpy()
    symeig.unpatch_numpy()  # not patched: nothing
    assert np.linalg.eigh is NUMPY_EIGH


@pytest.mark.filterwarnings("ignore::PendingDeprecationWarning")
def test_matrix_subclass_keeps_its_type():
    m = np.matrix(np.diag([3.0, 1.0, 2.0]))
    with symeig.patched_numpy():
        w, v = np.linalg.eigh(m)
    assert type(w) is np.ndarray and type(v) is np.matrix
    same_bits(w, np.array([1.0, 2.0, 3.0]))
