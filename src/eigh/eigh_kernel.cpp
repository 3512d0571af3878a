// The eigen-solver kernel: one lane per matrix, compiled once for every SIMD target.
//
// Method, lane by lane, for the lower triangle of A:
//  1. A non-finite entry marks the lane, which is written as NaN.
//  2. Scale by a power of two so that the largest entry lies in [1, 2) (exact, or it drops only
//     parts below 2^-1074 of the largest entry).
//  3. B = A - q I with q the rounded mean of the diagonal (exact where the diagonal entries are
//     within a factor of two of q). For the cubic, C = (B - t I) / p with t the mean of what
//     rounding left on B's diagonal and p^2 = tr((B - t I)^2) / 6, so tr C = 0 and tr C^2 = 6
//     to rounding.
//  4. The eigenvalues of C are x_k = 2 cos((acos(r) + 2 pi k) / 3), r = det(C) / 2. The most
//     isolated one is the root of x^3 - 3x = 2|r| in [sqrt 3, 2], with the sign of r: its
//     distance to the other two is at least sqrt 3. A cubic fit (1.3e-4) and one Halley step
//     give it to about 1e-12, which is all the next steps need.
//  5. Its eigenvector v0 is the largest of the three cross products of rows of C - x I; u1 is a
//     unit vector orthogonal to v0 and u2 = v0 x u1 (both normalised, then given one Newton
//     step, so that an axis comes out exactly).
//  6. M = U^T B U with U = [v0 u1 u2] is block diagonal up to the error of v0. One Jacobi sweep
//     finishes it: an exact rotation of the (u1, u2) block, which holds the close or repeated
//     pair, then first-order rotations (v0, u1) and (v0, u2), which remove the error of v0.
//     The vectors are the rotated basis, orthonormal by construction and right-handed.
//  7. Each eigenvalue is the Rayleigh quotient of its vector, from the exact B (its diagonal's
//     rounding errors kept apart), summed with q in one rounding; sorted, then scaled back. A
//     lane whose B is negligible (c I, zero) gives the diagonal of A and the unit axes.
//
// Accuracy (eps of the type, ||A|| = max |lambda|), measured against a quad-precision reference
// over every class of the tests and the accuracy report: eigenvalues and residuals within 2.7 eps
// ||A||, |vi . vj| within 1.8 eps, | |v| - 1 | within 0.8 eps. Diagonal matrices, c I and zero
// are exact. No branch: every lane runs the same operations, whatever its matrix.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "eigh_kernel.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include "hwy/highway.h"
#include "order-inl.h"
#include "symeig/eigh.hpp"

HWY_BEFORE_NAMESPACE();
namespace symeig::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

// Powers of two of the scaling step. Double: entries below 2^-900 are first multiplied by 2^200
// and entries above 2^900 by 2^-200, so that 2^-e for the exponent e of the largest entry is a
// normal number. Float likewise with 2^-100, 2^50. A traceless part B with p below kNegligible
// (the largest entry of A being at least 1) is treated as zero: its eigenvalues are far below
// eps ||A||, and p^3 would lose precision to underflow.
template <class T>
struct ScaleLimits;
template <>
struct ScaleLimits<double> {
    static constexpr int kMantissa = 52, kBias = 1023;
    static constexpr double kSmall = 0x1p-900, kLarge = 0x1p900, kUp = 0x1p200, kDown = 0x1p-200;
    static constexpr double kNegligible = 0x1p-300;
};
template <>
struct ScaleLimits<float> {
    static constexpr int kMantissa = 23, kBias = 127;
    static constexpr float kSmall = 0x1p-100f, kLarge = 0x1p100f, kUp = 0x1p50f, kDown = 0x1p-50f;
    static constexpr float kNegligible = 0x1p-40f;
};

// 2^e for an exponent field of biased value f, as a vector of the floating type.
template <class D, class VU>
HWY_INLINE hn::Vec<D> power_from_field(D d, VU field) {
    using T = hn::TFromD<D>;
    return hn::BitCast(d, hn::ShiftLeft<ScaleLimits<T>::kMantissa>(field));
}

