// The four matrix functions at the eigenvalues, lane by lane (included once per SIMD target):
// value f(x) and first divided difference f[x, y] = (f(x) - f(y)) / (x - y) for x >= y, with
// f[x, x] = f'(x). Every difference is accurate to a few ulps for every such pair, equal or far
// apart: none divides by x - y where it may be zero, and none subtracts two nearly equal values
// of f. Lanes hold arguments inside the function's domain (the caller checks it).
//
// Highway's Log and Expm1 are within 4 ulps, Log1p within 2, Exp within 1 (math-inl.h); the
// powers are std::pow, one lane at a time, because p ln x in double would lose |p ln x| ulps.
#ifndef SYMEIG_DIVIDED_DIFFERENCES_WIDE_H_
#define SYMEIG_DIVIDED_DIFFERENCES_WIDE_H_
#include <cmath>

namespace symeig::detail {

// exp[x, y] for x >= y in long double, for eigenvalues past the lanes' range: the formula of
// exp_difference below, with ex = e^x.
inline long double exp_difference_wide(long double x, long double y, long double ex) {
    const long double t = x - y;
    return t == 0 ? ex : ex * (-std::expm1(-t) / t);
}

}  // namespace symeig::detail
#endif

#if defined(SYMEIG_DIVIDED_DIFFERENCES_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef SYMEIG_DIVIDED_DIFFERENCES_INL_H_
#undef SYMEIG_DIVIDED_DIFFERENCES_INL_H_
#else
#define SYMEIG_DIVIDED_DIFFERENCES_INL_H_
#endif

#include <cfloat>
#include <cmath>

#include "hwy/contrib/math/math-inl.h"
#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace symeig::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// ln x - ln y, with slope = log[x, y], for x >= y > 0. log1p of the relative gap r = (x - y) / y
// is accurate however small r is, and well conditioned for r >= 0 (r / ((1 + r) log1p r) <= 1),
// so rounding r costs an ulp. Where r overflows, the logarithms differ by more than 709 and their
// difference has no cancellation.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V log_gap(D d, V x, V y, V& slope) {
    const V gap = hn::Sub(x, y);
    const V r = hn::Div(gap, y);
    const auto same = hn::Eq(gap, hn::Zero(d));
    const auto huge = hn::Gt(r, hn::Set(d, DBL_MAX));
    V delta = hn::Log1p(d, r);
    if (!hn::AllFalse(d, huge)) delta = hn::IfThenElse(huge, hn::Sub(hn::Log(d, x), hn::Log(d, y)), delta);
    slope = hn::Div(hn::IfThenElse(same, hn::Set(d, 1.0), delta), hn::IfThenElse(same, y, gap));
    return delta;
}

// (1 - e^-t) / t for t >= 0, the divided difference of exp over e^x: expm1 keeps the relative
// accuracy as t -> 0, the condition number t e^-t / (1 - e^-t) is at most 1, and 1 - e^-t <= 1
// cannot overflow (t = inf gives 0).
template <class D, class V = hn::Vec<D>>
HWY_INLINE V exp_decay(D d, V t) {
    const auto zero = hn::Eq(t, hn::Zero(d));
    const V one = hn::Set(d, 1.0);
    return hn::Div(hn::IfThenElse(zero, one, hn::Neg(hn::Expm1(d, hn::Neg(t)))), hn::IfThenElse(zero, one, t));
}

// (sqrt x - sqrt y) / (x - y) = 1 / (sqrt x + sqrt y): a sum of two non-negative numbers.
// At x = y = 0 it is inf: the square root has no derivative there.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V sqrt_difference(D d, V fx, V fy) {
    return hn::Div(hn::Set(d, 1.0), hn::Add(fx, fy));
}

template <class D, class V = hn::Vec<D>>
HWY_INLINE V log_difference(D d, V x, V y) {
    V slope;
    log_gap(d, x, y, slope);
    return slope;
}

// e^x (1 - e^-(x - y)) / (x - y): the larger exponential outside, the bounded ratio inside.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V exp_difference(D d, V x, V y, V fx) {
    return hn::Mul(fx, exp_decay(d, hn::Sub(x, y)));
}

// x^e for every lane, by std::pow.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V pow_lanes(D d, V x, double e) {
    HWY_ALIGN double lane[HWY_MAX_BYTES / sizeof(double)];
    hn::Store(x, d, lane);
    for (size_t i = 0; i < hn::Lanes(d); ++i) lane[i] = std::pow(lane[i], e);
    return hn::Load(d, lane);
}

// x^(p-1) from fx = x^p as fx / x, or by std::pow where fx is not a normal number, so that
// neither an underflow nor an overflow of x^p spoils it.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V pow_over(D d, V x, V fx, double p) {
    const V q = hn::Div(fx, x);
    const auto normal = hn::And(hn::Ge(fx, hn::Set(d, DBL_MIN)), hn::Le(fx, hn::Set(d, DBL_MAX)));
    if (hn::AllTrue(d, normal)) return q;
    return hn::IfThenElse(normal, q, pow_lanes(d, x, p - 1));
}

// The derivative p x^(p-1), with qx = x^(p-1) from pow_over.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V pow_derivative(D d, V qx, double p) {
    return hn::Mul(hn::Set(d, p), qx);
}

// (x^p - y^p) / (x - y) through exp[p ln x, p ln y]: with t = |p| (ln x - ln y) from log1p (never
// from the difference of two rounded p ln x) and c the eigenvalue of the larger power (x for
// p > 0, y for p < 0),
//   f[x, y] = p c^(p-1) (c log[x, y]) (1 - e^-t) / t,
// where c log[x, y] = (ln x - ln y) c / (x - y) lies in (0, 1 + ln(x/y)] and is 1 at x = y: no
// factor overflows unless the result does, subnormal eigenvalues included. qc = c^(p-1) from
// pow_over. At y = 0 (p > 0): x^(p-1), and f'(0) = p 0^(p-1) at x = 0 too.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V pow_difference(D d, V x, V y, V qx, V qy, double p) {
    const V one = hn::Set(d, 1.0);
    const auto at_zero = hn::Eq(y, hn::Zero(d));
    V slope;
    const V delta = log_gap(d, x, hn::IfThenElse(at_zero, one, y), slope);
    const V gap = hn::Sub(x, y);
    const auto same = hn::Eq(gap, hn::Zero(d));
    const V c = p > 0 ? x : y;
    const V scaled_slope = hn::IfThenElse(same, one, hn::Mul(delta, hn::Div(c, hn::IfThenElse(same, one, gap))));
    const V decay = exp_decay(d, hn::Mul(hn::Set(d, std::fabs(p)), delta));
    const V general = hn::Mul(hn::Mul(hn::Mul(hn::Set(d, p), p > 0 ? qx : qy), scaled_slope), decay);
    if (hn::AllFalse(d, at_zero)) return general;
    const V from_zero = hn::IfThenElse(hn::Eq(x, hn::Zero(d)), pow_derivative(d, qx, p), qx);
    return hn::IfThenElse(at_zero, from_zero, general);
}

}  // namespace symeig::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif
