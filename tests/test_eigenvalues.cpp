#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>

#include "generator.hpp"
#include "support/reference.hpp"
#include "support/same_bits.hpp"
#include "symeig/solver.hpp"

namespace symeig {
namespace {

using testing::same_bits;  // so that +0.0 and -0.0 differ

struct ExactCase {
    const char* name;
    Matrix3 a;
    EigenvalueSet ev;
};

// Results fixed to the bit: the trigonometric path (diag(1, 2, 3), the (2, 1, 0) matrix, whose
// middle root is one unit above 3), and the multiple roots of the Cardano path, where the real cube
// roots of a negative w are needed (diag(1, 1, 2), -2I, the zero matrix) and the Newton step must
// be skipped (every double root: its p' is 0).
TEST(SolveEigenvalues, ExactCases) {
    const ExactCase cases[] = {
        {"diag(1, 2, 3)", {{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}}, {1, 0, 3, 0, 2, 0}},
        {"(2 1 0; 1 2 0; 0 0 5)",
         {{{2, 1, 0}, {1, 2, 0}, {0, 0, 5}}},
         {1, 0, 5, 0, 0x1.8000000000001p+1, 0}},
        {"diag(1, 2, 2)", {{{1, 0, 0}, {0, 2, 0}, {0, 0, 2}}}, {1, 0, 2, -0.0, 2, -0.0}},
        {"diag(1, 1, 2)", {{{1, 0, 0}, {0, 1, 0}, {0, 0, 2}}}, {2, 0, 1, -0.0, 1, -0.0}},
        // A triple eigenvalue is solved on A - mu I, here the zero matrix.
        {"3I", {{{3, 0, 0}, {0, 3, 0}, {0, 0, 3}}}, {3, 0, 3, 0, 3, -0.0}},
        {"-2I", {{{-2, 0, 0}, {0, -2, 0}, {0, 0, -2}}}, {-2, 0, -2, 0, -2, -0.0}},
        {"zero", {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, {-0.0, 0, -0.0, 0, -0.0, -0.0}},
        {"ones (rank one)", {{{1, 1, 1}, {1, 1, 1}, {1, 1, 1}}}, {3, 0, -0.0, -0.0, -0.0, -0.0}},
    };
    for (const ExactCase& c : cases) {
        EigenvalueSet ev;
        ev.fill(-99.0);
        solve_eigenvalues(make_row_list(c.a), ev);
        for (int k = 0; k < 6; ++k) {
            EXPECT_TRUE(same_bits(ev[k], c.ev[k]))
                << c.name << ": ev[" << k << "] = " << std::hexfloat << ev[k] << ", expected "
                << c.ev[k];
        }
    }
}

// A non-symmetric matrix with a complex pair: a rotation by 90 degrees in the xy plane and 2 on
// z has the eigenvalues 2 and +-i. The Cardano path gives the real root exactly and the pair as
// conjugates, with the imaginary parts unrefined and the real parts at roundoff; no symmetric-only
// step (the close-pair check) may touch it.
TEST(SolveEigenvalues, ComplexPair) {
    const Matrix3 a = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 2}}};
    EigenvalueSet ev;
    solve_eigenvalues(make_row_list(a), ev);
    EXPECT_TRUE(same_bits(ev[0], 2.0) && same_bits(ev[1], 0.0)) << std::hexfloat << ev[0];
    EXPECT_EQ(ev[2], ev[4]);
    EXPECT_EQ(ev[3], -ev[5]);
    EXPECT_LE(std::fabs(ev[2]), 8 * DBL_EPSILON) << std::hexfloat << ev[2];
    EXPECT_LE(std::fabs(std::fabs(ev[3]) - 1), 8 * DBL_EPSILON) << std::hexfloat << ev[3];
}

// The input is read, never written.
TEST(SolveEigenvalues, LeavesTheMatrixAlone) {
    Matrix3 a = {{{0.5, -0.25, 0.125}, {-0.25, 0.75, 0.0625}, {0.125, 0.0625, -1.0}}};
    const Matrix3 copy = a;
    EigenvalueSet ev;
    solve_eigenvalues(make_row_list(a), ev);
    EXPECT_EQ(a, copy);
}

// The program's matrices have three distinct eigenvalues: the trigonometric path, imaginary parts
// +0.0, and each eigenvalue within a few units of roundoff of max|lambda| from a long double
// Jacobi solve.
TEST(SolveEigenvalues, ProgramMatricesAgainstJacobi) {
    Generator g;
    seed_generator(g, 2024);
    double worst = 0.0;
    for (int n = 0; n < 20000; ++n) {
        Matrix3 a;
        fill_matrix(g, a);
        EigenvalueSet ev;
        solve_eigenvalues(make_row_list(a), ev);
        const auto want = testing::reference_eigenvalues(a);
        const auto got = testing::sorted_real_parts(ev);
        const long double scale =
            std::max({std::fabs(want[0]), std::fabs(want[2]), static_cast<long double>(1e-300)});
        for (int k = 0; k < 3; ++k) {
            ASSERT_TRUE(same_bits(ev[2 * k + 1], 0.0)) << n;
            const double err = static_cast<double>(std::fabs(got[k] - want[k]) / scale);
            worst = std::max(worst, err);
            // Close pairs among the random matrices cost some digits; 1e-12 still catches any
            // wrong formula or grouping by many orders of magnitude.
            ASSERT_LT(err, 1e-12) << "matrix " << n << " eigenvalue " << k << std::hexfloat
                                   << ": got " << got[k] << " want "
                                   << static_cast<double>(want[k]);
        }
    }
    std::printf("worst relative eigenvalue error: %.3g\n", worst);
}

}  // namespace
}  // namespace symeig
