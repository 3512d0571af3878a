"""symeig.eigh and eigvalsh against NumPy's, the C++ library and a 40-digit reference."""

import os
import signal
import threading
import warnings

import numpy as np
import pytest

import symeig
from conftest import check_decomposition, same_bits, symmetric


def planted(rng, spectra, dtype):
    """Q diag(spectrum) Q^T for random orthogonal Q, one matrix per row of spectra."""
    q, _ = np.linalg.qr(rng.normal(size=(len(spectra), 3, 3)))
    return ((q * np.asarray(spectra)[:, None, :]) @ np.swapaxes(q, -1, -2)).astype(dtype)


def graded(rng, n, dtype):
    """D H D with unit-diagonal H and D spanning many orders of magnitude in one matrix."""
    d = 10.0 ** rng.uniform(-30, 30, (n, 3)) if dtype == np.float64 else 10.0 ** rng.uniform(-8, 8, (n, 3))
    h = symmetric(rng, (n,)) / 2
    h[:, [0, 1, 2], [0, 1, 2]] = 1
    return (d[:, :, None] * h * d[:, None, :]).astype(dtype)


def scaled(rng, n, dtype, exponent):
    return (symmetric(rng, (n,)) * 2.0 ** exponent).astype(dtype)


CLASSES = {
    "uniform": lambda rng, n, t: symmetric(rng, (n,), t),
    "near double 1e-8": lambda rng, n, t: planted(rng, [[1, 1 + 1e-8, -0.5]] * n, t),
    "double": lambda rng, n, t: planted(rng, [[0.25, 0.25, 1]] * n, t),
    "rank one": lambda rng, n, t: planted(rng, [[0, 0, 1]] * n, t),
    "graded": graded,
    "large": lambda rng, n, t: scaled(rng, n, t, 500 if t == np.float64 else 60),
    "small": lambda rng, n, t: scaled(rng, n, t, -500 if t == np.float64 else -60),
}


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
@pytest.mark.parametrize("name", CLASSES)
def test_accuracy_against_40_digits(rng, name, dtype):
    mpmath = pytest.importorskip("mpmath")
    a = CLASSES[name](rng, 150, dtype)
    w, v = symeig.eigh(a)
    assert w.dtype == v.dtype == dtype
    mpmath.mp.dps = 40
    exact = np.array([sorted(mpmath.eigsy(mpmath.matrix(m.astype(np.float64).tolist()), eigvals_only=True))
                      for m in a], dtype=np.longdouble)
    norm = np.abs(exact).max(axis=-1, keepdims=True)
    for values in (w, symeig.eigvalsh(a)):
        error = np.abs(values - exact) / (np.finfo(dtype).eps * norm)
        assert error.max() <= 4, error.max()
    check_decomposition(a, w, v)


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
@pytest.mark.parametrize("shape", [(), (7,), (2, 4), (0,)])
def test_like_numpy_on_every_batch_shape(rng, shape, dtype):
    a = symmetric(rng, shape, dtype)
    w, v = symeig.eigh(a)
    nw, nv = np.linalg.eigh(a)
    assert (w.shape, v.shape, w.dtype, v.dtype) == (nw.shape, nv.shape, nw.dtype, nv.dtype)
    values = symeig.eigvalsh(a)
    assert (values.shape, values.dtype) == (nw.shape, nw.dtype)
    eps = np.finfo(dtype).eps
    assert np.allclose(w, nw, rtol=0, atol=16 * eps)
    assert np.allclose(values, nw, rtol=0, atol=16 * eps)
    check_decomposition(a, w, v)


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_equal_to_the_cpp_library(rng, library, dtype):
    a = symmetric(rng, (1000,), dtype)
    a[::7] = planted(rng, [[1, 1, 2]] * len(a[::7]), dtype)
    w, v = library("eigh", a)
    same_bits(symeig.eigh(a)[0], w)
    same_bits(symeig.eigh(a)[1], v)
    same_bits(symeig.eigvalsh(a), library("eigvalsh", a))


