// The order and sign conventions of an eigen-system, lane by lane (included once per SIMD target).
//
// Values ascending, by a three-comparator network that moves each vector with its value; equal
// values keep their order. Signs: the component of largest magnitude of vectors 0 and 1 is made
// positive (the first one on a tie), and vector 2 is flipped where needed so that the basis is
// right-handed. Flipping a sign or exchanging two columns is exact, so accuracy is unchanged.
#if defined(SYMEIG_EIGH_ORDER_INL_H_) == defined(HWY_TARGET_TOGGLE)
#ifdef SYMEIG_EIGH_ORDER_INL_H_
#undef SYMEIG_EIGH_ORDER_INL_H_
#else
#define SYMEIG_EIGH_ORDER_INL_H_
#endif

#include "hwy/highway.h"

HWY_BEFORE_NAMESPACE();
namespace symeig::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// One value with its unit vector (x, y, z), a lane per matrix.
template <class V>
struct Pair {
    V value, x, y, z;
};

template <class D, class V = hn::Vec<D>>
HWY_INLINE void compare_exchange(D, Pair<V>& lo, Pair<V>& hi) {
    const auto swap = hn::Gt(lo.value, hi.value);
    const Pair<V> a = lo, b = hi;
    lo = {hn::IfThenElse(swap, b.value, a.value), hn::IfThenElse(swap, b.x, a.x),
          hn::IfThenElse(swap, b.y, a.y), hn::IfThenElse(swap, b.z, a.z)};
    hi = {hn::IfThenElse(swap, a.value, b.value), hn::IfThenElse(swap, a.x, b.x),
          hn::IfThenElse(swap, a.y, b.y), hn::IfThenElse(swap, a.z, b.z)};
}

// Negates the vector where its first component of largest magnitude is negative.
template <class D, class V = hn::Vec<D>>
HWY_INLINE void make_largest_positive(D d, Pair<V>& p) {
    const V ax = hn::Abs(p.x), ay = hn::Abs(p.y), az = hn::Abs(p.z);
    const V largest = hn::IfThenElse(hn::Ge(ax, hn::Max(ay, az)), p.x,
                                     hn::IfThenElse(hn::Ge(ay, az), p.y, p.z));
    const V sign = hn::And(largest, hn::SignBit(d));
    p.x = hn::Xor(p.x, sign);
    p.y = hn::Xor(p.y, sign);
    p.z = hn::Xor(p.z, sign);
}

// Sorts the three pairs by value and applies the sign rule.
template <class D, class V = hn::Vec<D>>
HWY_INLINE void order_eigensystem(D d, Pair<V>& p0, Pair<V>& p1, Pair<V>& p2) {
    compare_exchange(d, p0, p1);
    compare_exchange(d, p1, p2);
    compare_exchange(d, p0, p1);
    make_largest_positive(d, p0);
    make_largest_positive(d, p1);
    // det[v0 v1 v2] = (v0 x v1) . v2; its sign bit flips v2.
    const V cx = hn::Sub(hn::Mul(p0.y, p1.z), hn::Mul(p0.z, p1.y));
    const V cy = hn::Sub(hn::Mul(p0.z, p1.x), hn::Mul(p0.x, p1.z));
    const V cz = hn::Sub(hn::Mul(p0.x, p1.y), hn::Mul(p0.y, p1.x));
    const V det = hn::MulAdd(cx, p2.x, hn::MulAdd(cy, p2.y, hn::Mul(cz, p2.z)));
    const V sign = hn::And(det, hn::SignBit(d));
    p2.x = hn::Xor(p2.x, sign);
    p2.y = hn::Xor(p2.y, sign);
    p2.z = hn::Xor(p2.z, sign);
}

}  // namespace symeig::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // SYMEIG_EIGH_ORDER_INL_H_
