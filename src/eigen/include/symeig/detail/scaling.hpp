// Exact power-of-two scaling of a matrix into the range where the closed form neither overflows
// nor underflows.
#pragma once

#include <cmath>

#include "symeig/solver.hpp"

namespace symeig::detail {

// The closed form's widest quantities, Q and |w|^2, are sums of products of six entries with
// coefficients below 2^20, so they overflow once the largest entry m passes (2^1024 / 2^20)^(1/6),
// about 2^167. At the other end every such product must stay a normal number for the rounding to
// stay relative: m^6 >= 2^-1022 / 2^-52 needs m >= 2^-161. Inside [2^-100, 2^100], with a margin of
// 2^60 at either end, a matrix is solved as it is; outside it, it is first scaled by a power of two,
// which is exact (entries that fall below the subnormal range were below roundoff of m anyway).
constexpr double safe_low = 0x1p-100;
constexpr double safe_high = 0x1p100;

// Whether a matrix whose largest |entry| is m must be scaled: m outside the safe range, but not
// zero and not NaN or infinite (those take the unscaled path, which propagates them).
inline bool needs_scaling(double m) {
    return (m < safe_low || m > safe_high) && m != 0.0 && std::isfinite(m);
}

// The exponent s with m * 2^-s in [0.5, 1).
inline int scale_exponent(double m) {
    int s = 0;
    std::frexp(m, &s);
    return s;
}

// The exponent s by which the matrix must be scaled down, or 0 when it needs no scaling.
inline int scale_exponent(const RowList& rows) {
    double m = 0.0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double a = std::fabs(rows[i][j]);
            m = a > m ? a : m;
        }
    }
    return needs_scaling(m) ? scale_exponent(m) : 0;
}

// out = A * 2^-s, entry by entry.
inline void scaled_matrix(const RowList& rows, int s, Matrix3& out) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            out[i][j] = std::ldexp(rows[i][j], -s);
        }
    }
}

}  // namespace symeig::detail
