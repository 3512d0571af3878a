// The eigen-solver kernel: one lane per matrix, compiled once for every SIMD target.
//
// Method, lane by lane, for the lower triangle of A (steps 1-7 are the inline stages below):
//  1. A non-finite entry marks the lane, which is written as NaN.
//  2. Scale by a power of two so that the largest entry lies in [1, 2) ([2, 4) in the top binade,
//     [2^-52, 1) where every entry is subnormal): exact, or it drops only parts below 2^-1074 of
//     the largest entry.
//  3. B = A - q I with q the rounded mean of the diagonal, held exactly as rounded entries plus
//     their rounding errors lo; the deviator G = B - q_rest I, q_rest the mean of what rounding
//     left on B's diagonal, traceless to rounding; p^2 = tr(G^2) / 6, from the off-diagonal
//     entries and the differences of A's diagonal, and C = G / p, so tr C = 0 and tr C^2 = 6 to
//     rounding.
//  4. The eigenvalues of C are x_k = 2 cos((acos(h) + 2 pi k) / 3), h = det(C) / 2. The most
//     isolated one is the root of x^3 - 3x = 2|h| in [sqrt 3, 2], with the sign of h: its
//     distance to the other two is at least sqrt 3. A minimax polynomial of degree 8 in 2|h|.
//  5. Its eigenvector v0 has the direction w0 of the largest of the three cross products of rows
//     of C - mu I; w1 is a direction orthogonal to it. v0 and u1 are their normalised forms (each
//     given one Newton step, so that an axis comes out exactly), u2 = v0 x u1.
//  6. M = U^T G U with U = [v0 u1 u2] is block diagonal up to the error of v0. One Jacobi sweep
//     finishes it: an exact rotation of the (u1, u2) block, which holds the close or repeated
//     pair, then first-order rotations (v0, u1) and (v0, u2), which remove the error of v0.
//     M is formed from the unnormalised directions and their reciprocal lengths, so that the
//     normalisation runs beside it rather than before it. The vectors are the rotated basis,
//     orthonormal by construction and right-handed.
//  7. Each eigenvalue is the Rayleigh quotient of its vector, from the exact B (its diagonal's
//     rounding errors kept apart), summed with q in one rounding; sorted, then scaled back.
//
// Special cases: a lane whose deviator is negligible (p < 2^-300, float 2^-40: c I, zero) gives
// the diagonal of A and the unit axes, exactly. A lane with a NaN or infinite entry gives NaN
// everywhere. A value that scales back beyond the largest finite number F by less than 8 eps F
// (the kernel's error there) is returned as +-F; one farther out, whose exact eigenvalue is then
// beyond F, is +-inf, its vector still a finite unit vector.
//
// Ranges, for double on a live lane (neither negligible nor non-finite; float alike, with 2^-40 and
// its own exponents), after step 2: |a_ij| < 4 (< 2 below the top binade); |q| < 4, |b_ii| < 8,
// |lo_i| <= 2^-50; |g_ii| < 16, |a_ii - a_jj| < 8; 2^-600 <= p^2 <= 64, so 1 / p^2 <= 2^600 and p^3
// >= 2^-900 are normal, and parts of p^2 or det(G) that underflow lie below eps 2^-600 of them; |h|
// <= 1 up to rounding (tau clamped to [0, 2]); |c_ij| <= sqrt 6; mu in [sqrt 3, 2] to 4e-9; the
// chosen cross product w0 has |w0|^2 in [12, 81] (its column of adj(C - mu I) = (3 mu^2 - 3) v0
// v0^T) and |w1|^2 in [6, 81], so both square roots and reciprocals are of normal numbers near 1;
// w2 = w0 x w1 has |w2|^2 <= 6561, the products w_i^T G w_j are at most 2^14 p, and so are the
// entries of the pair's block as passed to its rotation; |m_ij| <= 2p, |m11 - m00| and |m22 - m00|
// at least 1.7 p; in the pair's rotation the scaled difference and coupling are at most 2 and the
// larger is at least 2^-51 (or both are zero, t = 0), so nothing overflows and |t| <= 1; the
// first-order tangents are below 4e-9; the scaled values lie in (-12, 12), and only their scaling
// back can overflow (handled above). On a negligible lane steps 4-6 may divide 0 by 0; on a
// non-finite lane anything goes: their results are replaced in step 7, and the masks that write NaN
// are a safety net (NaN propagates to every output in practice; the masks make it certain).
//
// Accuracy (eps of the type, ||A|| = max |lambda|): the contract of symeig/eigh.hpp, eigenvalues
// within 4 eps ||A||, residuals within 8 eps ||A||, |vi . vj| within 8 eps, and | |v| - 1 | within
// 1.25 eps (unit_newton), at every scale; measured worst ratios are in docs/accuracy.md. Diagonal
// matrices, c I and zero are exact. No branch: every lane runs the same operations, whatever its
// matrix.
#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "eigh_kernel.cpp"
#include "hwy/foreach_target.h"  // IWYU pragma: keep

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

// The scaling step multiplies by 2^-e, e the exponent of the largest entry clamped to the
// normal range less its top binade, so that both 2^-e and 2^e are normal: the largest entry then
// lies in [1, 2), in [2, 4) where e is the largest exponent, and in [2^-52, 1) (float 2^-23) for
// a matrix of subnormal entries, which the products with 2^1022 (float 2^126) hold exactly. A
// deviator G with p below kNegligible (the largest entry of A being at least 2^-52) is treated as
// zero: its eigenvalues are far below eps ||A||, and p^3 would lose precision to underflow.
// kClampSlack: a value that scales back beyond the largest finite number F by less than this part
// of F is within the kernel's error of F, and is returned as F.
template <class T>
struct ScaleLimits;
template <>
struct ScaleLimits<double> {
    static constexpr int kMantissa = 52, kBias = 1023;
    static constexpr double kNegligible = 0x1p-300;
    static constexpr double kClampSlack = 0x1p-49;  // 8 eps
};
template <>
struct ScaleLimits<float> {
    static constexpr int kMantissa = 23, kBias = 127;
    static constexpr float kNegligible = 0x1p-40f;
    static constexpr float kClampSlack = 0x1p-20f;  // 8 eps
};

// 2^e for an exponent field of biased value f, as a vector of the floating type.
template <class D, class VU>
HWY_INLINE hn::Vec<D> power_from_field(D d, VU field) {
    using T = hn::TFromD<D>;
    return hn::BitCast(d, hn::ShiftLeft<ScaleLimits<T>::kMantissa>(field));
}

