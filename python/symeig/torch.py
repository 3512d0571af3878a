"""Differentiable eigen-decomposition and matrix functions of 3x3 symmetric tensors for PyTorch.

``import symeig.torch as st`` gives ``st.eigh``, ``st.eigvalsh``, ``st.sqrtm``, ``st.logm``,
``st.expm`` and ``st.powm`` on real CPU tensors of shape (..., 3, 3), float32 or float64, any
batch shape and strides. The forward results are those of ``symeig.eigh`` etc. on the same data,
to the bit: the tensor's memory goes to the solver through NumPy's view of it, without a copy.

Gradients are taken with respect to the entries the function reads: only the triangle named by
`UPLO` (the lower one by default), the other receiving zero. A symmetric perturbation dA of the
matrix is the perturbation of the read entries, so the gradient G with respect to the symmetric
matrix is folded onto that triangle: the diagonal G_ii, a read off-diagonal entry 2 G_ij, an
unread entry 0. ``torch.autograd.gradcheck`` therefore holds even on non-symmetric input, and for
an input built symmetric (X + X^T, B^T B) the chain rule gives the same gradient as torch's own.

Repeated eigenvalues: eigh's backward is the textbook formula, whose eigenvector part has the
factor 1/(w_j - w_i); it is set to 0 where w_i == w_j exactly. That is exact for a loss of the
eigenvalues and of the eigenvectors of simple eigenvalues. The eigenvectors of a repeated
eigenvalue are not functions of the matrix (any rotation within the eigenspace is as good), so no
formula can give them a gradient, and a matrix function written as V h(w) V^T through eigh loses
its h'(w) terms inside the repeated block (and, near a repeated pair, gets them from the
difference of two nearly equal numbers). For such losses use the matrix functions: their backward
is the Frechet derivative D f(A)[sym(grad)] by the first divided differences of f, which are well
defined and computed stably at every spectrum, repeated or not (D f(A) is self-adjoint for the
Frobenius inner product, so the derivative is its own vector-Jacobian product).

Each backward is differentiable once: a second derivative (``create_graph=True`` followed by
another backward) raises a RuntimeError.
"""

try:
    import torch
except ImportError as error:
    raise ImportError(
        "symeig.torch needs PyTorch, the 'torch' package (Debian: python3-torch), which is not installed",
        name="torch",
    ) from error

import functools

import numpy as np

import symeig

from . import _common

__all__ = ["eigh", "eigvalsh", "sqrtm", "logm", "expm", "powm"]


def _array(a, caller):
    """NumPy's view of a tensor's memory, after the checks that make the view exist and be right."""
    if not isinstance(a, torch.Tensor):
        raise TypeError(f"symeig.torch.{caller} takes a torch.Tensor, not {type(a).__name__}")
    if a.device.type != "cpu":
        raise RuntimeError(
            f"symeig.torch.{caller} solves CPU tensors only; this one is on {a.device}. "
            "Move it with .cpu() if that is what you want (no copy is made here)"
        )
    if a.layout != torch.strided:
        raise TypeError(f"symeig.torch.{caller} takes dense tensors, not {a.layout}")
    if a.dtype not in (torch.float32, torch.float64):
        raise TypeError(f"symeig.torch.{caller} takes float32 or float64 tensors, not {a.dtype}")
    if a.dim() < 2 or tuple(a.shape[-2:]) != (3, 3):
        raise ValueError(f"symeig.torch.{caller} needs a tensor of shape (..., 3, 3), got shape {tuple(a.shape)}")
    return a.detach().numpy()


class _SecondDerivative(torch.autograd.Function):
    """Ties a gradient made with create_graph=True to the graph, so that differentiating it again
    raises at once rather than treating it as a constant."""

    @staticmethod
    def forward(ctx, anchor, g):
        return g

    @staticmethod
    def backward(ctx, _):
        raise RuntimeError("symeig.torch's gradients are differentiable once: no second derivative")


def _differentiable_once(backward):
    """A backward that computes a NumPy array for its input's gradient, as a torch.autograd
    backward: the array becomes a tensor without a copy, tied to the graph under create_graph."""

    @functools.wraps(backward)
    def wrapper(ctx, *grads):
        with torch.no_grad():
            g, *rest = backward(ctx, *grads)
        g = torch.from_numpy(g)
        if torch.is_grad_enabled():
            g = _SecondDerivative.apply(ctx.saved_tensors[0], g)
        return (g, *rest)

    return wrapper


def _numpy(t):
    return t.detach().numpy()