// The Jacobi rotation that annihilates apq in [[app, apq], [apq, aqq]]: t = tan(theta) with
// |theta| <= pi/4, t = 2 apq sgn(d) / (|d| + sqrt(d^2 + 4 apq^2)), d = aqq - app, and t = 0
// where apq = d = 0; c = 1 / sqrt(1 + t^2), s = t c. The rotated diagonal is app - t apq and
// aqq + t apq. Only the ratio t meets the entries, so a block of any scale, subnormal squares
// included, gives an exactly orthogonal rotation.
template <class D, class V = hn::Vec<D>>
HWY_INLINE void jacobi_rotation(D d, V app, V aqq, V apq, V& c, V& s, V& t) {
    const V one = hn::Set(d, 1);
    const V delta = hn::Sub(aqq, app);
    const V two_apq = hn::Add(apq, apq);
    const V den = hn::Add(hn::Abs(delta), hn::Sqrt(hn::MulAdd(delta, delta, hn::Mul(two_apq, two_apq))));
    const V num = hn::Xor(two_apq, hn::And(delta, hn::SignBit(d)));
    t = hn::IfThenZeroElse(hn::Eq(den, hn::Zero(d)), hn::Div(num, den));
    c = hn::Div(one, hn::Sqrt(hn::MulAdd(t, t, one)));
    s = hn::Mul(t, c);
}

// (x, y) <- (c x - s y, s x + c y): the rotation of two basis vectors or matrix entries.
template <class V>
HWY_INLINE void rotate(V c, V s, V& x, V& y) {
    const V x0 = x;
    x = hn::NegMulAdd(s, y, hn::Mul(c, x0));
    y = hn::MulAdd(s, x0, hn::Mul(c, y));
}

template <class V>
struct Vec3 {
    V x, y, z;
};

template <class V>
HWY_INLINE V dot(const Vec3<V>& a, const Vec3<V>& b) {
    return hn::MulAdd(a.x, b.x, hn::MulAdd(a.y, b.y, hn::Mul(a.z, b.z)));
}

template <class V>
HWY_INLINE Vec3<V> cross(const Vec3<V>& a, const Vec3<V>& b) {
    return {hn::MulSub(a.y, b.z, hn::Mul(a.z, b.y)), hn::MulSub(a.z, b.x, hn::Mul(a.x, b.z)),
            hn::MulSub(a.x, b.y, hn::Mul(a.y, b.x))};
}

template <class V>
HWY_INLINE Vec3<V> select(hn::Mask<hn::DFromV<V>> m, const Vec3<V>& a, const Vec3<V>& b) {
    return {hn::IfThenElse(m, a.x, b.x), hn::IfThenElse(m, a.y, b.y), hn::IfThenElse(m, a.z, b.z)};
}

template <class V>
HWY_INLINE Vec3<V> scaled(const Vec3<V>& a, V k) {
    return {hn::Mul(a.x, k), hn::Mul(a.y, k), hn::Mul(a.z, k)};
}

// The lower triangle of a symmetric matrix.
template <class V>
struct Sym3 {
    V a00, a10, a11, a20, a21, a22;
};

template <class V>
HWY_INLINE Vec3<V> times(const Sym3<V>& m, const Vec3<V>& v) {
    return {hn::MulAdd(m.a00, v.x, hn::MulAdd(m.a10, v.y, hn::Mul(m.a20, v.z))),
            hn::MulAdd(m.a10, v.x, hn::MulAdd(m.a11, v.y, hn::Mul(m.a21, v.z))),
            hn::MulAdd(m.a20, v.x, hn::MulAdd(m.a21, v.y, hn::Mul(m.a22, v.z)))};
}

// v (1 + defect / 2) for defect = 1 - |v|^2 (exact for |v| near 1): one Newton step for 1 / |v|,
// which puts v on the unit sphere to O(eps^2) and turns an axis scaled by a reciprocal's rounding
// into the axis itself.
template <class V>
HWY_INLINE Vec3<V> unit_newton(const Vec3<V>& v, V defect) {
    const V stretch = hn::Mul(defect, hn::Set(hn::DFromV<V>(), 0.5));
    return {hn::MulAdd(v.x, stretch, v.x), hn::MulAdd(v.y, stretch, v.y), hn::MulAdd(v.z, stretch, v.z)};
}

