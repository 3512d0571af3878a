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

// a > b ? a : b, a single instruction; a NaN never wins over a number.
constexpr double larger(double a, double b) { return a > b ? a : b; }

// The largest |a_ij| for i != j, and the largest |a_ii - shift|: the two halves of the scans that
// decide scaling (shift 0) and clustering, written out so that they compile to straight-line code.
inline double largest_off_diagonal(const RowList& rows) {
    const double* r0 = rows[0];
    const double* r1 = rows[1];
    const double* r2 = rows[2];
    return larger(larger(larger(std::fabs(r0[1]), std::fabs(r0[2])),
                         larger(std::fabs(r1[0]), std::fabs(r1[2]))),
                  larger(std::fabs(r2[0]), std::fabs(r2[1])));
}

inline double largest_diagonal(const RowList& rows, double shift) {
    return larger(larger(std::fabs(rows[0][0] - shift), std::fabs(rows[1][1] - shift)),
                  std::fabs(rows[2][2] - shift));
}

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

// The largest |a_ij|.
inline double largest_entry(const RowList& rows) {
    return larger(largest_off_diagonal(rows), largest_diagonal(rows, 0.0));
}

// The exponent s by which the matrix must be scaled down, or 0 when it needs no scaling.
inline int scale_exponent(const RowList& rows) {
    const double m = largest_entry(rows);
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
