"""symeig.torch: forward bits against the NumPy path, gradients against finite differences and a
40-digit reference, at repeated eigenvalues above all, and the input checks."""

import os
import subprocess
import sys

import numpy as np
import pytest

import symeig
from conftest import same_bits

torch = pytest.importorskip("torch")
import symeig.torch as st  # noqa: E402

needs_functions = pytest.mark.skipif(not hasattr(symeig, "logm_frechet"), reason="no matrix functions in symeig")

FUNCTIONS = {
    "sqrtm": (lambda a: st.sqrtm(a), lambda a: symeig.sqrtm(a)),
    "logm": (lambda a: st.logm(a), lambda a: symeig.logm(a)),
    "expm": (lambda a: st.expm(a), lambda a: symeig.expm(a)),
    "powm -0.3": (lambda a: st.powm(a, -0.3), lambda a: symeig.powm(a, -0.3)),
    "powm 2.5": (lambda a: st.powm(a, 2.5), lambda a: symeig.powm(a, 2.5)),
}


def planted(spectra, seed=7):
    """Q diag(spectrum) Q^T, float64, for random orthogonal Q: one matrix per spectrum."""
    rng = np.random.default_rng(seed)
    q, _ = np.linalg.qr(rng.normal(size=(len(spectra), 3, 3)))
    a = (q * np.asarray(spectra, np.float64)[:, None, :]) @ np.swapaxes(q, -1, -2)
    return (a + np.swapaxes(a, -1, -2)) / 2


# Spectra of the gradient classes: distinct, an exactly repeated pair, c I, pairs 1e-8 and 1e-12
# apart (the stored matrices round them by an ulp or so of the entries, which keeps the gap).
SPECTRA = {
    "distinct": [0.5, 1.7, 3.1],
    "repeated pair": [4, 1, 1],
    "c I": [2, 2, 2],
    "gap 1e-8": [1, 1 + 1e-8, 3],
    "gap 1e-12": [1, 1 + 1e-12, 3],
}


def spd_class(name, count=2):
    a = planted([SPECTRA[name]] * count)
    if name == "c I":
        a = np.broadcast_to(np.eye(3) * 2, a.shape).copy()
    return a


def with_junk_above(a, seed=3):
    """The matrices with their unread upper triangle overwritten: gradients must ignore it."""
    a = np.array(a)
    junk = np.random.default_rng(seed).uniform(-9, 9, a.shape)
    upper = np.triu(np.ones((3, 3), bool), 1)
    a[..., upper] = junk[..., upper]
    return torch.tensor(a, requires_grad=True)


def test_import_needs_torch_only_for_the_submodule():
    code = (
        "import sys; sys.modules['torch'] = None\n"
        "import symeig, numpy\n"
        "assert (symeig.eigvalsh(numpy.eye(3)) == 1).all()\n"
        "try:\n    import symeig.torch\nexcept ImportError as e:\n    print(e.name, e)\n"
    )
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, env=os.environ, check=True)
    assert out.stdout.startswith("torch ") and "PyTorch" in out.stdout, out.stdout + out.stderr


def layouts(dtype):
    """Tensors of several batch shapes and strides, with the NumPy array each one views."""
    g = torch.Generator().manual_seed(5)
    base = torch.rand((4, 3, 3, 3), generator=g, dtype=torch.float64)
    base = (base @ base.transpose(-1, -2) + torch.eye(3, dtype=torch.float64)).to(dtype)
    return {
        "one matrix": base[0, 0],
        "batch": base,
        "transposed": base.transpose(-1, -2),
        "every other": base[::2, :, :, :],
        "permuted batch": base.permute(1, 0, 2, 3),
        "broadcast": base[0, 0].expand(5, 3, 3),
        "empty": base[:0],
    }


@pytest.mark.parametrize("dtype", [torch.float32, torch.float64])
@pytest.mark.parametrize("UPLO", ["L", "U"])
def test_forward_is_the_numpy_path_to_the_bit(dtype, UPLO):
    for name, a in layouts(dtype).items():
        x = a.numpy()
        w, v = st.eigh(a, UPLO)
        nw, nv = symeig.eigh(x, UPLO)
        same_bits(w.numpy(), nw)
        same_bits(v.numpy(), nv)
        same_bits(st.eigvalsh(a.detach().requires_grad_(), UPLO).detach().numpy(), symeig.eigvalsh(x, UPLO))
        assert w.dtype == v.dtype == dtype and w.device == a.device, name