def _fold(g, triangle, scale=1.0):
    """The gradient with respect to the read entries from scale * G, G the symmetric gradient with
    respect to the matrix: a read off-diagonal entry a_ij stands for both A_ij and A_ji, so it
    gets 2 G_ij. Scales the fresh array g in place."""
    read = np.array([[scale, 0, 0], [2 * scale, scale, 0], [2 * scale, 2 * scale, scale]], g.dtype)
    return np.multiply(g, read if triangle == "L" else read.T, out=g)


# The backward passes run in NumPy, whose small-matrix products and transposed sums take a third
# to a half of torch's time on a single thread.


class _Eigvalsh(torch.autograd.Function):
    @staticmethod
    def forward(ctx, a, triangle, workers):
        ctx.save_for_backward(a)
        ctx.triangle, ctx.workers = triangle, workers
        return torch.from_numpy(symeig.eigvalsh(_array(a, "eigvalsh"), UPLO=triangle, workers=workers))

    @staticmethod
    @_differentiable_once
    def backward(ctx, gw):
        # dw_k = v_k^T dA v_k: G = V diag(gw) V^T, with the vectors of the same matrix.
        (a,) = ctx.saved_tensors
        _, v = symeig.eigh(_numpy(a), UPLO=ctx.triangle, workers=ctx.workers)
        g = (v * _numpy(gw)[..., None, :]) @ np.swapaxes(v, -1, -2)
        return _fold(g, ctx.triangle), None, None


class _Eigh(torch.autograd.Function):
    @staticmethod
    def forward(ctx, a, triangle, workers):
        w, v = symeig.eigh(_array(a, "eigh"), UPLO=triangle, workers=workers)
        w, v = torch.from_numpy(w), torch.from_numpy(v)
        ctx.save_for_backward(w, v)
        ctx.triangle = triangle
        return w, v

    @staticmethod
    @_differentiable_once
    def backward(ctx, gw, gv):
        # dw = diag(V^T dA V) and dV = V (F o (V^T dA V)) with F_ij = 1/(w_j - w_i), F_ii = 0, so
        # G = V (diag(gw) + F o skew(V^T gv)) V^T; F_ij is 0 where w_i == w_j, a repeated pair
        # whose vectors have no derivative.
        w, v = _numpy(ctx.saved_tensors[0]), _numpy(ctx.saved_tensors[1])
        vt = np.swapaxes(v, -1, -2)
        inner = np.zeros(v.shape, v.dtype)
        if gv is not None:
            b = vt @ _numpy(gv)
            gap = 2 * (w[..., None, :] - w[..., :, None])
            np.divide(b - np.swapaxes(b, -1, -2), gap, out=inner, where=gap != 0)
        if gw is not None:
            inner[..., [0, 1, 2], [0, 1, 2]] += _numpy(gw)
        return _fold(v @ inner @ vt, ctx.triangle), None, None


class _MatrixFunction(torch.autograd.Function):
    @staticmethod
    def forward(ctx, a, name, p, triangle, workers):
        ctx.save_for_backward(a)
        ctx.name, ctx.p, ctx.triangle, ctx.workers = name, p, triangle, workers
        args = (_array(a, name),) if p is None else (_array(a, name), p)
        return torch.from_numpy(getattr(symeig, name)(*args, UPLO=triangle, workers=workers))

    @staticmethod
    @_differentiable_once
    def backward(ctx, gy):
        # <gy, D f(A)[dA]> = <D f(A)[sym(gy)], dA> for symmetric dA: D f(A) is self-adjoint and
        # its values are symmetric. The direction gy + gy^T is given in full, so either triangle
        # reads it, and the derivative is linear in it: the fold takes the 1/2. A gradient whose
        # row and column strides are equal (one broadcast value, as from y.sum()) is symmetric
        # in memory and goes as it is.
        gy = _numpy(gy)
        if gy.strides[-1] == gy.strides[-2]:
            e, scale = gy, 1.0
        else:
            e, scale = gy + np.swapaxes(gy, -1, -2), 0.5
        a = _numpy(ctx.saved_tensors[0])
        args = (a, e) if ctx.p is None else (a, ctx.p, e)
        _, derivative = getattr(symeig, ctx.name + "_frechet")(*args, UPLO=ctx.triangle, workers=ctx.workers)
        return _fold(derivative, ctx.triangle, scale), None, None, None, None


