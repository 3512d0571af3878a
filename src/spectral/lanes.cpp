// The chunk evaluation of lanes.hpp: a vector of matrices at a time, the same operations in every
// lane whatever the count, so that a matrix's results do not depend on its place in a batch.
#undef HWY_TARGET_INCLUDE
// foreach_target.h includes the file named here once per SIMD target, so this definition has to
// come before that include and name this very source. Everything down to HWY_AFTER_NAMESPACE is
// then compiled once for each target.
#define HWY_TARGET_INCLUDE "lanes.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "divided_differences-inl.h"
#include "hwy/highway.h"
#include "lanes.hpp"

// Turns on the instruction set of the current target until HWY_AFTER_NAMESPACE; functions that use
// vector operations must stay between the two.
HWY_BEFORE_NAMESPACE();
namespace symeig::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using detail::Chunk;
using detail::Function;

// Vectors are passed and kept as separate values, never in arrays or structs (SVE's are sizeless).
template <Function fn, class D, class V = hn::Vec<D>>
HWY_INLINE V value(D d, V x, double p) {
    // fn is a template argument, so each instance keeps one branch and the lanes never test it; p
    // matters to pow alone.
    if constexpr (fn == Function::sqrt) return hn::Sqrt(x);
    if constexpr (fn == Function::log) return hn::Log(d, x);
    if constexpr (fn == Function::exp) return hn::Exp(d, x);
    if constexpr (fn == Function::pow) return pow_lanes(d, x, p);
}

// f[x, y] for x >= y (x == y allowed); qx, qy = x^(p-1), y^(p-1) for pow.
template <Function fn, class D, class V = hn::Vec<D>>
HWY_INLINE V difference(D d, V x, V y, V fx, V fy, V qx, V qy, double p) {
    // The order of the arguments matters: the larger eigenvalue and its function value come first.
    if constexpr (fn == Function::sqrt) return sqrt_difference(d, fx, fy);
    if constexpr (fn == Function::log) return log_difference(d, x, y);
    if constexpr (fn == Function::exp) return exp_difference(d, x, y, fx);
    if constexpr (fn == Function::pow) return pow_difference(d, x, y, qx, qy, p);
}

// The diagonal case f[x, x] = f'(x). pow gets it from x^(p-1) directly; the others reuse their
// difference formula with both points equal, which that formula has to allow.
template <Function fn, class D, class V = hn::Vec<D>>
HWY_INLINE V derivative_at(D d, V x, V fx, V qx, double p) {
    if constexpr (fn == Function::pow) return pow_derivative(d, qx, p);
    return difference<fn>(d, x, x, fx, fx, qx, qx, p);
}

// The order of the sums is part of the result: regrouping them changes the rounding.
template <class V>
HWY_INLINE V dot3(V a0, V a1, V a2, V b0, V b1, V b2) {
    return hn::Add(hn::Add(hn::Mul(a0, b0), hn::Mul(a1, b1)), hn::Mul(a2, b2));
}

