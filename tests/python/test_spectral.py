"""symeig's matrix functions against a 60-digit reference and the C++ library, and their NumPy
behaviour: shapes, dtypes, broadcasting of a, p and e, UPLO, errors, the domain, Dask."""

import os
import subprocess
import warnings

import numpy as np
import pytest

import symeig
from conftest import same_bits, symmetric
from spectral_classes import CLASSES, rotated

NAMES = ("sqrtm", "logm", "expm", "powm")
POWERS = (-0.5, 1 / 3, 2.5)


def positive(rng, shape, dtype=np.float64):
    """Random symmetric positive definite matrices, eigenvalues in [0.1, 10]."""
    n = int(np.prod(shape, dtype=np.int64))
    return rotated(rng, 10.0 ** rng.uniform(-1, 1, (n, 3))).reshape(tuple(shape) + (3, 3)).astype(dtype)


def call(name, a, e=None, p=POWERS[0], **kwargs):
    """f(a), or (f(a), L) with a direction e; powm with exponent p."""
    args = (a, p) if name == "powm" else (a,)
    if e is None:
        return getattr(symeig, name)(*args, **kwargs)
    return getattr(symeig, name + "_frechet")(*args, e, **kwargs)


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_within_the_bounds_of_a_60_digit_reference(rng, dtype):
    """Every class of the accuracy table, a few matrices each, every function and p: f(a) and L
    within the documented bounds, and <L(e), g> = <e, L(g)> (self-adjointness) to roundoff."""
    pytest.importorskip("mpmath")
    from spectral_reference import Decomposition, error

    eps = np.finfo(dtype).eps
    worst = {}
    for label, make, functions in CLASSES:
        a = make(rng, 12, dtype).astype(dtype)
        e, g = (symmetric(rng, (len(a),), dtype) for _ in range(2))
        decompositions = [Decomposition(m) for m in a]
        for name in functions:
            for p in POWERS if name == "powm" else (None,):
                value, derivative = call(name, a, e, p)
                same_bits(value, call(name, a, p=p))
                _, transposed = call(name, a, g, p)
                for k, d in enumerate(decompositions):
                    F, L, bound_F, bound_L = d.evaluate(name, p if p is None else dtype(p), e[k], eps)
                    floor = 16 * np.finfo(dtype).smallest_subnormal
                    ratios = (error(value[k], F) / max(bound_F, floor),
                              error(derivative[k], L) / max(bound_L, floor) if L is not None else 0)
                    key = (label, name, p)
                    worst[key] = max(worst.get(key, (0, 0)), ratios)
                    adjoint = np.sum(derivative[k] * g[k], dtype=np.longdouble) - np.sum(
                        e[k] * transposed[k], dtype=np.longdouble)
                    assert abs(adjoint) <= 4 * bound_L, (key, k, float(adjoint))
    failed = {key: ratio for key, ratio in worst.items() if max(ratio) > 1}
    assert not failed, failed


@pytest.fixture
def library():
    """The C++ batch calls' results: library(name, a[, e], p=...) as the wrappers return them."""
    helper = os.environ.get("SYMEIG_SPECTRAL_RAW")
    if not helper:
        pytest.skip("SYMEIG_SPECTRAL_RAW (the C++ helper spectral_raw) not set: run through ctest")

    def run(name, a, e=None, p=None):
        a = np.ascontiguousarray(a)
        command = [helper, name if e is None else name + "_frechet", {4: "f32", 8: "f64"}[a.itemsize]]
        if p is not None:
            command.append(float(p).hex())
        data = a.tobytes() + (b"" if e is None else np.ascontiguousarray(e, a.dtype).tobytes())
        raw = subprocess.run(command, input=data, capture_output=True, check=True).stdout
        out = np.frombuffer(raw, a.dtype).reshape((len(a), -1, 3, 3))
        return out[:, 0] if e is None else (out[:, 0], out[:, 1])

    return run