template <class V>
HWY_INLINE Vec3<V> unit_newton(const Vec3<V>& v) {
    return unit_newton(v, hn::Sub(hn::Set(hn::DFromV<V>(), 1), dot(v, v)));
}

// The eigenvalue of the scaled A for a computed vector v of B = A - q I, where B's diagonal is
// held as rounded entries plus their rounding errors lo: the Rayleigh quotient
// q + (v^T B v + v^T diag(lo) v) / |v|^2, summed with one rounding (two-sum on q + v^T B v),
// dividing by |v|^2 as a multiplication by 1 + (1 - |v|^2), exact to O(eps^2). v is then put on
// the unit sphere by unit_newton.
template <class V>
HWY_INLINE V rayleigh_value(const Sym3<V>& b, const V (&lo)[3], V q, Vec3<V>& v) {
    const V defect = hn::Sub(hn::Set(hn::DFromV<V>(), 1), dot(v, v));
    const V bv = dot(v, times(b, v));
    const V diagonal = hn::MulAdd(lo[0], hn::Mul(v.x, v.x), hn::MulAdd(lo[1], hn::Mul(v.y, v.y), hn::Mul(lo[2], hn::Mul(v.z, v.z))));
    const V small = hn::MulAdd(bv, defect, diagonal);
    const V sum = hn::Add(q, bv);
    const V q_part = hn::Sub(sum, bv);
    const V sum_error = hn::Add(hn::Sub(q, q_part), hn::Sub(bv, hn::Sub(sum, q_part)));
    v = unit_newton(v, defect);
    return hn::Add(sum, hn::Add(sum_error, small));
}

