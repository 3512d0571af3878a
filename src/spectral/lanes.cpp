// The chunk evaluation of lanes.hpp: a vector of matrices at a time, the same operations in every
// lane whatever the count, so that a matrix's results do not depend on its place in a batch.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "lanes.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include "divided_differences-inl.h"
#include "hwy/highway.h"
#include "lanes.hpp"

HWY_BEFORE_NAMESPACE();
namespace symeig::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;
using detail::Chunk;
using detail::Function;

// Vectors are passed and kept as separate values, never in arrays or structs (SVE's are sizeless).
template <Function fn, class D, class V = hn::Vec<D>>
HWY_INLINE V value(D d, V x, double p) {
    if constexpr (fn == Function::sqrt) return hn::Sqrt(x);
    if constexpr (fn == Function::log) return hn::Log(d, x);
    if constexpr (fn == Function::exp) return hn::Exp(d, x);
    if constexpr (fn == Function::pow) return pow_lanes(d, x, p);
}

// f[x, y] for x >= y (x == y allowed); qx, qy = x^(p-1), y^(p-1) for pow.
template <Function fn, class D, class V = hn::Vec<D>>
HWY_INLINE V difference(D d, V x, V y, V fx, V fy, V qx, V qy, double p) {
    if constexpr (fn == Function::sqrt) return sqrt_difference(d, fx, fy);
    if constexpr (fn == Function::log) return log_difference(d, x, y);
    if constexpr (fn == Function::exp) return exp_difference(d, x, y, fx);
    if constexpr (fn == Function::pow) return pow_difference(d, x, y, qx, qy, p);
}

template <Function fn, class D, class V = hn::Vec<D>>
HWY_INLINE V derivative_at(D d, V x, V fx, V qx, double p) {
    if constexpr (fn == Function::pow) return pow_derivative(d, qx, p);
    return difference<fn>(d, x, x, fx, fx, qx, qx, p);
}

template <Function fn, class D>
HWY_INLINE void evaluate_group(D d, double p, Chunk& c, size_t i, bool derivative) {
    using V = hn::Vec<D>;
    const V x0 = hn::Load(d, c.lambda[0] + i), x1 = hn::Load(d, c.lambda[1] + i), x2 = hn::Load(d, c.lambda[2] + i);
    const V f0 = value<fn>(d, x0, p), f1 = value<fn>(d, x1, p), f2 = value<fn>(d, x2, p);
    hn::Store(f0, d, c.f[0] + i);
    hn::Store(f1, d, c.f[1] + i);
    hn::Store(f2, d, c.f[2] + i);
    if (!derivative) return;
    V q0 = f0, q1 = f1, q2 = f2;
    if constexpr (fn == Function::pow) q0 = pow_over(d, x0, f0, p), q1 = pow_over(d, x1, f1, p), q2 = pow_over(d, x2, f2, p);
    hn::Store(derivative_at<fn>(d, x0, f0, q0, p), d, c.difference[0][0] + i);
    hn::Store(derivative_at<fn>(d, x1, f1, q1, p), d, c.difference[1][1] + i);
    hn::Store(derivative_at<fn>(d, x2, f2, q2, p), d, c.difference[2][2] + i);
    hn::Store(difference<fn>(d, x1, x0, f1, f0, q1, q0, p), d, c.difference[1][0] + i);
    hn::Store(difference<fn>(d, x2, x0, f2, f0, q2, q0, p), d, c.difference[2][0] + i);
    hn::Store(difference<fn>(d, x2, x1, f2, f1, q2, q1, p), d, c.difference[2][1] + i);
}

template <Function fn>
HWY_INLINE void evaluate_all(double p, Chunk& c, size_t n, bool derivative) {
    const hn::ScalableTag<double> d;
    for (size_t i = 0; i < n; i += hn::Lanes(d)) evaluate_group<fn>(d, p, c, i, derivative);
}

void evaluate(Function fn, double p, Chunk& c, size_t n, bool derivative) {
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

HWY_EXPORT(evaluate);

void evaluate(Function fn, double p, Chunk& c, std::size_t n, bool derivative) {
    HWY_DYNAMIC_DISPATCH(evaluate)(fn, p, c, n, derivative);
}

}  // namespace symeig::detail
#endif
