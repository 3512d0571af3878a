#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "generator.hpp"
#include "support/matrix_classes.hpp"
#include "support/promise.hpp"
#include "symeig/solver.hpp"

namespace symeig {
namespace {

using testing::keeps_promise;
using testing::Worst;

void report(const std::string& name, const Worst& w) {
    std::printf("%-70s error %8.2g  residual %8.2g  |vi.vj| %8.2g  |norm-1| %8.2g\n", name.c_str(),
                w.error, w.residual, w.orthogonality, w.unit);
}

// Every class, 3000 matrices each, with the worst of each measure printed.
TEST(AccuracyClasses, EveryClassKeepsThePromise) {
    testing::Rng rng(11);
    for (const testing::MatrixClass& c : testing::matrix_classes()) {
        const int count = c.size == testing::ClassSize::single ? 1 : 3000;
        Worst worst;
        for (int n = 0; n < count; ++n) {
            ASSERT_TRUE(keeps_promise(c.draw(rng), worst)) << c.name << ", matrix " << n;
        }
        report(c.name, worst);
    }
}

TEST(AccuracyClasses, ProgramMatrices) {
    Generator g;
    seed_generator(g, 11);
    Worst worst;
    for (int n = 0; n < 3000; ++n) {
        Matrix3 a;
        fill_matrix(g, a);
        ASSERT_TRUE(keeps_promise(a, worst)) << "matrix " << n;
    }
    report("program's generator", worst);
}

// The matrices of the fault report: diagonal ones whose inexact eigenvalues made a rounding-noise
// pivot give the vector of another eigenvalue, a matrix with a decoupled axis (-2 for z, and
// -3.236, 1.236 in the xy block, whose first pivot is noise), and a subnormal one.
TEST(AccuracyClasses, ReportedMatrices) {
    const Matrix3 matrices[] = {
        {{{-2, 0, 0}, {0, 2, 0}, {0, 0, -3}}},
        {{{3, 0, 0}, {0, 1e-3, 0}, {0, 0, 1e-3}}},
        {{{0, -2, 0}, {-2, -2, 0}, {0, 0, -2}}},
        {{{0x0.000000000000cp-1022, -0x0.000000000000bp-1022, -0x0.0000000000001p-1022},
          {-0x0.000000000000bp-1022, 0x0.000000000000bp-1022, -0x0.0000000000001p-1022},
          {-0x0.0000000000001p-1022, -0x0.0000000000001p-1022, -0x0.000000000000ap-1022}}},
    };
    Worst worst;
    for (const Matrix3& a : matrices) EXPECT_TRUE(keeps_promise(a, worst));
}

// All 15625 symmetric matrices with entries in {-2, ..., 2}: repeated eigenvalues, decoupled axes,
// rank one and zero, exact zero pivots, in every arrangement.
TEST(AccuracyClasses, EverySmallIntegerMatrix) {
    Worst worst;
    for (int code = 0; code < 15625; ++code) {
        int digits = code;
        double e[6];
        for (double& x : e) {
            x = digits % 5 - 2;
            digits /= 5;
        }
        const Matrix3 a = {{{e[0], e[1], e[2]}, {e[1], e[3], e[4]}, {e[2], e[4], e[5]}}};
        ASSERT_TRUE(keeps_promise(a, worst)) << "matrix " << code;
    }
    report("symmetric, entries in {-2, ..., 2}", worst);
}

}  // namespace
}  // namespace symeig