// Solves Lanes(d) matrices: in holds the six lower entries a00 a10 a11 a20 a21 a22, each as
// Lanes(d) consecutive values. out receives matrix by matrix the three values (without kVectors),
// or the twelve numbers of an Eigensystem (values, then vectors) as three blocks, block g holding
// numbers 4g to 4g + 3 of every matrix in turn. Not inlined: one copy per lane
// count keeps the build fast (sanitizer builds above all) and costs one call per group.
template <bool kVectors, class D>
HWY_NOINLINE void solve_group(D d, const hn::TFromD<D>* HWY_RESTRICT in, hn::TFromD<D>* HWY_RESTRICT out) {
    using T = hn::TFromD<D>;
    using V = hn::Vec<D>;
    using L = ScaleLimits<T>;
    const hn::RebindToUnsigned<D> du;
    const size_t n = hn::Lanes(d);
    Sym3<V> a = {hn::Load(d, in), hn::Load(d, in + n), hn::Load(d, in + 2 * n),
                 hn::Load(d, in + 3 * n), hn::Load(d, in + 4 * n), hn::Load(d, in + 5 * n)};

    // 1. Non-finite lanes: x - x is zero for every finite x and NaN otherwise. Such a lane runs
    // on (its intermediate values are meaningless but harmless) and is written as NaN.
    const V any = hn::Add(hn::Add(hn::Add(hn::Sub(a.a00, a.a00), hn::Sub(a.a10, a.a10)), hn::Add(hn::Sub(a.a11, a.a11), hn::Sub(a.a20, a.a20))),
                          hn::Add(hn::Sub(a.a21, a.a21), hn::Sub(a.a22, a.a22)));
    const auto finite = hn::Eq(any, hn::Zero(d));

    // 2. Scaling by 2^-e, e the exponent of the largest entry.
    V largest = hn::Max(hn::Max(hn::Max(hn::Abs(a.a00), hn::Abs(a.a10)), hn::Max(hn::Abs(a.a11), hn::Abs(a.a20))),
                        hn::Max(hn::Abs(a.a21), hn::Abs(a.a22)));
    const V pre = hn::IfThenElse(hn::Lt(largest, hn::Set(d, L::kSmall)), hn::Set(d, L::kUp),
                                 hn::IfThenElse(hn::Gt(largest, hn::Set(d, L::kLarge)), hn::Set(d, L::kDown),
                                                hn::Set(d, 1)));
    largest = hn::Mul(largest, pre);
    // The exponent field of the largest entry (0 for a zero matrix: then up = 2^1023, down = 0,
    // and every product with the zero entries is zero).
    const auto field = hn::ShiftRight<L::kMantissa>(hn::BitCast(du, largest));
    const V up = power_from_field(d, hn::Sub(hn::Set(du, 2 * L::kBias), field));  // 2^-e
    const V down = hn::Div(power_from_field(d, field), pre);                        // 2^e / pre
    // Two steps: pre * up can exceed the largest double for subnormal input.
    for (V* x : {&a.a00, &a.a10, &a.a11, &a.a20, &a.a21, &a.a22}) *x = hn::Mul(hn::Mul(*x, pre), up);

    // 3. The traceless part, normalised.
    const V third = hn::Set(d, T(1) / T(3));
    const V q = hn::Mul(hn::Add(hn::Add(a.a00, a.a11), a.a22), third);
    // B = A - q I exactly, as its rounded entries plus the rounding errors lo of its diagonal
    // (Knuth's two-sum).
    Sym3<V> b = a;
    V lo[3];
    {
        const V nq = hn::Neg(q);
        V* const diagonal[3] = {&b.a00, &b.a11, &b.a22};
        const V* const source[3] = {&a.a00, &a.a11, &a.a22};
        for (int i = 0; i < 3; ++i) {
            const V s = hn::Add(*source[i], nq);
            const V s_a = hn::Sub(s, nq);
            lo[i] = hn::Add(hn::Sub(*source[i], s_a), hn::Sub(nq, hn::Sub(s, s_a)));
            *diagonal[i] = s;
        }
    }
    // The cubic wants a traceless matrix: C = (B - t I) / p, t the mean of what rounding left.
    const V t = hn::Mul(hn::Add(hn::Add(b.a00, b.a11), b.a22), third);
    Sym3<V> c = b;
    c.a00 = hn::Sub(b.a00, t);
    c.a11 = hn::Sub(b.a11, t);
    c.a22 = hn::Sub(b.a22, t);
    const V off = hn::MulAdd(c.a10, c.a10, hn::MulAdd(c.a20, c.a20, hn::Mul(c.a21, c.a21)));
    const V diag = hn::MulAdd(c.a00, c.a00, hn::MulAdd(c.a11, c.a11, hn::Mul(c.a22, c.a22)));
    const V p2 = hn::Mul(hn::MulAdd(off, hn::Set(d, 2), diag), hn::Set(d, T(1) / T(6)));
    const V p = hn::Sqrt(p2);
    const auto triple = hn::Lt(p, hn::Set(d, L::kNegligible));

    // 4. The isolated eigenvalue of C: r = det(B - t I) / (2 p^3), computed beside 1 / p.
    const V minor0 = hn::MulSub(c.a11, c.a22, hn::Mul(c.a21, c.a21));
    const V minor1 = hn::MulSub(c.a10, c.a22, hn::Mul(c.a21, c.a20));
    const V minor2 = hn::MulSub(c.a10, c.a21, hn::Mul(c.a11, c.a20));
    const V det = hn::MulAdd(c.a00, minor0, hn::MulSub(c.a20, minor2, hn::Mul(c.a10, minor1)));
    const V r = hn::Div(hn::Mul(det, hn::Set(d, T(0.5))), hn::Mul(p2, p));
    const V inv_p = hn::Div(hn::Set(d, 1), hn::IfThenElse(triple, hn::Set(d, 1), p));
    for (V* x : {&c.a00, &c.a10, &c.a11, &c.a20, &c.a21, &c.a22}) *x = hn::Mul(*x, inv_p);
    const V tau = hn::Min(hn::Add(hn::Abs(r), hn::Abs(r)), hn::Set(d, 2));
    V x = hn::MulAdd(hn::MulAdd(hn::MulAdd(hn::Set(d, T(0x1.332ee0397d06fp-9)), tau, hn::Set(d, T(-0x1.4cd858470046bp-6))),
                                tau, hn::Set(d, T(0x1.525c17fc5f5afp-3))),
                     tau, hn::Set(d, T(0x1.bb707a884a060p+0)));
    {
        // Halley: x -= 2 f f' / (2 f'^2 - f f''), f = x^3 - 3x - tau.
        const V x2 = hn::Mul(x, x);
        const V f = hn::Sub(hn::Mul(x, hn::Sub(x2, hn::Set(d, 3))), tau);
        const V f1 = hn::Mul(hn::Set(d, 3), hn::Sub(x2, hn::Set(d, 1)));
        const V f2 = hn::Mul(hn::Set(d, 6), x);
        const V num = hn::Mul(hn::Add(f, f), f1);
        const V den = hn::NegMulAdd(f, f2, hn::Mul(hn::Add(f1, f1), f1));
        x = hn::Sub(x, hn::Div(num, den));
    }
    const V mu = hn::Or(x, hn::And(r, hn::SignBit(d)));

    // 5. Its eigenvector, and a basis around it.
    const Vec3<V> row0 = {hn::Sub(c.a00, mu), c.a10, c.a20};
    const Vec3<V> row1 = {c.a10, hn::Sub(c.a11, mu), c.a21};
    const Vec3<V> row2 = {c.a20, c.a21, hn::Sub(c.a22, mu)};
    Vec3<V> w = cross(row0, row1);
    V w2 = dot(w, w);
    for (const Vec3<V>& candidate : {cross(row0, row2), cross(row1, row2)}) {
        const V n2 = dot(candidate, candidate);
        const auto better = hn::Gt(n2, w2);
        w = select(better, candidate, w);
        w2 = hn::IfThenElse(better, n2, w2);
    }
    // u1 = (-y, x, 0) or (0, -z, y) over its length, whichever drops the smaller of |x|, |z|; it is
    // formed from w, so that its square root runs beside v0's.
    const auto use_xy = hn::Gt(hn::Abs(w.x), hn::Abs(w.z));
    Vec3<V> u1 = {hn::IfThenElseZero(use_xy, hn::Neg(w.y)), hn::IfThenElse(use_xy, w.x, hn::Neg(w.z)),
                  hn::IfThenZeroElse(use_xy, w.y)};
    Vec3<V> v0 = unit_newton(scaled(w, hn::Div(hn::Set(d, 1), hn::Sqrt(w2))));
    u1 = unit_newton(scaled(u1, hn::Div(hn::Set(d, 1), hn::Sqrt(dot(u1, u1)))));
    Vec3<V> u2 = cross(v0, u1);

    // 6. One Jacobi sweep on M = U^T B U.
    const Vec3<V> bv0 = times(b, v0), bu1 = times(b, u1), bu2 = times(b, u2);
    V m00 = dot(v0, bv0), m01 = dot(u1, bv0), m02 = dot(u2, bv0);
    V m11 = dot(u1, bu1), m12 = dot(u2, bu1), m22 = dot(u2, bu2);
    V cs, sn, tn;
    jacobi_rotation(d, m11, m22, m12, cs, sn, tn);  // the pair
    m11 = hn::NegMulAdd(tn, m12, m11);
    m22 = hn::MulAdd(tn, m12, m22);
    rotate(cs, sn, m01, m02);
    rotate(cs, sn, u1.x, u2.x);
    rotate(cs, sn, u1.y, u2.y);
    rotate(cs, sn, u1.z, u2.z);
    // v0 against u1, then against u2: the couplings are below 1e-11 of the gap (the error of v0),
    // so t = m0k / (mkk - m00) and c = 1 are the rotation to O(t^2), far below eps.
    const V t1 = hn::Div(m01, hn::Sub(m11, m00));
    const V t2 = hn::Div(m02, hn::Sub(m22, m00));  // m00 moves by t1 m01 = O(t^2) in between
    const Vec3<V> v0_1 = {hn::NegMulAdd(t1, u1.x, v0.x), hn::NegMulAdd(t1, u1.y, v0.y), hn::NegMulAdd(t1, u1.z, v0.z)};
    u1 = {hn::MulAdd(t1, v0.x, u1.x), hn::MulAdd(t1, v0.y, u1.y), hn::MulAdd(t1, v0.z, u1.z)};
    v0 = {hn::NegMulAdd(t2, u2.x, v0_1.x), hn::NegMulAdd(t2, u2.y, v0_1.y), hn::NegMulAdd(t2, u2.z, v0_1.z)};
    u2 = {hn::MulAdd(t2, v0_1.x, u2.x), hn::MulAdd(t2, v0_1.y, u2.y), hn::MulAdd(t2, v0_1.z, u2.z)};

    // 7. A negligible B (c I, zero) takes the unit axes. The eigenvalues are the Rayleigh
    // quotients of the vectors, scaled back; non-finite lanes give NaN.
    const V zero = hn::Zero(d), one = hn::Set(d, 1);
    v0 = {hn::IfThenElse(triple, one, v0.x), hn::IfThenElse(triple, zero, v0.y), hn::IfThenElse(triple, zero, v0.z)};
    u1 = {hn::IfThenElse(triple, zero, u1.x), hn::IfThenElse(triple, one, u1.y), hn::IfThenElse(triple, zero, u1.z)};
    u2 = {hn::IfThenElse(triple, zero, u2.x), hn::IfThenElse(triple, zero, u2.y), hn::IfThenElse(triple, one, u2.z)};
    const V nan = hn::Set(d, std::numeric_limits<T>::quiet_NaN());
    // Sorted while still scaled: scaling back is monotonic but may round distinct subnormal
    // values to one, and the order of the vectors must follow the exact values.
    const V l0 = rayleigh_value(b, lo, q, v0), l1 = rayleigh_value(b, lo, q, u1), l2 = rayleigh_value(b, lo, q, u2);
    auto unscaled = [&](V value) { return hn::IfThenElse(finite, hn::Mul(value, down), nan); };
    Pair<V> e0 = {l0, v0.x, v0.y, v0.z};
    Pair<V> e1 = {l1, u1.x, u1.y, u1.z};
    Pair<V> e2 = {l2, u2.x, u2.y, u2.z};
    if constexpr (kVectors) {
        order_eigensystem(d, e0, e1, e2);
        // The layout of an Eigensystem, in three interleaved blocks of four per matrix.
        const V parts[12] = {unscaled(e0.value), unscaled(e1.value), unscaled(e2.value),
                             hn::IfThenElse(finite, e0.x, nan), hn::IfThenElse(finite, e0.y, nan),
                             hn::IfThenElse(finite, e0.z, nan), hn::IfThenElse(finite, e1.x, nan),
                             hn::IfThenElse(finite, e1.y, nan), hn::IfThenElse(finite, e1.z, nan),
                             hn::IfThenElse(finite, e2.x, nan), hn::IfThenElse(finite, e2.y, nan),
                             hn::IfThenElse(finite, e2.z, nan)};
        for (size_t g = 0; g < 3; ++g) {
            hn::StoreInterleaved4(parts[4 * g], parts[4 * g + 1], parts[4 * g + 2], parts[4 * g + 3], d, out + 4 * n * g);
        }
    } else {
        // The same three values in the same order, without the vectors.
        const V lo01 = hn::Min(e0.value, e1.value), hi01 = hn::Max(e0.value, e1.value);
        hn::StoreInterleaved3(unscaled(hn::Min(lo01, e2.value)), unscaled(hn::Max(lo01, hn::Min(hi01, e2.value))),
                              unscaled(hn::Max(hi01, e2.value)), d, out);
    }
}