@needs_functions
@pytest.mark.parametrize("dtype", [torch.float32, torch.float64])
def test_matrix_functions_are_the_numpy_path_to_the_bit(dtype):
    for name, a in layouts(dtype).items():
        for ours, numpys in FUNCTIONS.values():
            y = ours(a.detach().requires_grad_())
            assert y.dtype == dtype and y.shape == a.shape, name
            same_bits(y.detach().numpy(), numpys(a.numpy()))


def test_contiguous_input_reaches_the_solver_without_a_copy(monkeypatch):
    seen = []

    def record(solve):
        def wrapper(a, *args, **kwargs):
            seen.append(a.__array_interface__["data"][0])
            return solve(a, *args, **kwargs)
        return wrapper

    for name in ["eigh", "eigvalsh"] + (["logm"] if hasattr(symeig, "logm") else []):
        monkeypatch.setattr(symeig, name, record(getattr(symeig, name)))
    a = layouts(torch.float64)["batch"].requires_grad_()
    st.eigh(a), st.eigvalsh(a)
    if hasattr(symeig, "logm"):
        st.logm(a)
    assert seen and set(seen) == {a.data_ptr()}


def test_outputs_are_ordinary_tensors_without_a_graph_unless_asked():
    a = layouts(torch.float64)["batch"]
    w, v = st.eigh(a)
    assert w.grad_fn is None and not w.requires_grad
    w, v = st.eigh(a.requires_grad_())
    assert w.requires_grad and v.requires_grad and w.is_contiguous()
    assert st.eigh(a).eigenvectors.shape == (4, 3, 3, 3)
    # float32 gradients stay float32 and agree with float64 ones on the same data to float32's
    # accuracy (the vectors' squares: their signs may differ between the two solves).
    single = layouts(torch.float32)["batch"].requires_grad_()
    double = single.detach().double().requires_grad_()
    calls = [lambda x: (st.eigh(x)[1] ** 2 * x.detach()).sum(), lambda x: st.eigvalsh(x).sum()]
    calls += [lambda x: st.logm(x).sum()] if hasattr(symeig, "logm") else []
    for call in calls:
        (g,) = torch.autograd.grad(call(single), single)
        (reference,) = torch.autograd.grad(call(double), double)
        assert g.dtype == torch.float32
        assert torch.allclose(g.double(), reference, rtol=0, atol=1e-4 * reference.abs().max())


meta = torch.empty((3, 3), device="meta")


@pytest.mark.parametrize(
    "call, error, message",
    [
        (lambda: st.eigh(torch.eye(3, dtype=torch.int64)), TypeError, "float32 or float64"),
        (lambda: st.eigvalsh(torch.eye(3, dtype=torch.int32)), TypeError, "torch.int32"),
        (lambda: st.eigh(torch.eye(3, dtype=torch.bool)), TypeError, "torch.bool"),
        (lambda: st.eigh(torch.eye(3, dtype=torch.float16)), TypeError, "torch.float16"),
        (lambda: st.eigh(torch.eye(3, dtype=torch.complex128)), TypeError, "torch.complex128"),
        (lambda: st.eigh(meta), RuntimeError, "CPU tensors only"),
        (lambda: st.logm(meta), RuntimeError, "CPU tensors only"),
        (lambda: st.eigh(torch.eye(3).to_sparse()), TypeError, "dense"),
        (lambda: st.eigh(np.eye(3)), TypeError, "torch.Tensor"),
        (lambda: st.eigh(torch.eye(4)), ValueError, r"\(\.\.\., 3, 3\)"),
        (lambda: st.eigvalsh(torch.ones(3)), ValueError, r"\(\.\.\., 3, 3\)"),
        (lambda: st.eigh(torch.eye(3), UPLO="X"), ValueError, "UPLO"),
        (lambda: st.powm(torch.eye(3), torch.tensor(0.5, requires_grad=True)), TypeError, "no gradient flows to p"),
    ],
)
def test_errors(call, error, message):
    with pytest.raises(error, match=message):
        call()


@pytest.mark.parametrize("UPLO", ["L", "U", "l"])
def test_gradcheck_eigh_and_eigvalsh_on_raw_input(UPLO):
    # Raw, non-symmetric input: the derivative is with respect to the entries read.
    a = torch.rand((2, 3, 3, 3), generator=torch.Generator().manual_seed(1), dtype=torch.float64) - 0.5
    a.requires_grad_()
    assert torch.autograd.gradcheck(lambda x: st.eigvalsh(x, UPLO), (a,))
    assert torch.autograd.gradcheck(lambda x: st.eigh(x, UPLO), (a,))
    assert torch.autograd.gradcheck(lambda x: st.eigh(x.permute(1, 0, 3, 2)[::2], UPLO), (a,))


