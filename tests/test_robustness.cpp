#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/reference.hpp"
#include "support/rotation.hpp"
#include "symeig/solver.hpp"

namespace symeig {
namespace {

// R diag(l0, l1, l2) R^T, R the rotation about the unit axis (1, 2, 3)/sqrt(14) by 0.7 rad.
Matrix3 rotated(long double l0, long double l1, long double l2) {
    const long double n = std::sqrt(14.0L);
    return testing::rotated<double>(testing::axis_rotation(1 / n, 2 / n, 3 / n, 0.7L), {l0, l1, l2});
}

Matrix3 diagonal(double a, double b, double c) { return {{{a, 0, 0}, {0, b, 0}, {0, 0, c}}}; }

Matrix3 scaled(Matrix3 a, double s) {
    for (auto& row : a)
        for (double& x : row) x *= s;
    return a;
}

Matrix3 outer(double x, double y, double z) {
    const double v[3] = {x, y, z};
    Matrix3 a;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = v[i] * v[j];
    return a;
}

// What a row must meet, relative to max |lambda| (the norm of A): the eigenvalue error against the
// long double reference, the residual |A v - lambda v| of every vector, and the largest |vi . vj|.
// Every vector must be finite and of unit length to 4 eps.
struct Row {
    std::string name;
    Matrix3 a;
    double eigenvalue_error;
    double residual;
    double orthogonality;
};

constexpr double eps = std::numeric_limits<double>::epsilon();
constexpr double promise = 1e8 * eps;

// A pair of eigenvalues closer than about sqrt(eps) is a double root of the cubic, which gets them
// only to about sqrt(eps) (its discriminant Q is the square of their gap); the solver then takes
// them from the 2x2 problem in the plane of the pair wherever the cubic is off by more than 2^-28
// of the norm. Those rows are held to the promise of 1e8 eps, not to roundoff, and so are their
// vectors, rebuilt in the pair's plane.
std::vector<Row> rows() {
    std::vector<Row> table = {
        {"zero", diagonal(0, 0, 0), 0, 0, 4 * eps},
        {"diag(1, 1, 2)", diagonal(1, 1, 2), 4 * eps, 4 * eps, 4 * eps},
        {"diag(1, 2, 2)", diagonal(1, 2, 2), 4 * eps, 4 * eps, 4 * eps},
        {"R diag(1, 1, 2) R^T", rotated(1, 1, 2), promise, promise, 4 * eps},
        {"R diag(1, 2, 2) R^T", rotated(1, 2, 2), promise, promise, 4 * eps},
        {"v v^T, v = (1, 2, 3)", outer(1, 2, 3), promise, promise, 4 * eps},
        {"v v^T, v = (0.3, -1e-3, 0.7)", outer(0.3, -1e-3, 0.7), promise, promise, 4 * eps},
        // Next to 1e10, the eigenvalues 1e-10 and 1 are a pair 1e-10 of the norm apart: the double
        // root regime again.
        {"one huge, one tiny eigenvalue", rotated(1e-10, 1, 1e10), promise, promise, 1e-6},
        {"subnormal entries", scaled({{{3, 1, 0}, {1, 3, 0}, {0, 0, 8}}}, 0x1p-1074), 4 * eps,
         4 * eps, 4 * eps},
        // Found by fuzz_solver: for the eigenvalue 0 the first minor is a subnormal pivot under a
        // numerator of 2^52, so its vector has an infinite component and a NaN residual; that
        // vector (an axis once normalised, residual 5e9 eps) was kept over the largest pivot's.
        {"graded, subnormal couplings",
         {{{0x1.00000000001p+0, 0x0.00700ffffffffp-1022, 0x1.ba23140504101p+71},
           {0x0.00700ffffffffp-1022, 0x0.00026p-1022, 0x1.edcc8143fp+51},
           {0x1.ba23140504101p+71, 0x1.edcc8143fp+51, 0x0p+0}}},
         4 * eps, 4 * eps, 4 * eps},
    };
    for (double c : {1.0, -3.0, 0.1, 1e-200, -1e200, 7e-310}) {
        table.push_back({"c I, c = " + std::to_string(c), diagonal(c, c, c), 4 * eps, 4 * eps, 4 * eps});
    }
    for (double g : {1e-4, 1e-6, 1e-8, 1e-10, 1e-12, 1e-15}) {
        const double vectors = g >= 1e-4 ? 1e-6 : 4 * eps;  // above sqrt(eps): the minors' own
        table.push_back({"R diag(1, 1+g, 2) R^T, g = " + std::to_string(g), rotated(1, 1 + g, 2),
                         promise, promise, vectors});
        table.push_back({"R diag(1, 2, 2+g) R^T, g = " + std::to_string(g), rotated(1, 2, 2 + g),
                         promise, promise, vectors});
    }
    for (double s : {1e-300, 1e-150, 1e-40, 1e40, 1e150, 1e300}) {
        table.push_back({"R diag(1, 2, 3) R^T scaled by " + std::to_string(s).substr(0, 12),
                         scaled(rotated(1, 2, 3), s), 1e-14, 1e-13, 1e-13});
    }
    return table;
}

TEST(Robustness, DegenerateAndExtremeInputs) {
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        const auto [ev, v] = testing::solve(row.a);
        const auto want = testing::reference_eigenvalues(row.a);
        const auto got = testing::sorted_real_parts(ev);
        long double scale = std::max(std::fabs(want[0]), std::fabs(want[2]));
        if (scale == 0) scale = 1;
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(std::isfinite(ev[2 * k]) && std::isfinite(ev[2 * k + 1]));
            EXPECT_LE(std::fabs(got[k] - want[k]) / scale, row.eigenvalue_error)
                << std::hexfloat << "eigenvalue " << k << ": " << got[k] << " want "
                << static_cast<double>(want[k]);
        }
        for (int k = 0; k < 3; ++k) {
            long double norm2 = 0, residual2 = 0;
            for (int i = 0; i < 3; ++i) {
                ASSERT_TRUE(std::isfinite(v[k][i])) << "vector " << k;
                norm2 += static_cast<long double>(v[k][i]) * v[k][i];
                long double r = -static_cast<long double>(ev[2 * k]) * v[k][i];
                for (int j = 0; j < 3; ++j) r += static_cast<long double>(row.a[i][j]) * v[k][j];
                residual2 += r * r;
            }
            EXPECT_NEAR(static_cast<double>(norm2), 1.0, 4 * eps) << "vector " << k;
            EXPECT_LE(std::sqrt(residual2) / scale, row.residual) << "vector " << k;
            const Vector3& next = v[(k + 1) % 3];
            const long double d = static_cast<long double>(v[k][0]) * next[0] +
                                  static_cast<long double>(v[k][1]) * next[1] +
                                  static_cast<long double>(v[k][2]) * next[2];
            EXPECT_LE(std::fabs(d), row.orthogonality) << "vectors " << k << ", " << (k + 1) % 3;
        }
    }
}