// Solves count <= Lanes(d) matrices through aligned buffers, the lanes past count padded with
// zero matrices.
template <bool kVectors, class D, class Out>
HWY_INLINE void solve_some(D d, const std::array<std::array<hn::TFromD<D>, 3>, 3>* HWY_RESTRICT a,
                           Out* HWY_RESTRICT out, size_t count) {
    using T = hn::TFromD<D>;
    const size_t n = hn::Lanes(d);
    constexpr size_t kMax = HWY_MAX_BYTES / sizeof(T);
    HWY_ALIGN T in[6 * kMax];
    HWY_ALIGN T res[12 * kMax];
    for (size_t j = 0; j < n; ++j) {
        if (j < count) {
            const auto& m = a[j];
            in[j] = m[0][0];
            in[n + j] = m[1][0];
            in[2 * n + j] = m[1][1];
            in[3 * n + j] = m[2][0];
            in[4 * n + j] = m[2][1];
            in[5 * n + j] = m[2][2];
        } else {
            for (size_t k = 0; k < 6; ++k) in[k * n + j] = 0;
        }
    }
    solve_group<kVectors>(d, in, res);
    // GCC cannot see that solve_group wrote every element read here.
#if HWY_COMPILER_GCC_ACTUAL
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    static_assert(sizeof(Out) == (kVectors ? 12 : 3) * sizeof(T) && std::is_trivially_copyable_v<Out>);
    for (size_t j = 0; j < count; ++j) {
        auto* o = reinterpret_cast<unsigned char*>(out + j);
        if constexpr (kVectors) {
            for (size_t g = 0; g < 3; ++g) std::memcpy(o + 4 * g * sizeof(T), res + 4 * n * g + 4 * j, 4 * sizeof(T));
        } else {
            std::memcpy(o, res + 3 * j, 3 * sizeof(T));
        }
    }
#if HWY_COMPILER_GCC_ACTUAL
#pragma GCC diagnostic pop
#endif
}