@pytest.mark.parametrize("dtype", [np.float32, np.float64])
def test_equal_to_the_cpp_library(rng, library, dtype):
    a = positive(rng, (300,), dtype)
    a[::5] = symmetric(rng, (60,), dtype) * 4  # indefinite: outside some domains
    a[1::7] = rotated(rng, [[1, 1, 3]] * len(a[1::7]))
    a[3, 1, 0] = np.nan
    e = symmetric(rng, (300,), dtype)
    for name in NAMES:
        p = POWERS[1] if name == "powm" else None
        args = (p,) if p is not None else ()
        same_bits(getattr(symeig, name)(a, *args), library(name, a, p=p))
        for got, want in zip(getattr(symeig, name + "_frechet")(a, *args, e), library(name, a, e, p)):
            same_bits(got, want)
    # One p per matrix: runs of equal p, each as the library's call with that p.
    p = np.repeat(np.array(POWERS, dtype), 100)
    value, derivative = symeig.powm_frechet(a, p, e)
    for q in POWERS:
        rows = p == dtype(q)
        same_bits(value[rows], library("powm", a[rows], p=dtype(q)))
        same_bits(derivative[rows], library("powm", a[rows], e[rows], p=dtype(q))[1])


def test_shapes_and_broadcasting(rng):
    a = positive(rng, (4, 1))
    e = symmetric(rng, (5,))
    p = rng.uniform(-1, 1, (4, 5))
    value, derivative = symeig.powm_frechet(a, p, e)
    assert value.shape == derivative.shape == (4, 5, 3, 3)
    for i, j in [(0, 0), (3, 4), (2, 1)]:
        want = symeig.powm_frechet(a[i, 0], p[i, j], e[j])
        same_bits(value[i, j], want[0])
        same_bits(derivative[i, j], want[1])
    for name in NAMES:
        assert call(name, positive(rng, ())).shape == (3, 3)
        assert call(name, np.empty((0, 2, 3, 3))).shape == (0, 2, 3, 3)
        f, L = call(name, a, e)
        assert f.shape == L.shape == (4, 5, 3, 3)
        same_bits(f[:, 0], call(name, a[:, 0]))
    # The function of a broadcasts too: one matrix, many directions.
    f, L = symeig.logm_frechet(a[0, 0], e)
    assert f.shape == (5, 3, 3)
    same_bits(L[2], symeig.logm_frechet(a[0, 0], e[2])[1])


def test_dtypes(rng):
    a = positive(rng, (6,))
    ints = np.round(a * 4).astype(np.int16) + 8 * np.eye(3, dtype=np.int16)
    for name in NAMES:
        assert call(name, a.astype(np.float32)).dtype == np.float32
        f, L = call(name, a.astype(np.float32), a.astype(np.float32))
        assert f.dtype == L.dtype == np.float32
        same_bits(call(name, ints), call(name, ints.astype(np.float64)))
        # float32 matrices with a float64 direction are computed in float64, as NumPy promotes.
        f, L = call(name, a.astype(np.float32), a)
        assert L.dtype == np.float64
        same_bits(L, call(name, a.astype(np.float32).astype(np.float64), a)[1])
        same_bits(call(name, a.astype(">f8")), call(name, a))
        assert call(name, np.eye(3, dtype=bool)).dtype == np.float64
    # p is rounded to the dtype of the matrices.
    same_bits(symeig.powm(a.astype(np.float32), 1 / 3), symeig.powm(a.astype(np.float32), np.float32(1 / 3)))