@pytest.mark.parametrize("UPLO", ["L", "U", "l", "u"])
def test_only_the_named_triangle_is_read(rng, UPLO):
    a = symmetric(rng, (50,))
    garbage = a.copy()
    lower = np.tril_indices(3, -1)
    other = lower if UPLO.upper() == "U" else lower[::-1]
    garbage[:, other[0], other[1]] = np.nan
    garbage[1, other[0], other[1]] = 1e300
    for f in (lambda m: symeig.eigh(m, UPLO=UPLO), lambda m: (symeig.eigvalsh(m, UPLO),)):
        for got, want in zip(f(garbage), f(a)):
            same_bits(got, want)
    # 'U' reads the upper triangle: the same as 'L' on the transpose.
    other_name = "L" if UPLO.upper() == "U" else "U"
    same_bits(symeig.eigh(garbage, UPLO)[1], symeig.eigh(np.swapaxes(garbage, -1, -2), other_name)[1])
    same_bits(symeig.eigvalsh(garbage, UPLO, workers=2), symeig.eigvalsh(garbage, UPLO.upper()))


def test_one_dtype_rule_for_the_functions_and_the_gufuncs(rng):
    """Integers and bool in float64, float32 in float32, any byte order in and native out."""
    ints = rng.integers(-5, 5, (20, 3, 3), dtype=np.int8)
    ints = ints + np.swapaxes(ints, -1, -2)
    cases = [ints, ints.astype(np.int16), ints.astype(np.int64), ints.astype(np.uint8) % 3,
             ints.astype(np.uint16) % 3, ints.astype(bool), ints.astype(">i4"), ints.astype(">f8")]
    for a in cases:
        want_w, want_v = symeig.eigh(a.astype(np.float64))
        for w, v in (symeig.eigh(a), symeig.eigh_lo(a), symeig.eigh(a, workers=2)):
            same_bits(w, want_w)
            same_bits(v, want_v)
            assert w.dtype.isnative and v.dtype.isnative
        for values in (symeig.eigvalsh(a, "u"), symeig.eigvalsh_up(a)):
            same_bits(values, symeig.eigvalsh(a.astype(np.float64), "U"))
    a = symmetric(rng, (30,), np.float32)
    for got, want in ((symeig.eigh(a.astype(">f4")), symeig.eigh(a)), (symeig.eigh_up(a.astype(">f4")), symeig.eigh(a, "U")),
                      ((symeig.eigvalsh_packed(a.astype(">f4")[..., [0, 0, 0, 1, 1, 2], [0, 1, 2, 1, 2, 2]]),),
                       (symeig.eigvalsh(a, "U"),))):
        for x, y in zip(got, want):
            same_bits(x, y)
    # float16 is refused by both, with NumPy's reason; long double too.
    for bad in (np.float16, np.longdouble):
        for f in (symeig.eigh, symeig.eigh_lo, symeig.eigvalsh_up, symeig.eigh_packed):
            x = np.eye(3, dtype=bad) if f is not symeig.eigh_packed else np.ones(6, bad)
            with pytest.raises(TypeError, match=f"array type {np.dtype(bad)} is unsupported"):
                f(x)
        with pytest.raises(TypeError, match="unsupported"):
            np.linalg.eigh(np.eye(3, dtype=bad))
    # A nested list is an array-like like any other.
    same_bits(symeig.eigvalsh([[2, 1, 0], [1, 2, 0], [0, 0, 5]]), np.array([1.0, 3.0, 5.0]))


@pytest.mark.filterwarnings("ignore::PendingDeprecationWarning")
def test_subclasses_come_back_as_numpy_gives_them():
    m = np.matrix([[2.0, 1.0, 0.0], [1.0, 2.0, 0.0], [0.0, 0.0, 5.0]])
    w, v = symeig.eigh(m)
    nw, nv = np.linalg.eigh(m)
    assert (type(w), type(v)) == (type(nw), type(nv)) == (np.ndarray, np.matrix)
    assert type(symeig.eigvalsh(m)) is type(np.linalg.eigvalsh(m)) is np.ndarray
    same_bits(np.asarray(v), symeig.eigh(np.asarray(m))[1])


