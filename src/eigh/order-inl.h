// The order and sign conventions of an eigen-system, lane by lane (included once per SIMD target).
//
// Values ascending, by a three-comparator network that moves each vector with its value; equal
// values keep their order. Signs: the component of largest magnitude of vectors 0 and 1 is made
// positive (the first one on a tie), and vector 2 is flipped where needed so that the basis, which
// comes in right-handed, stays so. Flipping a sign or exchanging two columns is exact, so accuracy
// is unchanged. A value with its vector is four separate vectors (value, x, y, z): SVE vectors are
// sizeless and cannot be members of a struct.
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

// Exchanges where swap holds: (a, b) <- (b, a).
template <class M, class V>
HWY_INLINE void exchange_where(M swap, V& a, V& b) {
    const V a0 = a;
    a = hn::IfThenElse(swap, b, a0);
    b = hn::IfThenElse(swap, a0, b);
}

// Exchanges the pair (lv; lx, ly, lz) with (hv; hx, hy, hz) where lv > hv; returns the sign bit
// where it did.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V compare_exchange(D d, V& lv, V& lx, V& ly, V& lz, V& hv, V& hx, V& hy, V& hz) {
    const auto swap = hn::Gt(lv, hv);
    exchange_where(swap, lv, hv);
    exchange_where(swap, lx, hx);
    exchange_where(swap, ly, hy);
    exchange_where(swap, lz, hz);
    return hn::IfThenElseZero(swap, hn::SignBit(d));
}

// Negates (x, y, z) where its first component of largest magnitude is negative; returns the sign
// bit where it did.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V make_largest_positive(D d, V& x, V& y, V& z) {
    const V ax = hn::Abs(x), ay = hn::Abs(y), az = hn::Abs(z);
    const V largest = hn::IfThenElse(hn::Ge(ax, hn::Max(ay, az)), x, hn::IfThenElse(hn::Ge(ay, az), y, z));
    const V sign = hn::And(largest, hn::SignBit(d));
    x = hn::Xor(x, sign);
    y = hn::Xor(y, sign);
    z = hn::Xor(z, sign);
    return sign;
}

// Sorts the three pairs of a right-handed basis by value and applies the sign rule. Every
// exchange of two vectors and every negation reverses the orientation, so vector 2 is negated
// where their count is odd, and the basis stays right-handed.
template <class D, class V = hn::Vec<D>>
HWY_INLINE void order_eigensystem(D d, V& l0, V& x0, V& y0, V& z0, V& l1, V& x1, V& y1, V& z1, V& l2, V& x2,
                                  V& y2, V& z2) {
    V parity = compare_exchange(d, l0, x0, y0, z0, l1, x1, y1, z1);
    parity = hn::Xor(parity, compare_exchange(d, l1, x1, y1, z1, l2, x2, y2, z2));
    parity = hn::Xor(parity, compare_exchange(d, l0, x0, y0, z0, l1, x1, y1, z1));
    parity = hn::Xor(parity, make_largest_positive(d, x0, y0, z0));
    parity = hn::Xor(parity, make_largest_positive(d, x1, y1, z1));
    x2 = hn::Xor(x2, parity);
    y2 = hn::Xor(y2, parity);
    z2 = hn::Xor(z2, parity);
}

}  // namespace symeig::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#endif  // SYMEIG_EIGH_ORDER_INL_H_