def eigh(a, UPLO="L", *, workers=1):
    """
    Eigenvalues and eigenvectors of real symmetric 3x3 matrices, differentiable.

    As ``torch.linalg.eigh``: ``w, v = st.eigh(a)`` with `w` (..., 3) ascending and `v`
    (..., 3, 3), column ``v[..., :, k]`` the unit eigenvector of ``w[..., k]``; the results are
    those of ``symeig.eigh`` on the same data, to the bit.

    Parameters
    ----------
    a : (..., 3, 3) torch.Tensor
        float32 or float64, on the CPU, any batch shape and strides. Only the triangle named by
        `UPLO` is read (and receives a gradient).
    UPLO : {'L', 'U'}, optional
        Read the lower (default) or the upper triangle.
    workers : int, optional
        Threads for a large batch, as in ``symeig.eigh``; the results do not depend on it.

    Returns
    -------
    (w, v) : torch.return_types.linalg_eigh
        Named ``eigenvalues`` and ``eigenvectors``, as torch's; float32 stays float32.

    Raises
    ------
    TypeError
        For a tensor that is not float32 or float64 (integers included), or not dense.
    RuntimeError
        For a tensor that is not on the CPU: it is not copied there behind your back.
    ValueError
        For a shape other than (..., 3, 3), or a `UPLO` other than 'L' or 'U'.

    Notes
    -----
    The backward is the textbook formula G = V (diag(gw) + F o skew(V^T gv)) V^T with
    F_ij = 1/(w_j - w_i), set to 0 where w_i == w_j exactly, folded onto the triangle read. It is
    exact for losses of the eigenvalues and of the eigenvectors of simple eigenvalues. The
    vectors of a repeated eigenvalue have no derivative, so a function of the matrix written as
    ``v @ diag(h(w)) @ v.mT`` gets a wrong gradient at (and an inaccurate one near) a repeated
    pair: use `sqrtm`, `logm`, `expm` or `powm`, whose gradients are right at every spectrum.
    Differentiable once.
    """
    w, v = _Eigh.apply(a, _common.uplo(UPLO), workers)
    return torch.return_types.linalg_eigh((w, v))


def eigvalsh(a, UPLO="L", *, workers=1):
    """
    Eigenvalues of real symmetric 3x3 matrices, differentiable.

    As ``torch.linalg.eigvalsh``: `w` (..., 3) ascending, the bits of ``symeig.eigvalsh``.
    Arguments and errors as in `eigh`.

    The backward is G = V diag(gw) V^T (the vectors from ``symeig.eigh``), folded onto the
    triangle read: the derivative of the eigenvalues at every matrix where they are distinct,
    and of any symmetric function of a repeated group (their sum, say) where they are not.
    Differentiable once.
    """
    return _Eigvalsh.apply(a, _common.uplo(UPLO), workers)


def _matrix_function(name, a, p, UPLO, workers):
    return _MatrixFunction.apply(a, name, p, _common.uplo(UPLO), workers)


def sqrtm(a, *, UPLO="L", workers=1):
    """
    The square root V diag(sqrt(w)) V^T of symmetric positive semi-definite 3x3 matrices.

    Forward as ``symeig.sqrtm`` on the same data, to the bit (its domain, accuracy and NaN rule);
    backward the Frechet derivative ``symeig.sqrtm_frechet(a, sym(grad))``, folded onto the
    triangle read, right at repeated eigenvalues too. Arguments and errors as in `eigh`.
    """
    return _matrix_function("sqrtm", a, None, UPLO, workers)


def logm(a, *, UPLO="L", workers=1):
    """
    The logarithm V diag(log(w)) V^T of symmetric positive definite 3x3 matrices.

    Forward as ``symeig.logm`` on the same data, to the bit; backward the Frechet derivative
    ``symeig.logm_frechet(a, sym(grad))``, folded onto the triangle read, right at repeated
    eigenvalues too. Arguments and errors as in `eigh`.
    """
    return _matrix_function("logm", a, None, UPLO, workers)


def expm(a, *, UPLO="L", workers=1):
    """
    The exponential V diag(exp(w)) V^T of symmetric 3x3 matrices.

    Forward as ``symeig.expm`` on the same data, to the bit; backward the Frechet derivative
    ``symeig.expm_frechet(a, sym(grad))``, folded onto the triangle read, right at repeated
    eigenvalues too. Arguments and errors as in `eigh`.
    """
    return _matrix_function("expm", a, None, UPLO, workers)


def powm(a, p, *, UPLO="L", workers=1):
    """
    The power V diag(w**p) V^T of symmetric positive definite 3x3 matrices (semi-definite for
    p > 0), p a Python float; no gradient flows to p.

    Forward as ``symeig.powm`` on the same data, to the bit; backward the Frechet derivative
    ``symeig.powm_frechet(a, p, sym(grad))``, folded onto the triangle read, right at repeated
    eigenvalues too. Arguments and errors as in `eigh`; a tensor `p` that requires a gradient is
    a TypeError rather than a gradient silently lost.
    """
    if isinstance(p, torch.Tensor) and p.requires_grad:
        raise TypeError("symeig.torch.powm takes p as a Python float: no gradient flows to p")
    return _matrix_function("powm", a, float(p), UPLO, workers)