// Handles the matrices i to i + Lanes(d) - 1, one per lane. Load and Store need aligned addresses,
// so i must be a multiple of the lane count.
template <Function fn, class D>
HWY_INLINE void evaluate_group(D d, double p, Chunk& c, size_t i, bool derivative) {
    using V = hn::Vec<D>;
    const V x0 = hn::Load(d, c.lambda[0] + i), x1 = hn::Load(d, c.lambda[1] + i), x2 = hn::Load(d, c.lambda[2] + i);
    const V f0 = value<fn>(d, x0, p), f1 = value<fn>(d, x1, p), f2 = value<fn>(d, x2, p);
    // Eigenvector k, component j: vkj.
    const V v00 = hn::Load(d, c.v[0][0] + i), v01 = hn::Load(d, c.v[0][1] + i), v02 = hn::Load(d, c.v[0][2] + i);
    const V v10 = hn::Load(d, c.v[1][0] + i), v11 = hn::Load(d, c.v[1][1] + i), v12 = hn::Load(d, c.v[1][2] + i);
    const V v20 = hn::Load(d, c.v[2][0] + i), v21 = hn::Load(d, c.v[2][1] + i), v22 = hn::Load(d, c.v[2][2] + i);
    // sum_k f_k v_k v_k^T, lower triangle.
    {
        // The scaled eigenvectors are shared by the six entries. For sqrt with eigenvalues 1, 4, 9
        // and unit eigenvectors, a0 = 1, b1 = 2, g2 = 3 and the rest are 0, so the entries stored
        // are 1, 0, 2, 0, 0, 3.
        const V a0 = hn::Mul(f0, v00), a1 = hn::Mul(f1, v10), a2 = hn::Mul(f2, v20);  // f_k v_k[0]
        const V b0 = hn::Mul(f0, v01), b1 = hn::Mul(f1, v11), b2 = hn::Mul(f2, v21);  // f_k v_k[1]
        const V g0 = hn::Mul(f0, v02), g1 = hn::Mul(f1, v12), g2 = hn::Mul(f2, v22);  // f_k v_k[2]
        hn::Store(dot3(a0, a1, a2, v00, v10, v20), d, c.value[0] + i);
        hn::Store(dot3(b0, b1, b2, v00, v10, v20), d, c.value[1] + i);
        hn::Store(dot3(b0, b1, b2, v01, v11, v21), d, c.value[2] + i);
        hn::Store(dot3(g0, g1, g2, v00, v10, v20), d, c.value[3] + i);
        hn::Store(dot3(g0, g1, g2, v01, v11, v21), d, c.value[4] + i);
        hn::Store(dot3(g0, g1, g2, v02, v12, v22), d, c.value[5] + i);
    }
    // A call for values alone leaves here, before c.e is read or c.derivative written, so the
    // caller need not fill e.
    if (!derivative) return;
    // Only pow uses q, as x^(p-1), found once per eigenvalue and shared by its differences. For
    // the other functions it is a placeholder that difference ignores.
    V q0 = f0, q1 = f1, q2 = f2;
    if constexpr (fn == Function::pow) q0 = pow_over(d, x0, f0, p), q1 = pow_over(d, x1, f1, p), q2 = pow_over(d, x2, f2, p);
    const V d00 = derivative_at<fn>(d, x0, f0, q0, p), d11 = derivative_at<fn>(d, x1, f1, q1, p);
    const V d22 = derivative_at<fn>(d, x2, f2, q2, p);
    // The eigenvalues ascend, so the higher index goes first to meet x >= y. f[x, y] is symmetric,
    // so three off-diagonal differences are enough.
    const V d10 = difference<fn>(d, x1, x0, f1, f0, q1, q0, p), d20 = difference<fn>(d, x2, x0, f2, f0, q2, q0, p);
    const V d21 = difference<fn>(d, x2, x1, f2, f1, q2, q1, p);
    // M = V^T E V: E v_l, then v_k . (E v_l); each entry times its divided difference.
    const V e00 = hn::Load(d, c.e[0] + i), e10 = hn::Load(d, c.e[1] + i), e11 = hn::Load(d, c.e[2] + i);
    const V e20 = hn::Load(d, c.e[3] + i), e21 = hn::Load(d, c.e[4] + i), e22 = hn::Load(d, c.e[5] + i);
    // Row 1 of E is (e10, e11, e21): entries above the diagonal come from their mirror images
    // below it.
    const V u00 = dot3(e00, e10, e20, v00, v01, v02), u01 = dot3(e10, e11, e21, v00, v01, v02);
    const V u02 = dot3(e20, e21, e22, v00, v01, v02);  // E v_0
    const V u10 = dot3(e00, e10, e20, v10, v11, v12), u11 = dot3(e10, e11, e21, v10, v11, v12);
    const V u12 = dot3(e20, e21, e22, v10, v11, v12);  // E v_1
    const V u20 = dot3(e00, e10, e20, v20, v21, v22), u21 = dot3(e10, e11, e21, v20, v21, v22);
    const V u22 = dot3(e20, e21, e22, v20, v21, v22);  // E v_2
    const V n00 = hn::Mul(dot3(v00, v01, v02, u00, u01, u02), d00);
    // E is symmetric, so M is too and its lower triangle suffices. For sqrt with eigenvalues 1 and
    // 4, d10 = (2 - 1) / (4 - 1) = 1/3, which scales M_10.
    const V n10 = hn::Mul(dot3(v10, v11, v12, u00, u01, u02), d10);
    const V n11 = hn::Mul(dot3(v10, v11, v12, u10, u11, u12), d11);
    const V n20 = hn::Mul(dot3(v20, v21, v22, u00, u01, u02), d20);
    const V n21 = hn::Mul(dot3(v20, v21, v22, u10, u11, u12), d21);
    const V n22 = hn::Mul(dot3(v20, v21, v22, u20, u21, u22), d22);
    // V N V^T: w_k = sum_l N_kl v_l, then L_ij = sum_k v_k[i] w_k[j].
    const V w00 = dot3(n00, n10, n20, v00, v10, v20), w01 = dot3(n00, n10, n20, v01, v11, v21);
    const V w02 = dot3(n00, n10, n20, v02, v12, v22);
    // Row 1 of N is (n10, n11, n21), with N_12 read from its mirror n21.
    const V w10 = dot3(n10, n11, n21, v00, v10, v20), w11 = dot3(n10, n11, n21, v01, v11, v21);
    const V w12 = dot3(n10, n11, n21, v02, v12, v22);
    const V w20 = dot3(n20, n21, n22, v00, v10, v20), w21 = dot3(n20, n21, n22, v01, v11, v21);
    const V w22 = dot3(n20, n21, n22, v02, v12, v22);
    // L is symmetric as well, so just its lower triangle is stored, in the same order as value.
    hn::Store(dot3(v00, v10, v20, w00, w10, w20), d, c.derivative[0] + i);
    hn::Store(dot3(v01, v11, v21, w00, w10, w20), d, c.derivative[1] + i);
    hn::Store(dot3(v01, v11, v21, w01, w11, w21), d, c.derivative[2] + i);
    hn::Store(dot3(v02, v12, v22, w00, w10, w20), d, c.derivative[3] + i);
    hn::Store(dot3(v02, v12, v22, w01, w11, w21), d, c.derivative[4] + i);
    hn::Store(dot3(v02, v12, v22, w02, w12, w22), d, c.derivative[5] + i);
}

