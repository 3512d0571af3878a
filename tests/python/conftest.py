"""Shared matrices and checks for the symeig package's tests."""

import os
import subprocess

import numpy as np
import pytest


def symmetric(rng, shape, dtype=np.float64):
    """Random symmetric matrices of shape shape + (3, 3), entries uniform in (-1, 1)."""
    a = rng.uniform(-1, 1, tuple(shape) + (3, 3))
    return ((a + np.swapaxes(a, -1, -2)) / 2).astype(dtype)


def same_bits(x, y):
    """Equal to the bit, NaN included; the first difference as hex floats otherwise."""
    x, y = np.asarray(x), np.asarray(y)
    assert x.shape == y.shape and x.dtype == y.dtype, (x.shape, x.dtype, y.shape, y.dtype)
    if x.dtype.kind == "c":
        same_bits(x.real, y.real)
        same_bits(x.imag, y.imag)
        return
    bits = {4: np.uint32, 8: np.uint64}[x.dtype.itemsize]
    differ = x.view(bits) != y.view(bits)
    if differ.any():
        i = np.argwhere(differ)[0]
        pytest.fail(f"first difference at {tuple(i)}: {float(x[tuple(i)]).hex()} != {float(y[tuple(i)]).hex()}")


def check_decomposition(a, w, v):
    """The accuracy bounds of the library in the dtype's eps: residual |A v_k - w_k v_k| within
    8 eps |A|, |v_i . v_j - delta_ij| within 8 eps, v_2 = v_0 x v_1 within 32 eps, values
    ascending; the products are formed in long double, so they add nothing to the bound."""
    eps = np.finfo(w.dtype).eps
    A = np.asarray(a, np.longdouble)
    W = np.asarray(w, np.longdouble)
    V = np.asarray(v, np.longdouble)
    norm = np.abs(W).max(axis=-1, keepdims=True)
    residual = np.linalg.norm(A @ V - V * W[..., None, :], axis=-2)
    assert (residual <= 8 * eps * norm).all(), residual.max() / (eps * norm.max())
    gram = np.swapaxes(V, -1, -2) @ V - np.eye(3)
    assert (np.abs(gram) <= 8 * eps).all(), np.abs(gram).max() / eps
    cross = np.cross(V[..., :, 0], V[..., :, 1]) - V[..., :, 2]
    assert (np.linalg.norm(cross, axis=-1) <= 32 * eps).all()
    assert (np.diff(w, axis=-1) >= 0).all()


@pytest.fixture
def rng():
    return np.random.default_rng(20261222)


@pytest.fixture
def library():
    """symeig::eigh's own batch results, from the C++ helper the CMake build places beside the
    tests: library(kind, a) gives values (and vectors as NumPy columns) for matrices a."""
    helper = os.environ.get("SYMEIG_EIGH_RAW")
    if not helper:
        pytest.skip("SYMEIG_EIGH_RAW (the C++ helper eigh_raw) not set: run through ctest")

    def solve(kind, a):
        a = np.ascontiguousarray(a)
        n = a.size // 9
        type_name = {np.dtype(np.float32): "f32", np.dtype(np.float64): "f64"}[a.dtype]
        raw = subprocess.run([helper, kind, type_name], input=a.tobytes(), capture_output=True, check=True).stdout
        width = 12 if kind == "eigh" else 3
        out = np.frombuffer(raw, a.dtype).reshape((n, width))
        values = out[:, :3].reshape(a.shape[:-2] + (3,))
        if kind == "eigvalsh":
            return values
        # The library's vectors[k] is row k of its struct: NumPy's column k.
        vectors = np.swapaxes(out[:, 3:].reshape((n, 3, 3)), -1, -2).reshape(a.shape)
        return values, vectors

    return solve
