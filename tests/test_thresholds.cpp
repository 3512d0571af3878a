#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

#include "support/matrix_classes.hpp"
#include "support/promise.hpp"
#include "support/same_bits.hpp"
#include "symeig/solver.hpp"

namespace symeig {
namespace {

using testing::keeps_promise;
using testing::Worst;

using testing::same_bits;

Matrix3 times(Matrix3 a, double s) {
    for (auto& row : a)
        for (double& x : row) x *= s;
    return a;
}

struct Row {
    std::string name;
    Matrix3 a;
};

// Each threshold of the solver with a matrix just inside and one just outside it; on both sides
// the promise holds. The scaling limits are on the largest entry (the matrix below has 1 as its
// largest entry), the cluster spread on max |a_ij - mu delta_ij| against 2^-7 |mu|, the close pair
// on the smallest distance between eigenvalues against 2^-16 of the largest.
TEST(Thresholds, EachSideKeepsThePromise) {
    const Matrix3 base = {{{1, 0.5, 0.25}, {0.5, 0.75, 0.125}, {0.25, 0.125, -0.5}}};
    const auto pair = [](double t) { return Matrix3{{{1, t, 0}, {t, 1, 0}, {0, 0, 1}}}; };
    const auto close = [](double g) { return testing::rotated_fixed(1, 1 + g, 2); };
    const Row rows[] = {
        {"largest entry 2^100 (not scaled)", times(base, 0x1p100)},
        {"largest entry above 2^100 (scaled)", times(base, std::nextafter(0x1p100, INFINITY))},
        {"largest entry 2^-100 (not scaled)", times(base, 0x1p-100)},
        {"largest entry below 2^-100 (scaled)", times(base, std::nextafter(0x1p-100, 0.0))},
        {"cluster spread below 2^-7 (shifted)", pair(std::nextafter(0x1p-7, 0.0))},
        {"cluster spread 2^-7 (not shifted)", pair(0x1p-7)},
        {"close pair below 2^-16 (refined)", close(0x1p-16 * (1 - 0x1p-4))},
        {"close pair above 2^-16 (from the cubic)", close(0x1p-16 * (1 + 0x1p-4))},
    };
    for (const Row& row : rows) {
        Worst worst;
        EXPECT_TRUE(keeps_promise(row.a, worst)) << row.name;
    }
}

// solve_eigenvector keeps the first case's vector while its residual is within 0x1.7p-26 of the
// largest entry: at lambda = 3 + delta for diag(1, 2, 3) it is (0, 0, 1) with residual delta. Just
// outside, the vector with the least residual of the alternatives is the same one.
TEST(Thresholds, KeptResidual) {
    const Matrix3 a = {{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}};
    for (const double delta : {3 * 0x1.7p-26 * (1 - 0x1p-8), 3 * 0x1.7p-26 * (1 + 0x1p-8)}) {
        Vector3 v;
        ASSERT_TRUE(solve_eigenvector(make_row_list(a), 3 + delta, v));
        EXPECT_TRUE(same_bits(v, {0, 0, 1})) << std::hexfloat << delta << ": (" << v[0] << ", "
                                             << v[1] << ", " << v[2] << ")";
    }
}

// Vectors further than 2^-20 from orthogonal are rebuilt; at 2^-20 or less they are left alone.
// Here diag(1, 2, 3) with e0, e0 tilted towards e1, and e2.
TEST(Thresholds, OrthogonalityRepair) {
    const Matrix3 a = {{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}};
    const double lambda[3] = {1, 2, 3};
    for (const double dot : {0x1p-20, std::nextafter(0x1p-20, 1.0)}) {
        std::array<Vector3, 3> v = {Vector3{1, 0, 0}, Vector3{dot, std::sqrt(1 - dot * dot), 0},
                                    Vector3{0, 0, 1}};
        const auto before = v;
        detail::orthogonalize(make_row_list(a), lambda, v);
        if (dot <= 0x1p-20) {
            EXPECT_TRUE(same_bits(v[1], before[1]));
        } else {
            EXPECT_LE(std::fabs(detail::dot(v[0], v[1])), DBL_EPSILON);
            EXPECT_LE(std::fabs(std::fabs(v[1][1]) - 1), DBL_EPSILON);
        }
    }
}

// normalize_vector squares the components directly for a length in [2^-500, 2^500] and rescales
// first outside it; either way (3, 4, 0) times any scale becomes (0.6, 0.8, 0).
TEST(Thresholds, NormalizeLength) {
    const double scales[] = {0x1p-500 / 5, std::nextafter(0x1p-500 / 5, 0.0), 1e-160, 1e-150,
                             0x1p500 / 5, std::nextafter(0x1p500 / 5, INFINITY)};
    for (const double s : scales) {
        Vector3 v = {3 * s, 4 * s, 0};
        normalize_vector(v);
        EXPECT_NEAR(v[0], 0.6, DBL_EPSILON) << std::hexfloat << s;
        EXPECT_NEAR(v[1], 0.8, DBL_EPSILON) << std::hexfloat << s;
        EXPECT_EQ(v[2], 0.0);
    }
}

}  // namespace
}  // namespace symeig