// 2^-e for x >= 0 finite with exponent e (x in [2^e, 2^(e+1))): exact; 2^bias for zero and
// subnormal x, so that x 2^-e lies in [1, 2) for normal x and in [2^-(mantissa - 1), 2) else.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V inverse_power(D d, V x) {
    using T = hn::TFromD<D>;
    const hn::RebindToUnsigned<D> du;
    const auto field = hn::ShiftRight<ScaleLimits<T>::kMantissa>(hn::BitCast(du, x));
    return power_from_field(d, hn::Sub(hn::Set(du, 2 * ScaleLimits<T>::kBias), field));
}

// sum + error = a + b exactly, sum = a + b rounded (Knuth's branch-free two-sum).
template <class V>
HWY_INLINE void two_sum(V a, V b, V& sum, V& error) {
    sum = hn::Add(a, b);
    const V b_part = hn::Sub(sum, a);
    error = hn::Add(hn::Sub(a, hn::Sub(sum, b_part)), hn::Sub(b, b_part));
}

template <class V>
HWY_INLINE V dot(V ax, V ay, V az, V bx, V by, V bz) {
    return hn::MulAdd(ax, bx, hn::MulAdd(ay, by, hn::Mul(az, bz)));
}

template <class V>
HWY_INLINE void cross(V ax, V ay, V az, V bx, V by, V bz, V& x, V& y, V& z) {
    x = hn::MulSub(ay, bz, hn::Mul(az, by));
    y = hn::MulSub(az, bx, hn::Mul(ax, bz));
    z = hn::MulSub(ax, by, hn::Mul(ay, bx));
}

// (x, y, z) = S v for the symmetric S with lower triangle s00 s10 s11 s20 s21 s22.
template <class V>
HWY_INLINE void times(V s00, V s10, V s11, V s20, V s21, V s22, V vx, V vy, V vz, V& x, V& y, V& z) {
    x = hn::MulAdd(s00, vx, hn::MulAdd(s10, vy, hn::Mul(s20, vz)));
    y = hn::MulAdd(s10, vx, hn::MulAdd(s11, vy, hn::Mul(s21, vz)));
    z = hn::MulAdd(s20, vx, hn::MulAdd(s21, vy, hn::Mul(s22, vz)));
}

// v (1 + defect / 2) for defect = 1 - |v|^2 (the subtraction exact for |v| near 1): one Newton step
// for 1 / |v|, which turns an axis scaled by a reciprocal's rounding into the axis itself and
// leaves | |v| - 1 | at O(defect^2) plus rounding: the computed |v|^2 errs by at most
// u (z^2 + (y^2 + z^2) + 1) <= 3u (u = eps / 2), half of which reaches the length, and each
// component's last rounding adds at most u, so | |v| - 1 | <= 2.5u = 1.25 eps.
template <class V>
HWY_INLINE void unit_newton(V defect, V& x, V& y, V& z) {
    const V stretch = hn::Mul(defect, hn::Set(hn::DFromV<V>(), 0.5));
    x = hn::MulAdd(x, stretch, x);
    y = hn::MulAdd(y, stretch, y);
    z = hn::MulAdd(z, stretch, z);
}

// x <- x - t y, y <- y + t x (both from the old x, y): a rotation by atan(t) to first order.
template <class V>
HWY_INLINE void rotate_first_order(V t, V& x, V& y) {
    const V x0 = x;
    x = hn::NegMulAdd(t, y, x0);
    y = hn::MulAdd(t, x0, y);
}

// The Jacobi rotation that annihilates apq in [[app, apq], [apq, aqq]]: the tangent t = tan(phi),
// |phi| <= pi/4, t = 2 apq sgn(delta) / (|delta| + sqrt(delta^2 + 4 apq^2)) with delta = aqq - app,
// and t = 0 where apq = delta = 0; cosine = 1 / sqrt(1 + t^2). delta and 2 apq enter scaled by
// 2^-e, e the exponent of the larger: then the larger square lies in [1, 4) (at least 2^-102 for a
// subnormal block), nothing overflows, a square that underflows is below 2^-900 of the other (far
// below its rounding), and |t| <= 1, so the rotation is orthogonal to rounding at every scale. The
// rotated diagonal is app - t apq and aqq + t apq.
template <class D, class V = hn::Vec<D>>
HWY_INLINE void jacobi_rotation(D d, V app, V aqq, V apq, V& cosine, V& tangent) {
    const V one = hn::Set(d, 1);
    const V delta = hn::Sub(aqq, app);
    const V two_apq = hn::Add(apq, apq);
    const V scale = inverse_power(d, hn::Max(hn::Abs(delta), hn::Abs(two_apq)));
    const V delta_s = hn::Mul(delta, scale), two_apq_s = hn::Mul(two_apq, scale);
    const V root = hn::Sqrt(hn::MulAdd(delta_s, delta_s, hn::Mul(two_apq_s, two_apq_s)));
    const V den = hn::Add(hn::Abs(delta_s), root);
    const V num = hn::Xor(two_apq_s, hn::And(delta_s, hn::SignBit(d)));
    const auto none = hn::Eq(den, hn::Zero(d));
    tangent = hn::IfThenZeroElse(none, hn::Div(num, den));
    // 1 + t^2 = 2 root / den (den^2 + 4 apq^2 = 2 root den), so the cosine needs no reciprocal of
    // t's result: den / (2 root) lies in [1/2, 1].
    cosine = hn::IfThenElse(none, one, hn::Sqrt(hn::Div(den, hn::Add(root, root))));
}