// NaN and infinite entries: no trap, no undefined behaviour (the sanitizer build runs this), and
// NaN where the answer cannot be a number.
TEST(Robustness, NonFiniteEntries) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    for (double bad : {nan, inf, -inf}) {
        for (int cell = 0; cell < 9; ++cell) {
            Matrix3 a = {{{1, 0.5, 0.25}, {0.5, 2, 0.125}, {0.25, 0.125, 3}}};
            a[cell / 3][cell % 3] = bad;
            const EigenvalueSet ev = testing::solve(a).ev;
            EXPECT_FALSE(std::isfinite(ev[0]) && std::isfinite(ev[2]) && std::isfinite(ev[4]))
                << bad << " at " << cell;
        }
    }
}

// normalize_vector keeps its promise of a unit vector for components whose squares overflow or
// vanish, and for infinite ones.
TEST(Robustness, NormalizeExtremeVectors) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        Vector3 in, out;
    };
    const Case cases[] = {
        {{1e300, 1, 1e300}, {std::sqrt(0.5), 1e-300 * std::sqrt(0.5), std::sqrt(0.5)}},
        {{3e-320, 4e-320, 0}, {0.6, 0.8, 0}},
        {{inf, 1, 0}, {1, 0, 0}},
        {{-inf, inf, 2}, {-std::sqrt(0.5), std::sqrt(0.5), 0}},
    };
    for (const Case& c : cases) {
        Vector3 v = c.in;
        normalize_vector(v);
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(v[i], c.out[i], 1e-15) << std::hexfloat << c.in[0] << " " << c.in[1];
        }
    }
}

}  // namespace
}  // namespace symeig