def test_gradients_of_symmetric_input_are_torchs():
    x = torch.rand((6, 3, 3), generator=torch.Generator().manual_seed(2), dtype=torch.float64).requires_grad_()
    weights = torch.rand((6, 3, 3), generator=torch.Generator().manual_seed(3), dtype=torch.float64)

    def loss(eigh, eigvalsh):
        a = x + x.transpose(-1, -2)
        w, v = eigh(a)
        # Sign-invariant in each vector, as any loss of eigenvectors must be.
        return (w**3).sum() + (weights * v * v).sum() + (eigvalsh(a).exp()).sum()

    ours = torch.autograd.grad(loss(st.eigh, st.eigvalsh), x)[0]
    theirs = torch.autograd.grad(loss(torch.linalg.eigh, torch.linalg.eigvalsh), x)[0]
    assert torch.allclose(ours, theirs, rtol=1e-12, atol=1e-12)


@pytest.mark.parametrize("name", ["repeated pair", "c I"])
def test_eigh_gradients_at_repeated_eigenvalues(name):
    a = with_junk_above(spd_class(name))
    # A loss of the eigenvalues: sum w^2 = |A|_F^2, whose gradient is 2 A, folded onto the
    # lower triangle (diagonal 2 a_ii, below 4 a_ij).
    exact = 2 * torch.tril(a.detach()) * torch.tensor([[1.0, 0, 0], [2, 1, 0], [2, 2, 1]], dtype=torch.float64)
    for grad in (
        torch.autograd.grad((st.eigvalsh(a) ** 2).sum(), a)[0],
        torch.autograd.grad((st.eigh(a)[0] ** 2).sum(), a)[0],
    ):
        assert torch.allclose(grad, exact, rtol=0, atol=1e-13), grad - exact
    if name == "repeated pair":
        # The projector onto the simple eigenvalue's vector is smooth there.
        def projector(x):
            v = st.eigh(x)[1][..., :, 2:]
            return v @ v.transpose(-1, -2)

        assert torch.autograd.gradcheck(projector, (a,))


def test_second_derivatives_raise():
    a = layouts(torch.float64)["batch"].requires_grad_()
    calls = [lambda x: st.eigh(x)[1].sum(), lambda x: st.eigh(x)[0].sum(), lambda x: st.eigvalsh(x).sum()]
    if hasattr(symeig, "logm"):
        calls.append(lambda x: st.logm(x).sum())
    for call in calls:
        (g,) = torch.autograd.grad(call(a), a, create_graph=True)
        with pytest.raises(RuntimeError, match="differentiable once"):
            g.sum().backward()


@needs_functions
@pytest.mark.parametrize("name", SPECTRA)
@pytest.mark.parametrize("function", FUNCTIONS)
def test_gradcheck_matrix_functions(function, name):
    a = with_junk_above(spd_class(name))
    assert torch.autograd.gradcheck(FUNCTIONS[function][0], (a,))


def frechet_40_digits(function, a, e):
    """D f(A)[E] from the upper right block of f([[A, E], [0, A]]) in 40 digits: mpmath's own
    logm, expm, sqrtm and powm, no eigen-decomposition."""
    mpmath = pytest.importorskip("mpmath")
    mpmath.mp.dps = 40
    block = mpmath.zeros(6, 6)
    for i in range(3):
        for j in range(3):
            block[i, j] = block[i + 3, j + 3] = a[i, j]
            block[i, j + 3] = e[i, j]
    name, _, p = function.partition(" ")
    f = getattr(mpmath, name)
    y = f(block, mpmath.mpf(p)) if p else f(block)
    return np.array([[float(y[i, j + 3]) for j in range(3)] for i in range(3)])


def bound_terms(function, low, high):
    """max |f[x, y]| and max |f[x, y, z]| over [low, high], from |f'| and |f''|/2 at the ends."""
    name, _, p = function.partition(" ")
    p = {"sqrtm": 0.5, "logm": 0.0}.get(name, float(p or 0))
    if name == "expm":
        return np.exp(high), np.exp(high) / 2
    ends = np.array([low, high])
    first = np.abs(1 / ends if name == "logm" else p * ends ** (p - 1))
    second = np.abs(-1 / ends**2 if name == "logm" else p * (p - 1) * ends ** (p - 2)) / 2
    return first.max(), second.max()