// Step 1-2 of the method: the non-finite probe and the scaling. On return a holds A 2^-e, down
// is 2^e (the factor back), limit is (1 + kClampSlack) F 2^-e, and finite marks the lanes whose
// six entries are finite.
template <class D, class V = hn::Vec<D>>
HWY_INLINE void scale_entries(D d, V& a00, V& a10, V& a11, V& a20, V& a21, V& a22, V& down, V& limit,
                              hn::Mask<D>& finite) {
    using T = hn::TFromD<D>;
    using L = ScaleLimits<T>;
    const hn::RebindToUnsigned<D> du;
    // x - x is zero for every finite x and NaN otherwise. Such a lane runs on (its intermediate
    // values are meaningless but harmless) and is written as NaN.
    const V probe = hn::Add(hn::Add(hn::Add(hn::Sub(a00, a00), hn::Sub(a10, a10)), hn::Add(hn::Sub(a11, a11), hn::Sub(a20, a20))),
                            hn::Add(hn::Sub(a21, a21), hn::Sub(a22, a22)));
    finite = hn::Eq(probe, hn::Zero(d));
    const V largest = hn::Max(hn::Max(hn::Max(hn::Abs(a00), hn::Abs(a10)), hn::Max(hn::Abs(a11), hn::Abs(a20))),
                              hn::Max(hn::Abs(a21), hn::Abs(a22)));
    // The exponent field of the largest entry, held in [1, 2 bias - 1] (the smallest normal number
    // and the top of the binade below the largest, 2^(bias - 1) (2 - eps), by the clamp).
    constexpr T kTopClamp = std::numeric_limits<T>::max() / 2;
    const V held = hn::Min(hn::Max(largest, hn::Set(d, std::numeric_limits<T>::min())), hn::Set(d, kTopClamp));
    const auto field = hn::ShiftRight<L::kMantissa>(hn::BitCast(du, held));
    const V up = power_from_field(d, hn::Sub(hn::Set(du, 2 * L::kBias), field));  // 2^-e
    down = power_from_field(d, field);                                             // 2^e
    // (1 + kClampSlack) F 2^-e, from half of it, which is finite: infinite where 2^-e > 2, whose
    // matrices cannot overflow.
    constexpr T kHalfLimit = std::numeric_limits<T>::max() / 2 * (1 + L::kClampSlack);
    const V half_limit = hn::Mul(hn::Set(d, kHalfLimit), up);
    limit = hn::Add(half_limit, half_limit);
    a00 = hn::Mul(a00, up);
    a10 = hn::Mul(a10, up);
    a11 = hn::Mul(a11, up);
    a20 = hn::Mul(a20, up);
    a21 = hn::Mul(a21, up);
    a22 = hn::Mul(a22, up);
}

// Step 3: B = A - q I, q the rounded mean of the diagonal, exactly, as rounded entries b plus
// the rounding errors lo of its diagonal; the deviator G = B - q_rest I, q_rest the mean of what
// rounding left on B's diagonal, traceless to rounding; p2 = tr(G^2) / 6.
template <class D, class V = hn::Vec<D>>
HWY_INLINE void shift_diagonal(D d, V a00, V a10, V a11, V a20, V a21, V a22, V& q, V& b00, V& b11, V& b22,
                               V& lo0, V& lo1, V& lo2, V& g00, V& g11, V& g22, V& p2, hn::Mask<D>& negligible) {
    using T = hn::TFromD<D>;
    using L = ScaleLimits<T>;
    const V third = hn::Set(d, T(1) / T(3));
    q = hn::Mul(hn::Add(hn::Add(a00, a11), a22), third);
    const V nq = hn::Neg(q);
    two_sum(nq, a00, b00, lo0);
    two_sum(nq, a11, b11, lo1);
    two_sum(nq, a22, b22, lo2);
    const V q_rest = hn::Mul(hn::Add(hn::Add(b00, b11), b22), third);
    g00 = hn::Sub(b00, q_rest);
    g11 = hn::Sub(b11, q_rest);
    g22 = hn::Sub(b22, q_rest);
    // tr(G^2) = 2 (a10^2 + a20^2 + a21^2) + ((a00 - a11)^2 + (a11 - a22)^2 + (a22 - a00)^2) / 3 for
    // the exact deviator: from the differences of A's diagonal, which do not wait for q.
    const V d01 = hn::Sub(a00, a11), d12 = hn::Sub(a11, a22), d20 = hn::Sub(a22, a00);
    const V off = hn::MulAdd(a10, a10, hn::MulAdd(a20, a20, hn::Mul(a21, a21)));
    const V diag = hn::MulAdd(d01, d01, hn::MulAdd(d12, d12, hn::Mul(d20, d20)));
    p2 = hn::MulAdd(off, hn::Set(d, T(1) / T(3)), hn::Mul(diag, hn::Set(d, T(1) / T(18))));
    negligible = hn::Lt(p2, hn::Set(d, L::kNegligible * L::kNegligible));
}

// The isolated root x(tau), tau in [0, 2], the root of x^3 - 3x = tau in [sqrt 3, 2]
// (= 2 cos(acos(tau / 2) / 3)), by its minimax polynomial of degree 8, kRoot0 + kRoot1 tau + ...:
// |error| <= 2.8e-9 on [0, 2] with the coefficients as doubles (tools/fit_isolated_root.py fits
// and checks it), plus rounding. x is analytic on a disc about [0, 2] (its branch point, where
// 3x^2 - 3 = 0, is at tau = -2), so the degree buys accuracy fast; degree 8 by Estrin's scheme is
// a chain of four multiply-adds, where a cubic and one Newton step (3.7e-9) took a division and
// seven operations more. The sweep's first-order rotations err by the square of this error over
// the gap, below 0.02 eps of double.
constexpr double kRoot0 = 0x1.bb67ae9161b9fp+0;
constexpr double kRoot1 = 0x1.555534f6f1eb5p-3;
constexpr double kRoot2 = -0x1.8a14ae7ce3bedp-6;
constexpr double kRoot3 = 0x1.934323e606007p-8;
constexpr double kRoot4 = -0x1.f02ace8eab908p-10;
constexpr double kRoot5 = 0x1.35de833f49070p-11;
constexpr double kRoot6 = -0x1.48b315c1c67dcp-13;
constexpr double kRoot7 = 0x1.dc6c5f88c41f7p-16;
constexpr double kRoot8 = -0x1.4b474b0318772p-19;

// x(tau) by Estrin's scheme: pairs in tau, combined by tau^2, then tau^4, then tau^8.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V isolated_root_polynomial(D d, V tau) {
    using T = hn::TFromD<D>;
    const V tau2 = hn::Mul(tau, tau);
    const V tau4 = hn::Mul(tau2, tau2);
    const V p01 = hn::MulAdd(hn::Set(d, T(kRoot1)), tau, hn::Set(d, T(kRoot0)));
    const V p23 = hn::MulAdd(hn::Set(d, T(kRoot3)), tau, hn::Set(d, T(kRoot2)));
    const V p45 = hn::MulAdd(hn::Set(d, T(kRoot5)), tau, hn::Set(d, T(kRoot4)));
    const V p67 = hn::MulAdd(hn::Set(d, T(kRoot7)), tau, hn::Set(d, T(kRoot6)));
    const V p03 = hn::MulAdd(p23, tau2, p01);
    const V p47 = hn::MulAdd(p67, tau2, p45);
    const V p07 = hn::MulAdd(p47, tau4, p03);
    return hn::MulAdd(hn::Mul(hn::Set(d, T(kRoot8)), tau4), tau4, p07);
}

