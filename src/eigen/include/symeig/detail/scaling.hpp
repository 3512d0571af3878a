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

// 0 when the largest |entry| m lies inside the safe range, is zero, or is not finite (NaN and
// infinities take the unscaled path, which propagates them); otherwise the exponent s with
// m * 2^-s in [0.5, 1).
inline int scale_exponent(const RowList& rows) {
    double m = 0.0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            const double a = std::fabs(rows[i][j]);
            m = a > m ? a : m;
        }
    }
    if ((m >= safe_low && m <= safe_high) || m == 0.0 || !std::isfinite(m)) {
        return 0;
    }
    int s = 0;
    std::frexp(m, &s);
    return s;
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
