// The order and sign conventions of an eigen-system, lane by lane (included once per SIMD target).
//
// Values ascending, by a three-comparator network that moves each vector with its value; equal
// values keep their order. Signs: the component of largest magnitude of vectors 0 and 1 is made
// positive (the first one on a tie), and vector 2 is flipped where needed so that the basis, which
// comes in right-handed, stays so. Flipping a sign or exchanging two columns is exact, so accuracy
// is unchanged.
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

// Exchanges lo and hi where lo's value is the larger; returns the sign bit where it did.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V compare_exchange(D d, Pair<V>& lo, Pair<V>& hi) {
    const auto swap = hn::Gt(lo.value, hi.value);
    const Pair<V> a = lo, b = hi;
    lo = {hn::IfThenElse(swap, b.value, a.value), hn::IfThenElse(swap, b.x, a.x),
          hn::IfThenElse(swap, b.y, a.y), hn::IfThenElse(swap, b.z, a.z)};
    hi = {hn::IfThenElse(swap, a.value, b.value), hn::IfThenElse(swap, a.x, b.x),
          hn::IfThenElse(swap, a.y, b.y), hn::IfThenElse(swap, a.z, b.z)};
    return hn::IfThenElseZero(swap, hn::SignBit(d));
}

// Negates the vector where its first component of largest magnitude is negative; returns the
// sign bit where it did.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V make_largest_positive(D d, Pair<V>& p) {
    const V ax = hn::Abs(p.x), ay = hn::Abs(p.y), az = hn::Abs(p.z);
    const V largest = hn::IfThenElse(hn::Ge(ax, hn::Max(ay, az)), p.x,
                                     hn::IfThenElse(hn::Ge(ay, az), p.y, p.z));
    const V sign = hn::And(largest, hn::SignBit(d));
    p.x = hn::Xor(p.x, sign);
    p.y = hn::Xor(p.y, sign);
    p.z = hn::Xor(p.z, sign);
    return sign;
}

// Sorts the three pairs of a right-handed basis by value and applies the sign rule. Every
// exchange of two vectors and every negation reverses the orientation, so vector 2 is negated
// where their count is odd, and the basis stays right-handed.
template <class D, class V = hn::Vec<D>>
HWY_INLINE void order_eigensystem(D d, Pair<V>& p0, Pair<V>& p1, Pair<V>& p2) {
    V parity = compare_exchange(d, p0, p1);
    parity = hn::Xor(parity, compare_exchange(d, p1, p2));
    parity = hn::Xor(parity, compare_exchange(d, p0, p1));
    parity = hn::Xor(parity, make_largest_positive(d, p0));
    parity = hn::Xor(parity, make_largest_positive(d, p1));
    p2.x = hn::Xor(p2.x, parity);
    p2.y = hn::Xor(p2.y, parity);
    p2.z = hn::Xor(p2.z, parity);
}

}  // namespace symeig::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // SYMEIG_EIGH_ORDER_INL_H_