def test_any_strides_without_a_copy(rng):
    base = symmetric(rng, (40, 6), np.float64)
    views = {
        "every other": base[::2, ::3],
        "reversed": base[::-1, ::-2],
        "fortran": np.asfortranarray(base),
        "batch axes swapped": np.swapaxes(base, 0, 1),
        "matrix transposed": np.swapaxes(base, -1, -2),
    }
    for name, a in views.items():
        want_w, want_v = symeig.eigh(np.ascontiguousarray(a))
        w, v = symeig.eigh(a)
        same_bits(w, want_w)
        same_bits(v, want_v)
        same_bits(symeig.eigvalsh(a), symeig.eigvalsh(np.ascontiguousarray(a)))
        same_bits(symeig.eigh(a, "U")[1], symeig.eigh(np.ascontiguousarray(a), "U")[1])


def test_gufuncs_broadcast_into_out_arrays(rng):
    a = symmetric(rng, (4,))
    want_w, want_v = symeig.eigh_lo(a)
    # Strided outputs of a larger, broadcast shape; v transposed in memory.
    w = np.full((3, 4, 5), np.inf)[..., ::2]
    v = np.full((3, 4, 3, 3), np.inf).transpose(0, 1, 3, 2)
    got = symeig.eigh_lo(a, out=(w, v))
    assert got[0] is w and got[1] is v
    for k in range(3):
        same_bits(w[k], want_w)
        same_bits(v[k], want_v)
    values = np.empty((2, 4, 3), np.float32)
    symeig.eigvalsh_up(a.astype(np.float32), out=values)
    same_bits(values[1], symeig.eigvalsh(a.astype(np.float32), "U"))