// Step 4: C = G / p (returned in c) and mu, its most isolated eigenvalue: the root of
// x^3 - 3x = 2|h| in [sqrt 3, 2] with the sign of h = det(C) / 2.
template <class D, class V = hn::Vec<D>>
HWY_INLINE void isolated_root(D d, V g00, V g10, V g11, V g20, V g21, V g22, V p2, hn::Mask<D> negligible, V& c00,
                              V& c10, V& c11, V& c20, V& c21, V& c22, V& mu) {
    using T = hn::TFromD<D>;
    const V one = hn::Set(d, 1);
    // 1 / p^2 beside the square root, so that 1 / p = p / p^2 and h = det p^-3 wait for one
    // square root and one multiplication, not a division after it.
    const V p = hn::Sqrt(p2);
    const V inv_p2 = hn::Div(one, hn::IfThenElse(negligible, one, p2));
    const V minor0 = hn::MulSub(g11, g22, hn::Mul(g21, g21));
    const V minor1 = hn::MulSub(g10, g22, hn::Mul(g21, g20));
    const V minor2 = hn::MulSub(g10, g21, hn::Mul(g11, g20));
    const V det = hn::MulAdd(g00, minor0, hn::MulSub(g20, minor2, hn::Mul(g10, minor1)));
    const V inv_p = hn::IfThenElse(negligible, one, hn::Mul(p, inv_p2));
    const V half_det = hn::Mul(hn::Mul(det, hn::Set(d, T(0.5))), hn::Mul(inv_p2, inv_p));
    c00 = hn::Mul(g00, inv_p);
    c10 = hn::Mul(g10, inv_p);
    c11 = hn::Mul(g11, inv_p);
    c20 = hn::Mul(g20, inv_p);
    c21 = hn::Mul(g21, inv_p);
    c22 = hn::Mul(g22, inv_p);
    const V tau = hn::Min(hn::Add(hn::Abs(half_det), hn::Abs(half_det)), hn::Set(d, 2));
    mu = hn::CopySignToAbs(isolated_root_polynomial(d, tau), half_det);
}

// Step 5: w0, the direction of the eigenvector v0 of mu, as the largest cross product of two rows
// of C - mu I, and w1, a direction orthogonal to it.
template <class V>
HWY_INLINE void isolated_directions(V c00, V c10, V c11, V c20, V c21, V c22, V mu, V& w0x, V& w0y, V& w0z,
                                    V& w1x, V& w1y, V& w1z) {
    const V r00 = hn::Sub(c00, mu), r11 = hn::Sub(c11, mu), r22 = hn::Sub(c22, mu);
    V kx, ky, kz;
    cross(r00, c10, c20, c10, r11, c21, w0x, w0y, w0z);
    V w2 = dot(w0x, w0y, w0z, w0x, w0y, w0z);
    cross(r00, c10, c20, c20, c21, r22, kx, ky, kz);
    V k2 = dot(kx, ky, kz, kx, ky, kz);
    auto better = hn::Gt(k2, w2);
    w0x = hn::IfThenElse(better, kx, w0x);
    w0y = hn::IfThenElse(better, ky, w0y);
    w0z = hn::IfThenElse(better, kz, w0z);
    w2 = hn::IfThenElse(better, k2, w2);
    cross(c10, r11, c21, c20, c21, r22, kx, ky, kz);
    k2 = dot(kx, ky, kz, kx, ky, kz);
    better = hn::Gt(k2, w2);
    w0x = hn::IfThenElse(better, kx, w0x);
    w0y = hn::IfThenElse(better, ky, w0y);
    w0z = hn::IfThenElse(better, kz, w0z);
    // w1 = (-y, x, 0) or (0, -z, y) of w0, whichever drops the smaller of |x|, |z|: exactly
    // orthogonal to w0, and |w1|^2 >= |w0|^2 / 2.
    const auto use_xy = hn::Gt(hn::Abs(w0x), hn::Abs(w0z));
    w1x = hn::IfThenElseZero(use_xy, hn::Neg(w0y));
    w1y = hn::IfThenElse(use_xy, w0x, hn::Neg(w0z));
    w1z = hn::IfThenZeroElse(use_xy, w0y);
}