@pytest.mark.parametrize("UPLO", ["L", "U", "l", "u"])
def test_only_the_named_triangles_are_read(rng, UPLO):
    a, e = positive(rng, (20,)), symmetric(rng, (20,))
    lower = np.tril_indices(3, -1)
    other = lower if UPLO in "Uu" else lower[::-1]
    dirty_a, dirty_e = a.copy(), e.copy()
    dirty_a[:, other[0], other[1]] = np.nan
    dirty_e[:, other[0], other[1]] = 1e300
    for name in NAMES:
        same_bits(call(name, dirty_a, UPLO=UPLO), call(name, a))
        for got, want in zip(call(name, dirty_a, dirty_e, UPLO=UPLO), call(name, a, e)):
            same_bits(got, want)


def test_any_strides(rng):
    """Views in, and padded or reversed outputs of the gufuncs: each as a contiguous call."""
    a = positive(rng, (30, 4))
    e = symmetric(rng, (30, 4))
    views = {"every other": (a[::2, ::3], e[::2, ::3]), "reversed": (a[::-1, ::-1], e[::-1, :: -1]),
             "transposed": (np.swapaxes(a, -1, -2), e[..., ::-1, ::-1]), "fortran": (np.asfortranarray(a), e),
             "columns reversed": (a[..., ::-1], e[..., ::-1])}
    for name in NAMES:
        for x, d in views.values():
            contiguous = np.ascontiguousarray(x), np.ascontiguousarray(d)
            same_bits(call(name, x), call(name, contiguous[0]))
            for got, want in zip(call(name, x, d), call(name, *contiguous)):
                same_bits(got, want)
    want = symeig.expm(a)
    for value in (np.full((30, 4, 3, 5), np.inf)[..., ::2], np.full((30, 4, 3, 3), np.inf)[..., ::-1]):
        assert symeig._spectral.expm_lo(a, out=value) is value
        same_bits(value, want)
    value, derivative = np.empty((30, 4, 3, 3))[::-1, :, ::-1], np.empty((30, 4, 3, 3)).transpose(0, 1, 3, 2)
    symeig._spectral.logm_frechet_up(a, e, out=(value, derivative))
    for got, expected in zip((value, derivative), symeig.logm_frechet(a, e)):
        same_bits(got, expected)
    # The input as its own output.
    b = a.copy()
    symeig._spectral.sqrtm_lo(b, out=b)
    same_bits(b, symeig.sqrtm(a))


DOMAIN = [
    # (function, p, spectrum, f(a) finite?, derivative finite?): NaN for every entry otherwise,
    # but for the infinite slope of a root at 0, which is not a domain error.
    ("logm", None, [0.0, 1, 2], False, False),
    ("logm", None, [-1e-300, 1, 2], False, False),
    ("logm", None, [1e-300, 1, 2], True, True),
    ("sqrtm", None, [-1e-3, 1, 2], False, False),
    ("sqrtm", None, [0.0, 1, 2], True, None),
    ("powm", 0.5, [0.0, 1, 2], True, None),
    ("powm", 2.0, [0.0, 1, 2], True, True),
    ("powm", -0.5, [0.0, 1, 2], False, False),
    ("powm", 2.0, [-1.0, 1, 2], False, False),
    ("expm", None, [-1e3, 0, 700], True, True),
]


@pytest.mark.parametrize("name, p, spectrum, finite, slope", DOMAIN)
def test_nan_exactly_outside_the_domain(name, p, spectrum, finite, slope):
    a = np.stack([np.diag(spectrum), np.diag([1.0, 2, 3])])
    with warnings.catch_warnings(), np.errstate(all="raise"):
        warnings.simplefilter("error")
        value = call(name, a, p=p)
        f, L = call(name, a, np.ones((3, 3)), p=p)
    same_bits(f, value)
    assert np.isfinite(value[1]).all() and np.isfinite(L[1]).all()
    assert np.isfinite(value[0]).all() == finite and np.isnan(value[0]).all() != finite
    if slope is not None:
        assert np.isfinite(L[0]).all() == slope and np.isnan(L[0]).all() != slope