def layouts(n, width, dtype):
    """Output arrays of shape (n, 3) or (n, 3, 3) that are not dense: reversed and padded along
    each axis, in the loop's blocks of 128 and across them."""
    shape = (n, 3) if width == 1 else (n, 3, 3)
    out = {"dense": np.empty(shape, dtype), "reversed matrices": np.empty(shape, dtype)[::-1],
           "reversed last axis": np.empty(shape, dtype)[..., ::-1],
           "padded last axis": np.empty(shape[:-1] + (shape[-1] + 1,), dtype)[..., :3],
           "padded matrices": np.empty((n + 1,) + shape[1:], dtype)[1:]}
    if width == 3:
        out["reversed rows"] = np.empty(shape, dtype)[:, ::-1]
        out["padded rows"] = np.empty((n, 4, 3), dtype)[:, 1:]
        out["transposed"] = np.empty(shape, dtype).transpose(0, 2, 1)
    return out


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_every_input_and_output_layout_gives_the_dense_bits(rng, dtype):
    """The loop's in-place paths for dense operands: each stride they depend on, broken."""
    n = 300
    base = symmetric(rng, (n,), dtype)
    want = {UPLO: symeig.eigh(base, UPLO) for UPLO in "LU"}
    want_values = {UPLO: symeig.eigvalsh(base, UPLO) for UPLO in "LU"}
    # Input views: reversed or padded along each axis; a[..., ::-1] is another matrix, so its
    # result is that of its dense copy.
    inputs = {"reversed columns": base[..., ::-1], "reversed rows": base[:, ::-1], "reversed matrices": base[::-1],
              "padded columns": np.pad(base, [(0, 0), (0, 0), (0, 1)])[..., :3],
              "padded matrices": np.pad(base, [(0, 1), (0, 0), (0, 0)])[1:]}
    for name, a in inputs.items():
        dense = np.ascontiguousarray(a)
        for UPLO in "LU":
            ufunc = symeig.eigh_lo if UPLO == "L" else symeig.eigh_up
            for x, y in zip(ufunc(a), ufunc(dense)):
                same_bits(x, y)
            same_bits(symeig.eigvalsh(a, UPLO), symeig.eigvalsh(dense, UPLO))
    p = base[:, [0, 0, 0, 1, 1, 2], [0, 1, 2, 1, 2, 2]]
    for name, q in {"reversed": p[:, ::-1][:, ::-1].copy()[::-1], "padded": np.pad(p, [(0, 0), (0, 2)])[:, :6],
                    "reversed components": np.ascontiguousarray(p[:, ::-1])[:, ::-1]}.items():
        dense = np.ascontiguousarray(q)
        for x, y in zip(symeig.eigh_packed(q), symeig.eigh_packed(dense)):
            same_bits(x, y)
        same_bits(symeig.eigvalsh_packed(q), symeig.eigvalsh_packed(dense))

    # Outputs of every layout, from the gufuncs and the functions, guarded by a sentinel around
    # them: a write out of bounds changes the memory the views leave out.
    for UPLO in "LU":
        ufunc = symeig.eigh_lo if UPLO == "L" else symeig.eigh_up
        values, vectors = layouts(n, 1, dtype), layouts(n, 3, dtype)
        # Each layout of one output beside the dense other, which alone leaves the other's
        # condition to decide between the paths.
        pairs = [((name, w), ("dense", vectors["dense"])) for name, w in values.items()]
        pairs += [(("dense", values["dense"]), (name, v)) for name, v in vectors.items()]
        for (wname, w), (vname, v) in pairs:
            for fill in (w.base if w.base is not None else w, v.base if v.base is not None else v):
                fill[...] = 7
            for call in (lambda: ufunc(base, out=(w, v)), lambda: symeig.eigh(base, UPLO, out=(w, v))):
                got = call()
                assert got[0] is w and got[1] is v
                same_bits(w, want[UPLO][0])
                same_bits(v, want[UPLO][1])
            for o in (w, v):
                whole = o.base if o.base is not None else o
                assert np.count_nonzero(whole == 7) == whole.size - o.size, (wname, vname)
            for call in (lambda: (symeig.eigvalsh_lo if UPLO == "L" else symeig.eigvalsh_up)(base, out=w),
                         lambda: symeig.eigvalsh(base, UPLO, out=w)):
                w[...] = 0
                assert call() is w
                same_bits(w, want_values[UPLO])


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_large_dense_outputs_give_the_strided_bits(rng, dtype):
    """A call with more than 1 MiB of dense output streams it past the caches; padded outputs take
    the ordinary stores."""
    n = 100000
    a = symmetric(rng, (n,), dtype)
    a[12345] = np.nan
    for kind, nout in ((symeig.eigh_up, 2), (symeig.eigvalsh_lo, 1)):
        padded = (np.empty((n, 4), dtype)[:, :3], np.empty((n, 3, 4), dtype)[..., :3])[:nout]
        dense = kind(a)
        kind(a, out=padded)
        for x, y in zip(dense if nout == 2 else (dense,), padded):
            same_bits(x, y)


def test_array_ufunc_overrides_reach_the_gufuncs(rng):
    class Tagged:
        def __array_ufunc__(self, ufunc, method, *inputs, **kwargs):
            return ufunc.__name__, ufunc.signature

    for ufunc in (symeig.eigh_lo, symeig.eigh_up, symeig.eigvalsh_lo, symeig.eigvalsh_up):
        assert ufunc(Tagged()) == (ufunc.__name__, ufunc.signature)
    assert symeig.eigh_up.__name__ == "eigh_up" and symeig.eigvalsh_up.signature == "(3,3)->(3)"
    assert symeig.eigh_lo.types == ["f->ff", "d->dd"]


def test_non_finite_entries_give_nan_for_their_matrix_only(rng):
    a = symmetric(rng, (6,))
    a[1, 2, 0] = np.nan
    a[3, 1, 1] = -np.inf
    a[4, 0, 2] = np.nan  # upper triangle: not read
    with warnings.catch_warnings(), np.errstate(all="raise"):
        warnings.simplefilter("error")
        w, v = symeig.eigh(a)
        values = symeig.eigvalsh(a)
    bad = [1, 3]
    assert np.isnan(w[bad]).all() and np.isnan(v[bad]).all() and np.isnan(values[bad]).all()
    good = [0, 2, 4, 5]
    assert np.isfinite(w[good]).all() and np.isfinite(v[good]).all()
    for i in good:
        same_bits(w[i], symeig.eigh(a[i])[0])