// Step 6: one Jacobi sweep on M = U^T G U, U = [v0 u1 u2] = [w0 / |w0|, w1 / |w1|, u2 = v0 x u1],
// which is block diagonal up to the error of v0: an exact rotation of the (u1, u2) block, then
// first-order rotations (v0, u1) and (v0, u2). M is taken of the deviator G, not of B: B's
// diagonal may keep a remainder r I of one ulp of the mean, and U^T (r I) U = r I + O(eps r) would
// bury a spread far below r.
//
// The entries of M come from the unnormalised directions w0, w1 and w2 = w0 x w1 (|w2| = |w0| |w1|),
// each product of G scaled by its reciprocal lengths, so that they do not wait for the square roots
// and divisions of the normalisation, which run beside them; the pair's rotation is formed from
// its block scaled by |w0|^2 |w1|^2 (a rotation does not depend on the scale of its block). The
// rotation is applied as c (x - t y), c (y + t x), so that only the last multiplication waits
// for the cosine. Returned: the unit basis rotated by the pair's rotation, over the cosine c
// (u1 and u2 times 1 / c, v0 as it is); the diagonal m00, m11, m22 of the rotated M, and its
// couplings m01, m02 over c.
template <class D, class V = hn::Vec<D>>
HWY_INLINE void pair_rotation(D d, V g00, V g10, V g11, V g20, V g21, V g22, V w0x, V w0y, V w0z, V w1x, V w1y,
                              V w1z, V& v0x, V& v0y, V& v0z, V& u1x, V& u1y, V& u1z, V& u2x, V& u2y, V& u2z,
                              V& cosine, V& m00, V& m01, V& m02, V& m11, V& m22) {
    const V one = hn::Set(d, 1);
    V w2x, w2y, w2z, gx, gy, gz;
    cross(w0x, w0y, w0z, w1x, w1y, w1z, w2x, w2y, w2z);
    times(g00, g10, g11, g20, g21, g22, w0x, w0y, w0z, gx, gy, gz);
    const V raw00 = dot(w0x, w0y, w0z, gx, gy, gz);
    const V raw01 = dot(w1x, w1y, w1z, gx, gy, gz), raw02 = dot(w2x, w2y, w2z, gx, gy, gz);
    times(g00, g10, g11, g20, g21, g22, w1x, w1y, w1z, gx, gy, gz);
    const V raw11 = dot(w1x, w1y, w1z, gx, gy, gz), raw12 = dot(w2x, w2y, w2z, gx, gy, gz);
    times(g00, g10, g11, g20, g21, g22, w2x, w2y, w2z, gx, gy, gz);
    const V raw22 = dot(w2x, w2y, w2z, gx, gy, gz);
    // The unit basis: v0 and u1 normalised with a Newton step each, so that an axis comes out
    // exactly, and u2 = v0 x u1.
    const V square0 = dot(w0x, w0y, w0z, w0x, w0y, w0z), length0 = hn::Sqrt(square0);
    const V inv0 = hn::Div(one, length0);
    const V inv1 = hn::Div(one, hn::Sqrt(dot(w1x, w1y, w1z, w1x, w1y, w1z)));
    v0x = hn::Mul(w0x, inv0), v0y = hn::Mul(w0y, inv0), v0z = hn::Mul(w0z, inv0);
    unit_newton(hn::Sub(one, dot(v0x, v0y, v0z, v0x, v0y, v0z)), v0x, v0y, v0z);
    u1x = hn::Mul(w1x, inv1), u1y = hn::Mul(w1y, inv1), u1z = hn::Mul(w1z, inv1);
    unit_newton(hn::Sub(one, dot(u1x, u1y, u1z, u1x, u1y, u1z)), u1x, u1y, u1z);
    cross(v0x, v0y, v0z, u1x, u1y, u1z, u2x, u2y, u2z);
    // The pair: the block of M times |w0|^2 |w1|^2.
    V tangent;
    jacobi_rotation(d, hn::Mul(raw11, square0), raw22, hn::Mul(raw12, length0), cosine, tangent);
    // M itself, each entry over the lengths of its two directions.
    const V inv00 = hn::Mul(inv0, inv0), inv01 = hn::Mul(inv0, inv1), inv11 = hn::Mul(inv1, inv1);
    m00 = hn::Mul(raw00, inv00);
    m01 = hn::Mul(raw01, inv01);
    m02 = hn::Mul(raw02, hn::Mul(inv00, inv1));
    const V m12 = hn::Mul(raw12, hn::Mul(inv11, inv0));
    m11 = hn::Mul(raw11, inv11);
    m22 = hn::Mul(raw22, hn::Mul(inv00, inv11));
    // The pair's rotation: the diagonal exactly as app - t apq and aqq + t apq, the rest over c.
    m11 = hn::NegMulAdd(tangent, m12, m11);
    m22 = hn::MulAdd(tangent, m12, m22);
    rotate_first_order(tangent, m01, m02);
    rotate_first_order(tangent, u1x, u2x);
    rotate_first_order(tangent, u1y, u2y);
    rotate_first_order(tangent, u1z, u2z);
}

// Step 6, second part: the pair's cosine applied, then v0 rotated against u1 and against u2 to
// first order.
template <class V>
HWY_INLINE void first_order_rotations(V cosine, V m00, V m01, V m02, V m11, V m22, V& v0x, V& v0y, V& v0z, V& u1x,
                                      V& u1y, V& u1z, V& u2x, V& u2y, V& u2z) {
    u1x = hn::Mul(u1x, cosine), u1y = hn::Mul(u1y, cosine), u1z = hn::Mul(u1z, cosine);
    u2x = hn::Mul(u2x, cosine), u2y = hn::Mul(u2y, cosine), u2z = hn::Mul(u2z, cosine);
    // The couplings are below 4e-9 of the gap (the error of v0), so tan01 = m01 / (m11 - m00) is
    // the rotation to O(tan01^2), below 0.02 eps. |m11 - m00| and |m22 - m00| are at least
    // 1.7 p >= 2^-300 on every live lane. m00 moves by tan01 m01 = O(tan01^2) in between.
    const V tan01 = hn::Mul(cosine, hn::Div(m01, hn::Sub(m11, m00)));
    const V tan02 = hn::Mul(cosine, hn::Div(m02, hn::Sub(m22, m00)));
    rotate_first_order(tan01, v0x, u1x);
    rotate_first_order(tan01, v0y, u1y);
    rotate_first_order(tan01, v0z, u1z);
    rotate_first_order(tan02, v0x, u2x);
    rotate_first_order(tan02, v0y, u2y);
    rotate_first_order(tan02, v0z, u2z);
}

// The eigenvalue of the scaled A for a computed vector v of B = A - q I, where B's diagonal is
// held as rounded entries plus their rounding errors lo: the Rayleigh quotient
// q + (v^T B v + v^T diag(lo) v) / |v|^2, summed with one rounding (two-sum on q + v^T B v),
// dividing by |v|^2 as a multiplication by 1 + (1 - |v|^2), exact to O(eps^2). v is then put on
// the unit sphere by unit_newton.
template <class V>
HWY_INLINE V rayleigh_value(V b00, V b10, V b11, V b20, V b21, V b22, V lo0, V lo1, V lo2, V q, V& x, V& y, V& z) {
    const V defect = hn::Sub(hn::Set(hn::DFromV<V>(), 1), dot(x, y, z, x, y, z));
    V bx, by, bz;
    times(b00, b10, b11, b20, b21, b22, x, y, z, bx, by, bz);
    const V bv = dot(x, y, z, bx, by, bz);
    const V diagonal = hn::MulAdd(lo0, hn::Mul(x, x), hn::MulAdd(lo1, hn::Mul(y, y), hn::Mul(lo2, hn::Mul(z, z))));
    const V small = hn::MulAdd(bv, defect, diagonal);
    V sum, sum_error;
    two_sum(bv, q, sum, sum_error);
    unit_newton(defect, x, y, z);
    return hn::Add(sum, hn::Add(sum_error, small));
}