@needs_functions
@pytest.mark.parametrize("name", SPECTRA)
@pytest.mark.parametrize("function", FUNCTIONS)
def test_matrix_function_gradients_against_40_digits(function, name):
    # The gradient of <W, f(A)> is D f(A)[sym W] folded onto the lower triangle: within the
    # derivative's error bound 64 eps |E| (max f[.,.] + |A| max f[.,.,.]) of 40 digits.
    a = with_junk_above(spd_class(name, 1))
    weights = torch.rand((1, 3, 3), generator=torch.Generator().manual_seed(4), dtype=torch.float64)
    (grad,) = torch.autograd.grad((weights * FUNCTIONS[function][0](a)).sum(), a)
    lower = np.tril(a.detach().numpy()[0])
    full = lower + np.tril(lower, -1).T
    e = (weights[0].numpy() + weights[0].numpy().T) / 2
    exact = frechet_40_digits(function, full, e)
    exact = np.tril(exact + exact.T) * np.array([[0.5, 0, 0], [1, 0.5, 0], [1, 1, 0.5]])
    spectrum = SPECTRA[name]
    first, second = bound_terms(function, min(spectrum), max(spectrum))
    bound = 2 * 64 * np.finfo(np.float64).eps * np.linalg.norm(e) * (first + max(spectrum) * second)
    error = np.abs(grad[0].numpy() - exact).max()
    assert error <= bound, (error / bound, grad[0].numpy().tolist(), exact.tolist())


@needs_functions
def test_gradient_of_a_sum_is_that_of_a_weighted_sum():
    # y.sum() hands back one broadcast value, symmetric in memory, which takes its own path.
    a = with_junk_above(spd_class("repeated pair", 4))
    for ours, _ in FUNCTIONS.values():
        (broadcast,) = torch.autograd.grad(ours(a).sum(), a)
        (dense,) = torch.autograd.grad((ours(a) * torch.ones((3, 3), dtype=torch.float64)).sum(), a)
        assert torch.allclose(broadcast, dense, rtol=1e-14, atol=0)


@needs_functions
@pytest.mark.parametrize("function", ["logm", "sqrtm", "expm"])
def test_matrix_function_gradients_over_every_gap(function):
    # A pair (2, 2 + gap) beside 0.5, gap from 2^-1 down past the rounding of the stored matrix.
    gaps = 2.0 ** -np.arange(1, 64, 4)
    a = with_junk_above(planted([[2, 2 + gap, 0.5] for gap in gaps]))
    weights = torch.rand((len(gaps), 3, 3), generator=torch.Generator().manual_seed(6), dtype=torch.float64)
    (grad,) = torch.autograd.grad((weights * FUNCTIONS[function][0](a)).sum(), a)
    first, second = bound_terms(function, 0.5, 2.5)
    for k, gap in enumerate(gaps):
        lower = np.tril(a.detach().numpy()[k])
        e = (weights[k].numpy() + weights[k].numpy().T) / 2
        exact = frechet_40_digits(function, lower + np.tril(lower, -1).T, e)
        exact = np.tril(exact + exact.T) * np.array([[0.5, 0, 0], [1, 0.5, 0], [1, 1, 0.5]])
        bound = 2 * 64 * np.finfo(np.float64).eps * np.linalg.norm(e) * (first + 2.5 * second)
        error = np.abs(grad[k].numpy() - exact).max()
        assert error <= bound, (gap.hex(), error / bound)


@needs_functions
def test_gradient_descent_on_log_euclidean_distance():
    # Fit SPD tensors X = S S^T to targets T, half of them with repeated eigenvalues, by
    # |logm X - logm T|^2, starting from X = I: every step passes c I or a repeated pair.
    count = 8
    targets = torch.tensor(np.concatenate([planted([[0.5, 2, 2]] * (count // 2), seed=8),
                                           planted([[0.3, 1, 4]] * (count // 2), seed=9)]))
    s = torch.eye(3, dtype=torch.float64).repeat(count, 1, 1).requires_grad_()
    optimizer = torch.optim.SGD([s], lr=0.05)
    log_targets = st.logm(targets)
    losses = []
    for _ in range(30):
        optimizer.zero_grad()
        loss = ((st.logm(s @ s.transpose(-1, -2)) - log_targets) ** 2).sum()
        loss.backward()
        assert torch.isfinite(s.grad).all()
        optimizer.step()
        losses.append(loss.item())
    assert losses[-1] < 1e-3 * losses[0], losses
    # The same loss written through torch.linalg.eigh has no gradient at the start.
    s = torch.eye(3, dtype=torch.float64).repeat(count, 1, 1).requires_grad_()
    w, v = torch.linalg.eigh(s @ s.transpose(-1, -2))
    ((v @ torch.diag_embed(w.log()) @ v.transpose(-1, -2) - log_targets) ** 2).sum().backward()
    assert torch.isnan(s.grad).all()