ERRORS = [
    ("complex", lambda: symeig.eigh(np.eye(3, dtype=complex)), TypeError, "complex"),
    ("object", lambda: symeig.eigvalsh(np.eye(3).astype(object)), TypeError, "object"),
    ("float16", lambda: symeig.eigh(np.eye(3, dtype=np.float16)), TypeError, "float16"),
    ("1-d", lambda: symeig.eigh(np.ones(3)), np.linalg.LinAlgError, r"\(3,\)"),
    ("0-d", lambda: symeig.eigvalsh(1.0), np.linalg.LinAlgError, r"\(\)"),
    ("2x2", lambda: symeig.eigh(np.eye(2)), np.linalg.LinAlgError, r"\(2, 2\)"),
    ("3x4", lambda: symeig.eigvalsh(np.ones((5, 3, 4))), np.linalg.LinAlgError, r"\(5, 3, 4\)"),
    ("packed 5", lambda: symeig.eigh_packed(np.ones((2, 5))), np.linalg.LinAlgError, r"\(2, 5\)"),
    ("UPLO", lambda: symeig.eigh(np.eye(3), UPLO="X"), ValueError, "UPLO"),
    ("UPLO not a string", lambda: symeig.eigvalsh(np.eye(3), 0), ValueError, "UPLO"),
    ("workers 0", lambda: symeig.eigh(np.eye(3), workers=0), ValueError, "workers"),
    ("workers float", lambda: symeig.eigh(np.eye(3), workers=1.5), TypeError, "workers"),
    ("workers str", lambda: symeig.eigvalsh(np.eye(3), workers="a"), TypeError, "workers"),
    ("workers -100000", lambda: symeig.eigh_packed(np.ones(6), workers=-100000), ValueError, "workers"),
    ("out missing one", lambda: symeig.eigh(np.eye(3), out=(np.empty(3),)), ValueError, "2 arrays"),
    ("out shape", lambda: symeig.eigvalsh(np.ones((2, 3, 3)), out=np.empty((3, 3))), ValueError, r"\(2, 3\)"),
    ("out list", lambda: symeig.eigvalsh(np.eye(3), out=[0.0, 0.0, 0.0]), TypeError, "out"),
    ("out int", lambda: symeig.eigvalsh(np.eye(3), out=np.empty(3, int)), TypeError, "int"),
    ("out read-only", lambda: symeig.eigvalsh(np.eye(3), out=np.broadcast_to(np.empty(3), (3,))), ValueError, "read-only"),
]


