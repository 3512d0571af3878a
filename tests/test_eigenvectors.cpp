#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "generator.hpp"
#include "support/reference.hpp"
#include "support/same_bits.hpp"
#include "symeig/solver.hpp"

namespace symeig {
namespace {

using testing::same_bits;

// ||A v - lambda v|| in double, with the matrix as given.
double residual(const Matrix3& a, double lambda, const Vector3& v) {
    double sum = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double r = a[i][0] * v[0] + a[i][1] * v[1] + a[i][2] * v[2] - lambda * v[i];
        sum += r * r;
    }
    return std::sqrt(sum);
}

double norm(const Vector3& v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

struct VectorCase {
    const char* name;
    Matrix3 a;
    double lambda;
    Vector3 unit;  // after normalize_vector
};

// The first non-zero pivot decides, exactly and with the sign of every zero: diag(1, 2, 3) reaches
// cases 9, 1 and 5; (2 1 0; 1 2 0; 0 0 5) at lambda = 3 has zero pivots in cases 1 to 4. One unit
// above 3 the case-1 pivot is rounding noise whose vector (0, 0, 1) belongs to lambda = 5; its
// residual rejects it, and the largest pivot (case 5) gives the eigenvector of 3.
TEST(SolveEigenvector, ExactCases) {
    const Matrix3 diag123 = {{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}};
    const Matrix3 pair = {{{2, 1, 0}, {1, 2, 0}, {0, 0, 5}}};
    const double half_root2 = 0x1.6a09e667f3bccp-1;  // 1/sqrt(2) rounded, as 1/sqrt(2.0) gives
    const VectorCase cases[] = {
        {"diag(1, 2, 3), 1", diag123, 1.0, {1, 0, 0}},
        {"diag(1, 2, 3), 3", diag123, 3.0, {0, 0, 1}},
        {"diag(1, 2, 3), 2", diag123, 2.0, {-0.0, 1, -0.0}},
        {"pair, 3", pair, 3.0, {half_root2, half_root2, -0.0}},
        {"pair, 3 + ulp", pair, std::nextafter(3.0, 4.0),
         {0x1.6a09e667f3bcbp-1, 0x1.6a09e667f3bcep-1, -0.0}},
        {"pair, 5", pair, 5.0, {0, 0, 1}},
    };
    for (const VectorCase& c : cases) {
        Vector3 v;
        ASSERT_TRUE(solve_eigenvector(make_row_list(c.a), c.lambda, v)) << c.name;
        normalize_vector(v);
        EXPECT_TRUE(same_bits(v, c.unit)) << c.name << std::hexfloat << ": (" << v[0] << ", "
                                          << v[1] << ", " << v[2] << ")";
    }
}

// Rank one or zero: solve_eigenvector refuses and leaves dest as it was; the program's vector
// stage still writes a unit vector of the eigenspace, never the stale or undefined contents.
TEST(SolveEigenvector, RankOneAndZero) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const Matrix3 matrices[] = {
        {{{1, 0, 0}, {0, 2, 0}, {0, 0, 2}}},
        {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
        {{{3, 0, 0}, {0, 3, 0}, {0, 0, 3}}},
    };
    for (const Matrix3& a : matrices) {
        const RowList rows = make_row_list(a);
        EigenvalueSet ev;
        solve_eigenvalues(rows, ev);
        std::array<Vector3, 3> evec;
        for (Vector3& v : evec) v = {nan, nan, nan};
        solve_eigenvectors(rows, ev, evec);
        for (int k = 0; k < 3; ++k) {
            const Vector3& v = evec[k];
            EXPECT_TRUE(std::isfinite(v[0]) && std::isfinite(v[1]) && std::isfinite(v[2]));
            EXPECT_NEAR(norm(v), 1.0, 1e-15);
            EXPECT_LE(residual(a, ev[2 * k], v), 1e-14)
                << std::hexfloat << "lambda " << ev[2 * k] << " v (" << v[0] << ", " << v[1]
                << ", " << v[2] << ")";
        }
    }
    const Matrix3 diag122 = {{{1, 0, 0}, {0, 2, 0}, {0, 0, 2}}};
    Vector3 untouched = {nan, 7.0, -0.0};
    const Vector3 before = untouched;
    EXPECT_FALSE(solve_eigenvector(make_row_list(diag122), 2.0, untouched));
    EXPECT_TRUE(same_bits(untouched, before));
}

// Every vector of the program's matrices is a unit vector with a small residual. The first non-zero
// pivot is taken however small it is, so a few vectors in ten thousand lose digits (a residual of
// 1e-10 has been seen in 10^6 matrices); the typical one is at roundoff.
TEST(SolveEigenvector, ProgramMatricesUnitAndSmallResidual) {
    Generator g;
    seed_generator(g, 77);
    constexpr int count = 20000;
    double worst_residual = 0.0, worst_unit = 0.0;
    int above_roundoff = 0;
    for (int n = 0; n < count; ++n) {
        Matrix3 a;
        fill_matrix(g, a);
        const auto [ev, evec] = testing::solve(a);
        for (int k = 0; k < 3; ++k) {
            const double unit = std::fabs(norm(evec[k]) - 1.0);
            const double r = residual(a, ev[2 * k], evec[k]);
            worst_unit = std::max(worst_unit, unit);
            worst_residual = std::max(worst_residual, r);
            above_roundoff += r > 1e-14;
            ASSERT_LE(unit, 4e-16) << "matrix " << n << " vector " << k;
            ASSERT_LE(r, 1e-9) << "matrix " << n << " vector " << k;
        }
    }
    EXPECT_LT(above_roundoff, 3 * count / 100);  // about 0.4 % of them are seen
    std::printf("worst |norm - 1| %.3g, worst residual %.3g, %d of %d above 1e-14\n", worst_unit,
                worst_residual, above_roundoff, 3 * count);
}

}  // namespace
}  // namespace symeig