// Every lane computes the same IEEE operations whatever the vector width, so full groups take the
// widest vectors and a single matrix (the scalar call) takes a vector of one lane, bit for bit alike.
template <bool kVectors, class T, class Out>
HWY_INLINE void solve_batch(const std::array<std::array<T, 3>, 3>* HWY_RESTRICT a, Out* HWY_RESTRICT out, size_t count) {
    const hn::ScalableTag<T> d;
    const size_t n = hn::Lanes(d);
    size_t first = 0;
    for (; first + n <= count; first += n) solve_some<kVectors>(d, a + first, out + first, n);
    if (count - first == 1) {
        solve_some<kVectors>(hn::CappedTag<T, 1>(), a + first, out + first, 1);
    } else if (first < count) {
        solve_some<kVectors>(d, a + first, out + first, count - first);
    }
}

void eigh_f64(const Matrix3* a, Eigensystem* out, size_t n) { solve_batch<true>(a, out, n); }
void eigh_f32(const Matrix3f* a, Eigensystemf* out, size_t n) { solve_batch<true>(a, out, n); }
void eigvalsh_f64(const Matrix3* a, std::array<double, 3>* out, size_t n) { solve_batch<false>(a, out, n); }
void eigvalsh_f32(const Matrix3f* a, std::array<float, 3>* out, size_t n) { solve_batch<false>(a, out, n); }
const char* target_name() { return hwy::TargetName(HWY_TARGET); }

}  // namespace symeig::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
#include "dispatch.hpp"

namespace symeig::detail {

HWY_EXPORT(eigh_f64);
HWY_EXPORT(eigh_f32);
HWY_EXPORT(eigvalsh_f64);
HWY_EXPORT(eigvalsh_f32);
HWY_EXPORT(target_name);

void solve(const Matrix3* a, Eigensystem* out, size_t n) { HWY_DYNAMIC_DISPATCH(eigh_f64)(a, out, n); }
void solve(const Matrix3f* a, Eigensystemf* out, size_t n) { HWY_DYNAMIC_DISPATCH(eigh_f32)(a, out, n); }
void solve(const Matrix3* a, std::array<double, 3>* out, size_t n) { HWY_DYNAMIC_DISPATCH(eigvalsh_f64)(a, out, n); }
void solve(const Matrix3f* a, std::array<float, 3>* out, size_t n) { HWY_DYNAMIC_DISPATCH(eigvalsh_f32)(a, out, n); }
const char* target() { return HWY_DYNAMIC_DISPATCH(target_name)(); }

}  // namespace symeig::detail
#endif