def test_sqrtm_takes_a_rounded_zero_eigenvalue_as_zero(rng):
    q = rotated(rng, [[0.0, 1, 4]])
    a = q - 2 * np.finfo(float).eps * 4 * np.eye(3)  # the smallest eigenvalue about -2 eps ||a||
    root = symeig.sqrtm(a)
    assert np.isfinite(root).all()
    assert np.abs(root @ root - a).max() < 64 * np.finfo(float).eps * 4


def test_non_finite_entries_and_overflow(rng):
    a = positive(rng, (5,))
    a[1, 2, 0] = np.nan
    a[3, 1, 1] = np.inf
    a[4, 0, 2] = np.nan  # upper triangle: not read
    for name in NAMES:
        f, L = call(name, a, a)
        for x in (f, L, call(name, a)):
            assert np.isnan(x[[1, 3]]).all() and np.isfinite(x[[0, 2, 4]]).all(), name
    # A non-finite direction spoils its derivative only; a non-finite exponent, its matrix.
    e = symmetric(rng, (5,))
    e[2, 1, 0] = np.inf
    f, L = symeig.logm_frechet(a, e)
    same_bits(f, symeig.logm(a))
    assert np.isnan(L[[1, 2, 3]]).all() and np.isfinite(L[[0, 4]]).all()
    f = symeig.powm(a, [0.5, 0.5, 0.5, 0.5, np.nan])
    assert np.isnan(f[[1, 3, 4]]).all() and np.isfinite(f[[0, 2]]).all()
    big = np.diag([800.0, 1, -800])
    f, L = symeig.expm_frechet(big, np.eye(3))
    assert f[0, 0] == np.inf and abs(f[1, 1] - np.e) <= 4 * np.spacing(np.e) and f[2, 2] == 0
    assert L[0, 0] == np.inf and (L[0, 1:] == 0).all() and np.isfinite(L[1:, 1:]).all()


ERRORS = [
    ("complex", lambda: symeig.logm(np.eye(3, dtype=complex)), TypeError),
    ("object", lambda: symeig.expm(np.eye(3).astype(object)), TypeError),
    ("1-d", lambda: symeig.sqrtm(np.ones(3)), np.linalg.LinAlgError),
    ("3x4", lambda: symeig.expm(np.ones((2, 3, 4))), np.linalg.LinAlgError),
    ("e 2x2", lambda: symeig.logm_frechet(np.eye(3), np.eye(2)), np.linalg.LinAlgError),
    ("batches differ", lambda: symeig.expm_frechet(np.ones((2, 3, 3)), np.ones((3, 3, 3))), ValueError),
    ("p complex", lambda: symeig.powm(np.eye(3), 1j), TypeError),
    ("p batch differs", lambda: symeig.powm(np.ones((2, 3, 3)), [1.0, 2, 3]), ValueError),
    ("UPLO", lambda: symeig.logm(np.eye(3), UPLO="X"), ValueError),
    ("workers 0", lambda: symeig.logm(np.eye(3), workers=0), ValueError),
]


@pytest.mark.parametrize("call, error", [e[1:] for e in ERRORS], ids=[e[0] for e in ERRORS])
def test_errors(call, error):
    with pytest.raises(error):
        call()


@pytest.mark.parametrize("workers", [2, 3, -1])
def test_workers_do_not_change_a_bit(rng, workers):
    a = positive(rng, (40000,))
    e = symmetric(rng, (1,))
    same_bits(symeig.logm(a, workers=workers), symeig.logm(a))
    p = rng.uniform(-1, 1, (40000,))
    for got, want in zip(symeig.powm_frechet(a, p, e, workers=workers), symeig.powm_frechet(a, p, e)):
        same_bits(got, want)
    # Batches that flatten (split evenly) and one that does not (split along its first axis).
    for b in (a.reshape(2, 20000, 3, 3), np.swapaxes(a.reshape(8, 5000, 3, 3), 0, 1)):
        same_bits(symeig.sqrtm_frechet(b, e, workers=workers)[1], symeig.sqrtm_frechet(b, e)[1])
    # One direction for all, stored in the first matrix of an output: read whole before any thread
    # writes there.
    value, derivative = np.empty_like(a), np.empty_like(a)
    derivative[0] = e[0]
    symeig.logm_frechet(a, derivative[0], workers=workers, out=(value, derivative))
    same_bits(derivative, symeig.logm_frechet(a, e)[1])