// value 2^e, where it would round beyond F but lies within kClampSlack of it: then F.
template <class D, class V = hn::Vec<D>>
HWY_INLINE V scale_back(D d, V value, V down, V limit) {
    using T = hn::TFromD<D>;
    const V top = hn::Set(d, std::numeric_limits<T>::max());
    const V back = hn::Mul(value, down);
    return hn::IfThenElse(hn::Le(hn::Abs(value), limit), hn::Min(hn::Max(back, hn::Neg(top)), top), back);
}

// Step 7: a negligible deviator (c I, zero) takes the unit axes; the values are the Rayleigh
// quotients of the vectors.
template <class D, class V = hn::Vec<D>>
HWY_INLINE void rayleigh_values(D d, V b00, V b10, V b11, V b20, V b21, V b22, V lo0, V lo1, V lo2, V q,
                                hn::Mask<D> negligible, V& l0, V& l1, V& l2, V& x0, V& y0, V& z0, V& x1, V& y1, V& z1,
                                V& x2, V& y2, V& z2) {
    const V zero = hn::Zero(d), one = hn::Set(d, 1);
    x0 = hn::IfThenElse(negligible, one, x0), y0 = hn::IfThenElse(negligible, zero, y0), z0 = hn::IfThenElse(negligible, zero, z0);
    x1 = hn::IfThenElse(negligible, zero, x1), y1 = hn::IfThenElse(negligible, one, y1), z1 = hn::IfThenElse(negligible, zero, z1);
    x2 = hn::IfThenElse(negligible, zero, x2), y2 = hn::IfThenElse(negligible, zero, y2), z2 = hn::IfThenElse(negligible, one, z2);
    // Sorted while still scaled: scaling back is monotonic but may round distinct subnormal
    // values to one, and the order of the vectors must follow the exact values.
    l0 = rayleigh_value(b00, b10, b11, b20, b21, b22, lo0, lo1, lo2, q, x0, y0, z0);
    l1 = rayleigh_value(b00, b10, b11, b20, b21, b22, lo0, lo1, lo2, q, x1, y1, z1);
    l2 = rayleigh_value(b00, b10, b11, b20, b21, b22, lo0, lo1, lo2, q, x2, y2, z2);
}

// Step 7, second part: sorted, scaled back, NaN where an entry is not finite.
template <bool kVectors, class D, class V = hn::Vec<D>>
HWY_INLINE void finish(D d, hn::Mask<D> finite, V down, V limit, V& l0, V& l1, V& l2, V& x0, V& y0, V& z0, V& x1,
                       V& y1, V& z1, V& x2, V& y2, V& z2) {
    using T = hn::TFromD<D>;
    if constexpr (kVectors) {
        order_eigensystem(d, l0, x0, y0, z0, l1, x1, y1, z1, l2, x2, y2, z2);
    } else {
        // The same three values in the same order, without the vectors.
        const V lo01 = hn::Min(l0, l1), hi01 = hn::Max(l0, l1);
        const V low = hn::Min(lo01, l2), mid = hn::Max(lo01, hn::Min(hi01, l2));
        l2 = hn::Max(hi01, l2);
        l0 = low;
        l1 = mid;
    }
    // A safety net: non-finite entries propagate NaN through every step above in practice, but
    // the masks make it certain.
    const V nan = hn::Set(d, std::numeric_limits<T>::quiet_NaN());
    l0 = hn::IfThenElse(finite, scale_back(d, l0, down, limit), nan);
    l1 = hn::IfThenElse(finite, scale_back(d, l1, down, limit), nan);
    l2 = hn::IfThenElse(finite, scale_back(d, l2, down, limit), nan);
    if constexpr (kVectors) {
        x0 = hn::IfThenElse(finite, x0, nan), y0 = hn::IfThenElse(finite, y0, nan), z0 = hn::IfThenElse(finite, z0, nan);
        x1 = hn::IfThenElse(finite, x1, nan), y1 = hn::IfThenElse(finite, y1, nan), z1 = hn::IfThenElse(finite, z1, nan);
        x2 = hn::IfThenElse(finite, x2, nan), y2 = hn::IfThenElse(finite, y2, nan), z2 = hn::IfThenElse(finite, z2, nan);
    }
}

// Loads a group from six arrays of Lanes(d) entries (a00 a10 a11 a20 a21 a22) at in.
template <class D, class V = hn::Vec<D>>
HWY_INLINE void load_group(D d, const hn::TFromD<D>* HWY_RESTRICT in, V& a00, V& a10, V& a11, V& a20, V& a21, V& a22) {
    const size_t n = hn::Lanes(d);
    a00 = hn::Load(d, in), a10 = hn::Load(d, in + n), a11 = hn::Load(d, in + 2 * n);
    a20 = hn::Load(d, in + 3 * n), a21 = hn::Load(d, in + 4 * n), a22 = hn::Load(d, in + 5 * n);
}

// Stores a group's results at out: matrix by matrix the three values (without kVectors), or the
// twelve numbers of an Eigensystem (values, then vectors) as three blocks, block k holding numbers
// 4k to 4k + 3 of every matrix in turn.
template <bool kVectors, class D, class V = hn::Vec<D>>
HWY_INLINE void store_group(D d, V l0, V l1, V l2, V x0, V y0, V z0, V x1, V y1, V z1, V x2, V y2, V z2,
                            hn::TFromD<D>* HWY_RESTRICT out) {
    const size_t n = hn::Lanes(d);
    if constexpr (kVectors) {
        hn::StoreInterleaved4(l0, l1, l2, x0, d, out);
        hn::StoreInterleaved4(y0, z0, x1, y1, d, out + 4 * n);
        hn::StoreInterleaved4(z1, x2, y2, z2, d, out + 8 * n);
    } else {
        hn::StoreInterleaved3(l0, l1, l2, d, out);
    }
}