template <Function fn>
HWY_INLINE void evaluate_all(double p, Chunk& c, size_t n, bool derivative) {
    const hn::ScalableTag<double> d;
    // Steps by whole vectors with no masked tail: n = 5 with 4 lanes runs i = 0 and 4, covering
    // lanes 0 to 7. As chunk is a multiple of the lane count, this stays inside the arrays while n
    // <= chunk; n = 0 does nothing.
    for (size_t i = 0; i < n; i += hn::Lanes(d)) evaluate_group<fn>(d, p, c, i, derivative);
}

void evaluate(Function fn, double p, Chunk& c, size_t n, bool derivative) {
    // The function is chosen once per call, outside the loop over the lanes.
    switch (fn) {
        case Function::sqrt: return evaluate_all<Function::sqrt>(p, c, n, derivative);
        case Function::log: return evaluate_all<Function::log>(p, c, n, derivative);
        case Function::exp: return evaluate_all<Function::exp>(p, c, n, derivative);
        case Function::pow: return evaluate_all<Function::pow>(p, c, n, derivative);
    }
}

}  // namespace symeig::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace symeig::detail {

// Builds the table of the per-target versions of evaluate. HWY_ONCE keeps it, and the wrapper
// below, to a single pass of the repeated compilation.
HWY_EXPORT(evaluate);

void evaluate(Function fn, double p, Chunk& c, std::size_t n, bool derivative) {
    // Calls the version for the best compiled target that the running CPU supports.
    HWY_DYNAMIC_DISPATCH(evaluate)(fn, p, c, n, derivative);
}

}  // namespace symeig::detail
#endif