def test_dask_arrays_stay_lazy(rng):
    da = pytest.importorskip("dask.array")
    a, e = positive(rng, (1000, 2)), symmetric(rng, (1000, 2))
    x = da.from_array(a, chunks=(300, 1, 2, 3))  # core dimensions split: rechunked
    y = da.from_array(e, chunks=(500, 2, 3, 3))
    cases = [
        ((symeig.logm(x),), (symeig.logm(a),)),
        ((symeig.sqrtm(x.astype(np.float32), "U"),), (symeig.sqrtm(a.astype(np.float32), "U"),)),
        (symeig.expm_frechet(x, y), symeig.expm_frechet(a, e)),
        (symeig.logm_frechet(x, e), symeig.logm_frechet(a, e)),  # a NumPy direction
        (symeig.powm_frechet(x, 0.25, y), symeig.powm_frechet(a, 0.25, e)),
    ]
    # The gufuncs through Dask's own wrapper, with the outputs' types given as their docstrings say.
    gufunc = symeig._spectral.powm_frechet_lo
    assert "output_dtypes" in gufunc.__doc__
    cases.append((da.apply_gufunc(gufunc, "(i,j),(),(i,j)->(i,j),(i,j)", x.rechunk(y.chunks), 0.25, y,
                                  output_dtypes=(float, float)), symeig.powm_frechet(a, 0.25, e)))
    for lazy, want in cases:
        for got, expected in zip(lazy, want):
            assert isinstance(got, da.Array)
            assert (got.shape, got.dtype) == (expected.shape, expected.dtype)
            same_bits(got.compute(scheduler="threads"), expected)


def test_help_says_the_domain_the_accuracy_and_the_derivative_convention():
    import doctest

    for name in NAMES:
        for f in (getattr(symeig, name), getattr(symeig, name + "_frechet")):
            assert f.__name__ in symeig.__all__
            for words in ("domain", "16 eps", "Parameters\n    ----------", "Examples\n    --------"):
                assert words in f.__doc__, (f.__name__, words)
            finder = doctest.DocTestFinder()
            runner = doctest.DocTestRunner()
            for test in finder.find(f, f.__name__, globs={}):
                assert runner.run(test).failed == 0, f.__name__
        assert "self-adjoint" in getattr(symeig, name + "_frechet").__doc__
        assert "64 eps" in getattr(symeig, name + "_frechet").__doc__


def test_out_arrays(rng):
    a, e = positive(rng, (8,)), symmetric(rng, (8,))
    value = np.empty((8, 3, 3))
    assert symeig.logm(a, out=value) is value
    same_bits(value, symeig.logm(a))
    outs = (np.empty((8, 3, 3)), np.empty((8, 3, 3)))
    got = symeig.powm_frechet(a, 0.5, e, out=outs)
    assert got[0] is outs[0] and got[1] is outs[1]
    for x, want in zip(got, symeig.powm_frechet(a, 0.5, e)):
        same_bits(x, want)
    # The results written over the inputs.
    b, d = a.copy(), e.copy()
    symeig.expm_frechet(b, d, out=(d, b))
    same_bits(d, symeig.expm(a))
    same_bits(b, symeig.expm_frechet(a, e)[1])
    with pytest.raises(ValueError):
        symeig.sqrtm(a, out=np.empty((8, 3, 4)))
    with pytest.raises(ValueError):
        symeig.sqrtm_frechet(a, e, out=np.empty((8, 3, 3)))
