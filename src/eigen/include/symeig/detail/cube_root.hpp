// Real cube root and the principal complex cube root in polar form.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "symeig/solver.hpp"

namespace symeig {
namespace detail {

// The double 2^k for a k whose power is a normal number, built from its bits.
inline double power_of_two(int k) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(k + 1023) << 52);
}

// frexp for a positive finite x: x = m * 2^e with 0.5 <= m < 1, read off the bits. A subnormal is
// first scaled by 2^54, exactly.
inline double split_exponent(double x, int& e) {
    std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
    int scale = 0;
    if ((bits >> 52) == 0) {
        bits = std::bit_cast<std::uint64_t>(x * 0x1p54);
        scale = 54;
    }
    e = static_cast<int>(bits >> 52) - 1022 - scale;
    constexpr std::uint64_t fraction = (std::uint64_t{1} << 52) - 1;
    return std::bit_cast<double>((bits & fraction) | (std::uint64_t{1022} << 52));
}

}  // namespace detail

// Method: x = m * 2^e (the frexp split), m scaled by 2^-d so that e + d is a multiple of three and
// y = m / 2^d lies in [1/8, 1); a quadratic fit of y^(1/3) on that interval times 2^k, k = (e+d)/3,
// is the first guess, and exactly four Newton steps r <- (x/3) / r^2 + (2/3) r finish. The split
// and the scalings by 2^-d and 2^k are exact, so they are done on the bits and by multiplication:
// the same values that frexp, a division by 2^d and ldexp give.
// Special cases: +-0, NaN and infinities are returned as they are; a negative argument gives the
// negated root of its magnitude, so the result is the real cube root for every argument.
inline double cube_root(double x) {
    if (x == 0.0 || !std::isfinite(x)) {
        return x;
    }
    if (x < 0.0) {
        return -cube_root(-x);
    }
    int e = 0;
    const double m = detail::split_exponent(x, e);
    // k = ceil(e / 3), and d = 3k - e is the one value in {0, 1, 2} that makes e + d divisible by
    // three; e + 1202 is positive for every double, so the division truncates as a floor would.
    const int k = (e + 1202) / 3 - 400;
    const int d = 3 * k - e;
    const double y = m * detail::power_of_two(-d);
    double r = ((1.072302 * y - y * (y * 0.46946116)) + 0.3812513) * detail::power_of_two(k);
    // A multiplication by the double nearest 1/3, not a division by 3.
    const double h = x * 0.3333333333333333;
    for (int step = 0; step < 4; ++step) {
        r = h / (r * r) + r * 0.6666666666666666;
    }
    return r;
}

// modulus = cube_root(sqrt(im*im + re*re)), angle = atan2(im, re) / 3 with atan2's signed-zero
// rules: the angle is exactly 0 for a real part of +0.0 or more with imaginary part +0.0, and
// pi/3 for a negative (or -0.0) real part with imaginary part +0.0.
inline PolarRoot* polar_cube_root(PolarRoot* dest, const double* z) {
    const double re = z[0];
    const double im = z[1];
    dest->modulus = cube_root(std::sqrt(im * im + re * re));
    dest->angle = std::atan2(im, re) / 3.0;
    return dest;
}

}  // namespace symeig