@pytest.mark.parametrize("call, error, message", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_errors(call, error, message):
    with pytest.raises(error, match=message):
        call()


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_packed_input_gives_what_the_full_matrices_give(rng, dtype):
    a = symmetric(rng, (3, 100), dtype)
    a[0, 5, 1, 2] = np.nan
    p = a[..., [0, 0, 0, 1, 1, 2], [0, 1, 2, 1, 2, 2]]
    w, v = symeig.eigh_packed(p)
    want_w, want_v = symeig.eigh(a, "U")
    same_bits(w, want_w)
    same_bits(v, want_v)
    same_bits(symeig.eigvalsh_packed(p[:, ::-2]), symeig.eigvalsh(a[:, ::-2], "U"))
    same_bits(symeig.eigh_packed(p[1, 7])[1], symeig.eigh(a[1, 7])[1])


@pytest.mark.parametrize("workers", [None, 1, 2, 3, 8, -1, -2])
def test_workers_do_not_change_a_bit(rng, workers):
    # Four chunks of 16384 and a last one of a single matrix, which a split must not drop.
    a = symmetric(rng, (65537,))
    want_w, want_v = symeig.eigh(a)
    w, v = symeig.eigh(a, workers=workers)
    same_bits(w, want_w)
    same_bits(v, want_v)
    # A batch that cannot be flattened without a copy is split along its first axis.
    b = np.swapaxes(a[:49168].reshape(7, 7024, 3, 3), 0, 1)  # chunks of 2341 rows and one of 1
    same_bits(symeig.eigvalsh(b, workers=workers), symeig.eigvalsh(b))
    p = a[:, [0, 0, 0, 1, 1, 2], [0, 1, 2, 1, 2, 2]]
    same_bits(symeig.eigh_packed(p, workers=workers)[1], symeig.eigh(a, "U")[1])


def test_workers_count_the_cores_the_process_may_use(rng):
    if not hasattr(os, "sched_getaffinity"):
        pytest.skip("no affinity mask on this system")
    a = symmetric(rng, (50000,))
    want = symeig.eigvalsh(a)
    mask = os.sched_getaffinity(0)
    os.sched_setaffinity(0, sorted(mask)[:2])
    try:
        same_bits(symeig.eigvalsh(a, workers=-2), want)  # all of two cores but one
        with pytest.raises(ValueError, match="less than -2"):
            symeig.eigvalsh(a, workers=-3)
    finally:
        os.sched_setaffinity(0, mask)


def test_out_is_written_whole_or_not_at_all(rng):
    a = symmetric(rng, (40000,))
    want_w, want_v = symeig.eigh(a)
    for workers in (1, 3):
        # The values written over the input's own memory, in the reverse order, so that one
        # thread's output is another's input: the input is read first.
        b = a.copy()
        w = b.reshape(-1, 9)[::-1, 2:5]
        v = np.empty_like(a)
        symeig.eigh(b, out=(w, v), workers=workers)
        same_bits(w, want_w)
        same_bits(v, want_v)
        # A bad second output: the first is left as it was.
        w = np.zeros((40000, 3))
        with pytest.raises(ValueError):
            symeig.eigh(a, out=(w, np.empty((40000, 3, 4))), workers=workers)
        assert not w.any()
    # Fresh outputs are native even for non-native input; given ones keep their type.
    w = np.empty((40000, 3), ">f8")
    assert symeig.eigvalsh(a.astype(">f8"), out=w, workers=2) is w
    same_bits(w.astype(np.float64), symeig.eigvalsh(a))


def test_the_thread_pool_works_after_fork(rng):
    a = symmetric(rng, (70000,))
    want = symeig.eigvalsh(a)
    symeig.eigvalsh(a, workers=4)  # the parent's pool has threads
    pid = os.fork()
    if pid == 0:
        ok = False
        signal.alarm(60)  # a pool whose threads stayed in the parent would wait for ever
        try:
            ok = (symeig.eigvalsh(a, workers=4).view(np.uint64) == want.view(np.uint64)).all()
        finally:
            os._exit(0 if ok else 1)
    _, status = os.waitpid(pid, 0)
    assert os.waitstatus_to_exitcode(status) == 0


def test_results_are_the_same_from_eight_threads(rng):
    arrays = [symmetric(rng, (20000,), t) for t in (np.float32, np.float64) * 4]
    want = [symeig.eigh(a) for a in arrays]
    got = [None] * len(arrays)
    start = threading.Barrier(len(arrays))

    def run(k):
        start.wait()
        got[k] = symeig.eigh(arrays[k])

    threads = [threading.Thread(target=run, args=(k,)) for k in range(len(arrays))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for (w, v), (want_w, want_v) in zip(got, want):
        same_bits(w, want_w)
        same_bits(v, want_v)


def test_docstrings_are_numpy_style_and_their_examples_run():
    import doctest

    examples = doctest.testmod(symeig)
    assert examples.attempted > 0 and examples.failed == 0
    for f in (symeig.eigh, symeig.eigvalsh, symeig.eigh_packed, symeig.eigvalsh_packed):
        for section in ("Parameters\n    ----------", "Returns\n    -------", "Examples\n    --------"):
            assert section in f.__doc__, (f.__name__, section)
    assert "lower triangle" in symeig.eigh_lo.__doc__