// The whole method on one group of lanes: the lower triangle in a, the sorted values in l0 l1 l2
// and (with kVectors) their vectors (x0, y0, z0) ... under the sign rule.
template <bool kVectors, class D, class V = hn::Vec<D>>
HWY_INLINE void solve_lanes(D d, V a00, V a10, V a11, V a20, V a21, V a22, V& l0, V& l1, V& l2, V& x0, V& y0,
                            V& z0, V& x1, V& y1, V& z1, V& x2, V& y2, V& z2) {
    V down, limit, q, b00, b11, b22, lo0, lo1, lo2, g00, g11, g22, p2, c00, c10, c11, c20, c21, c22, mu;
    V w0x, w0y, w0z, w1x, w1y, w1z, cosine, m00, m01, m02, m11, m22;
    hn::Mask<D> finite, negligible;
    scale_entries(d, a00, a10, a11, a20, a21, a22, down, limit, finite);
    shift_diagonal(d, a00, a10, a11, a20, a21, a22, q, b00, b11, b22, lo0, lo1, lo2, g00, g11, g22, p2, negligible);
    isolated_root(d, g00, a10, g11, a20, a21, g22, p2, negligible, c00, c10, c11, c20, c21, c22, mu);
    isolated_directions(c00, c10, c11, c20, c21, c22, mu, w0x, w0y, w0z, w1x, w1y, w1z);
    pair_rotation(d, g00, a10, g11, a20, a21, g22, w0x, w0y, w0z, w1x, w1y, w1z, x0, y0, z0, x1, y1, z1, x2, y2, z2,
                  cosine, m00, m01, m02, m11, m22);
    first_order_rotations(cosine, m00, m01, m02, m11, m22, x0, y0, z0, x1, y1, z1, x2, y2, z2);
    rayleigh_values(d, b00, a10, b11, a20, a21, b22, lo0, lo1, lo2, q, negligible, l0, l1, l2, x0, y0, z0, x1, y1, z1,
                    x2, y2, z2);
    finish<kVectors>(d, finite, down, limit, l0, l1, l2, x0, y0, z0, x1, y1, z1, x2, y2, z2);
}

// One group (kGroups = 1) or two side by side (kGroups = 2): every stage of the method is applied
// to the first group, then to the second, so that the two dependency chains overlap in the
// processor's window (a group's chain is longer than the window). The second group's lanes run
// exactly the operations of the first, so the bits do not depend on the grouping. Not inlined:
// one copy per lane count keeps the build fast (sanitizer builds above all) and costs one call
// per group.
template <bool kVectors, size_t kGroups, class D>
HWY_NOINLINE void solve_groups(D d, const hn::TFromD<D>* HWY_RESTRICT in, hn::TFromD<D>* HWY_RESTRICT out) {
    using V = hn::Vec<D>;
    V a00, a10, a11, a20, a21, a22, l0, l1, l2, x0, y0, z0, x1, y1, z1, x2, y2, z2;
    load_group(d, in, a00, a10, a11, a20, a21, a22);
    if constexpr (kGroups == 1) {
        solve_lanes<kVectors>(d, a00, a10, a11, a20, a21, a22, l0, l1, l2, x0, y0, z0, x1, y1, z1, x2, y2, z2);
        store_group<kVectors>(d, l0, l1, l2, x0, y0, z0, x1, y1, z1, x2, y2, z2, out);
    } else {
        const size_t n = hn::Lanes(d);
        V e00, e10, e11, e20, e21, e22, l0_, l1_, l2_, x0_, y0_, z0_, x1_, y1_, z1_, x2_, y2_, z2_;  // the second group's
        load_group(d, in + 6 * n, e00, e10, e11, e20, e21, e22);
        V down, limit, q, b00, b11, b22, lo0, lo1, lo2, g00, g11, g22, p2, c00, c10, c11, c20, c21, c22, mu;
        V down_, limit_, q_, b00_, b11_, b22_, lo0_, lo1_, lo2_, g00_, g11_, g22_, p2_, c00_, c10_, c11_, c20_, c21_,
            c22_, mu_;
        V w0x, w0y, w0z, w1x, w1y, w1z, cosine, m00, m01, m02, m11, m22;
        V w0x_, w0y_, w0z_, w1x_, w1y_, w1z_, cosine_, m00_, m01_, m02_, m11_, m22_;
        hn::Mask<D> finite, negligible, finite_, negligible_;
        scale_entries(d, a00, a10, a11, a20, a21, a22, down, limit, finite);
        scale_entries(d, e00, e10, e11, e20, e21, e22, down_, limit_, finite_);
        shift_diagonal(d, a00, a10, a11, a20, a21, a22, q, b00, b11, b22, lo0, lo1, lo2, g00, g11, g22, p2, negligible);
        shift_diagonal(d, e00, e10, e11, e20, e21, e22, q_, b00_, b11_, b22_, lo0_, lo1_, lo2_, g00_, g11_, g22_, p2_,
                       negligible_);
        isolated_root(d, g00, a10, g11, a20, a21, g22, p2, negligible, c00, c10, c11, c20, c21, c22, mu);
        isolated_root(d, g00_, e10, g11_, e20, e21, g22_, p2_, negligible_, c00_, c10_, c11_, c20_, c21_, c22_, mu_);
        isolated_directions(c00, c10, c11, c20, c21, c22, mu, w0x, w0y, w0z, w1x, w1y, w1z);
        isolated_directions(c00_, c10_, c11_, c20_, c21_, c22_, mu_, w0x_, w0y_, w0z_, w1x_, w1y_, w1z_);
        pair_rotation(d, g00, a10, g11, a20, a21, g22, w0x, w0y, w0z, w1x, w1y, w1z, x0, y0, z0, x1, y1, z1, x2, y2,
                      z2, cosine, m00, m01, m02, m11, m22);
        pair_rotation(d, g00_, e10, g11_, e20, e21, g22_, w0x_, w0y_, w0z_, w1x_, w1y_, w1z_, x0_, y0_, z0_, x1_, y1_, z1_,
                      x2_, y2_, z2_, cosine_, m00_, m01_, m02_, m11_, m22_);
        first_order_rotations(cosine, m00, m01, m02, m11, m22, x0, y0, z0, x1, y1, z1, x2, y2, z2);
        first_order_rotations(cosine_, m00_, m01_, m02_, m11_, m22_, x0_, y0_, z0_, x1_, y1_, z1_, x2_, y2_, z2_);
        rayleigh_values(d, b00, a10, b11, a20, a21, b22, lo0, lo1, lo2, q, negligible, l0, l1, l2, x0, y0, z0, x1, y1,
                        z1, x2, y2, z2);
        rayleigh_values(d, b00_, e10, b11_, e20, e21, b22_, lo0_, lo1_, lo2_, q_, negligible_, l0_, l1_, l2_, x0_, y0_, z0_,
                        x1_, y1_, z1_, x2_, y2_, z2_);
        finish<kVectors>(d, finite, down, limit, l0, l1, l2, x0, y0, z0, x1, y1, z1, x2, y2, z2);
        finish<kVectors>(d, finite_, down_, limit_, l0_, l1_, l2_, x0_, y0_, z0_, x1_, y1_, z1_, x2_, y2_, z2_);
        store_group<kVectors>(d, l0, l1, l2, x0, y0, z0, x1, y1, z1, x2, y2, z2, out);
        store_group<kVectors>(d, l0_, l1_, l2_, x0_, y0_, z0_, x1_, y1_, z1_, x2_, y2_, z2_, out + (kVectors ? 12 : 3) * n);
    }
}

