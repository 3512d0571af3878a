#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "support/same_bits.hpp"
#include "symeig/solver.hpp"

namespace symeig {
namespace {

using testing::same_bits;

// max_i |(B v)_i| / max_i |v_i| in long double, with B = a - lambda I.
long double relative_residual(const Matrix3& a, double lambda, const Vector3& v) {
    long double r = 0, n = 0;
    for (int i = 0; i < 3; ++i) {
        long double s = -static_cast<long double>(lambda) * v[i];
        for (int j = 0; j < 3; ++j) s += static_cast<long double>(a[i][j]) * v[j];
        r = std::max(r, std::fabs(s));
        n = std::max(n, std::fabs(static_cast<long double>(v[i])));
    }
    return r / n;
}

Matrix3 times(Matrix3 a, double s) {
    for (auto& row : a)
        for (double& x : row) x *= s;
    return a;
}

// The rule of the minor table, stated with cross products: the first pair of rows, in the order
// (0, 1), (0, 2), (1, 2), whose cross product c is not zero, and c over its first non-zero
// component in the order z, y, x. False when every cross product is zero.
bool first_minor_vector(const Matrix3& b, Vector3& v) {
    const int pairs[3][2] = {{0, 1}, {0, 2}, {1, 2}};
    for (const auto& p : pairs) {
        const auto& r = b[p[0]];
        const auto& s = b[p[1]];
        const double c[3] = {r[1] * s[2] - r[2] * s[1], r[2] * s[0] - r[0] * s[2], r[0] * s[1] - r[1] * s[0]};
        for (int m = 2; m >= 0; --m) {
            if (c[m] != 0) {
                v = {c[0] / c[m], c[1] / c[m], c[2] / c[m]};
                return true;
            }
        }
    }
    return false;
}

// The null vector of a singular matrix, as the vector stage gets it: solve_eigenvector, or where
// every minor is zero degenerate_eigenvector.
bool null_vector(const Matrix3& a, double lambda, Vector3& v) {
    const RowList rows = make_row_list(a);
    const bool solved = solve_eigenvector(rows, lambda, v);
    if (!solved) degenerate_eigenvector(rows, lambda, v);
    return solved;
}

// Every singular 3x3 matrix B with entries in {-1, 0, 1}, symmetric or not, reaches every case of
// the minor table and both fallbacks: B v = 0 to the rounding of Cramer's divisions, for B itself
// at lambda = 0 and for B + I at lambda = 1. Every minor is an exact integer, so the first
// non-zero one is never noise and its vector is the one kept (first_minor_vector, up to the sign
// of a zero). Scaled by 2^-1070 (subnormal) and by 2^1000, the public functions give the same unit
// vector to the bit: the scaling is exact.
TEST(SingularMinors, EverySingularMatrixOfOnesAndZeros) {
    int singular = 0, rank_one_or_zero = 0;
    for (int code = 0; code < 19683; ++code) {
        Matrix3 b;
        int digits = code;
        for (auto& row : b) {
            for (double& x : row) {
                x = digits % 3 - 1;
                digits /= 3;
            }
        }
        const double det = b[0][0] * (b[1][1] * b[2][2] - b[1][2] * b[2][1]) -
                           b[0][1] * (b[1][0] * b[2][2] - b[1][2] * b[2][0]) +
                           b[0][2] * (b[1][0] * b[2][1] - b[1][1] * b[2][0]);
        if (det != 0) continue;
        ++singular;
        Matrix3 shifted = b;
        for (int i = 0; i < 3; ++i) shifted[i][i] += 1;
        Vector3 v, w;
        const bool solved = null_vector(b, 0.0, v);
        rank_one_or_zero += !solved;
        Vector3 first{};
        EXPECT_EQ(first_minor_vector(b, first), solved) << code;
        if (solved) {
            EXPECT_TRUE(v[0] == first[0] && v[1] == first[1] && v[2] == first[2])
                << "matrix " << code << std::hexfloat << ": v = (" << v[0] << ", " << v[1] << ", "
                << v[2] << "), the first minor gives (" << first[0] << ", " << first[1] << ", "
                << first[2] << ")";
        }
        EXPECT_EQ(null_vector(shifted, 1.0, w), solved) << code;
        EXPECT_TRUE(same_bits(v, w)) << code;
        EXPECT_LE(relative_residual(b, 0.0, v), solved ? 2 * DBL_EPSILON : 0.0L)
            << "matrix " << code << std::hexfloat << ": v = (" << v[0] << ", " << v[1] << ", "
            << v[2] << ")";
        normalize_vector(v);
        for (const double scale : {0x1p-1070, 0x1p1000}) {
            Vector3 u;
            EXPECT_EQ(null_vector(times(b, scale), 0.0, u), solved) << code;
            normalize_vector(u);
            EXPECT_TRUE(same_bits(u, v)) << "matrix " << code << " scaled by " << scale;
            EXPECT_EQ(null_vector(times(shifted, scale), scale, u), solved) << code;
            normalize_vector(u);
            EXPECT_TRUE(same_bits(u, v)) << "matrix " << code << " + I scaled by " << scale;
        }
    }
    EXPECT_EQ(singular, 7875);
    EXPECT_EQ(rank_one_or_zero, 339);
}

}  // namespace
}  // namespace symeig