// count <= groups * Lanes(d) matrices through aligned buffers, the lanes past count padded with
// zero matrices.
template <bool kVectors, size_t kGroups, class D, class Out>
HWY_INLINE void solve_staged(D d, const std::array<std::array<hn::TFromD<D>, 3>, 3>* HWY_RESTRICT a,
                             Out* HWY_RESTRICT out, size_t count) {
    using T = hn::TFromD<D>;
    const size_t n = hn::Lanes(d);
    constexpr size_t kMax = HWY_MAX_BYTES / sizeof(T);
    constexpr size_t kOut = kVectors ? 12 : 3;
    HWY_ALIGN T in[kGroups * 6 * kMax];
    HWY_ALIGN T res[kGroups * kOut * kMax];
    for (size_t j = 0; j < kGroups * n; ++j) {
        const bool real = j < count;
        T* group = in + 6 * n * (j / n);
        const size_t i = j % n;
        group[i] = real ? a[j][0][0] : T(0);
        group[n + i] = real ? a[j][1][0] : T(0);
        group[2 * n + i] = real ? a[j][1][1] : T(0);
        group[3 * n + i] = real ? a[j][2][0] : T(0);
        group[4 * n + i] = real ? a[j][2][1] : T(0);
        group[5 * n + i] = real ? a[j][2][2] : T(0);
    }
    // GCC cannot see that the loop above wrote every element of in (on SVE the lane count is known
    // only at run time), nor that solve_groups wrote every element of res read below.
#if HWY_COMPILER_GCC_ACTUAL
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    solve_groups<kVectors, kGroups>(d, in, res);
    // The values-only results of the groups are the output as it stands. An Eigensystem is twelve
    // numbers in a row, and block k of a group holds numbers 4k to 4k + 3 of each matrix side by
    // side: in float a block's four numbers go as one 16-byte copy; in double the twelve single
    // copies measured faster than three 32-byte ones.
    static_assert(sizeof(Out) == kOut * sizeof(T) && std::is_trivially_copyable_v<Out>);
    if constexpr (!kVectors) {
        std::memcpy(static_cast<void*>(out), res, count * sizeof(Out));
    } else if constexpr (sizeof(T) == 4) {
        for (size_t j = 0; j < count; ++j) {
            const T* block = res + kOut * n * (j / n) + 4 * (j % n);
            unsigned char* to = reinterpret_cast<unsigned char*>(out + j);
            for (size_t k = 0; k < 3; ++k) std::memcpy(to + 4 * k * sizeof(T), block + 4 * n * k, 4 * sizeof(T));
        }
    } else {
        for (size_t j = 0; j < count; ++j) {
            const T* block = res + kOut * n * (j / n) + 4 * (j % n);
            for (size_t k = 0; k < 3; ++k) out[j].values[k] = block[k];
            for (size_t k = 3; k < 12; ++k) out[j].vectors[(k - 3) / 3][(k - 3) % 3] = block[4 * n * (k / 4) + k % 4];
        }
    }
#if HWY_COMPILER_GCC_ACTUAL
#pragma GCC diagnostic pop
#endif
}

// A single matrix on a vector of one lane, loaded from the matrix and stored to the result
// directly.
template <bool kVectors, class T, class Out>
HWY_NOINLINE void solve_one(const std::array<std::array<T, 3>, 3>& a, Out& out) {
    const hn::CappedTag<T, 1> d;
    using V = hn::Vec<decltype(d)>;
    V l0, l1, l2, x0, y0, z0, x1, y1, z1, x2, y2, z2;
    solve_lanes<kVectors>(d, hn::LoadU(d, &a[0][0]), hn::LoadU(d, &a[1][0]), hn::LoadU(d, &a[1][1]),
                          hn::LoadU(d, &a[2][0]), hn::LoadU(d, &a[2][1]), hn::LoadU(d, &a[2][2]), l0, l1, l2, x0,
                          y0, z0, x1, y1, z1, x2, y2, z2);
    if constexpr (kVectors) {
        hn::StoreU(l0, d, &out.values[0]), hn::StoreU(l1, d, &out.values[1]), hn::StoreU(l2, d, &out.values[2]);
        hn::StoreU(x0, d, &out.vectors[0][0]), hn::StoreU(y0, d, &out.vectors[0][1]), hn::StoreU(z0, d, &out.vectors[0][2]);
        hn::StoreU(x1, d, &out.vectors[1][0]), hn::StoreU(y1, d, &out.vectors[1][1]), hn::StoreU(z1, d, &out.vectors[1][2]);
        hn::StoreU(x2, d, &out.vectors[2][0]), hn::StoreU(y2, d, &out.vectors[2][1]), hn::StoreU(z2, d, &out.vectors[2][2]);
    } else {
        hn::StoreU(l0, d, &out[0]), hn::StoreU(l1, d, &out[1]), hn::StoreU(l2, d, &out[2]);
    }
}

// Every lane computes the same IEEE operations whatever the vector width, so full groups take the
// widest vectors and a single matrix (the scalar call) takes a vector of one lane, bit for bit alike.
template <bool kVectors, class T, class Out>
HWY_INLINE void solve_batch(const std::array<std::array<T, 3>, 3>* HWY_RESTRICT a, Out* HWY_RESTRICT out, size_t count) {
    const hn::ScalableTag<T> d;
    const size_t n = hn::Lanes(d);
    size_t first = 0;
    for (; first + 2 * n <= count; first += 2 * n) solve_staged<kVectors, 2>(d, a + first, out + first, 2 * n);
    if (count - first == 1) {
        solve_one<kVectors>(a[first], out[first]);
    } else if (count - first > n) {
        solve_staged<kVectors, 2>(d, a + first, out + first, count - first);
    } else if (first < count) {
        solve_staged<kVectors, 1>(d, a + first, out + first, count - first);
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
