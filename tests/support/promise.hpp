// What the solver promises for every finite symmetric matrix, checked against the __float128
// reference: a helper of the accuracy and threshold tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <string>

#include "quad_reference.hpp"
#include "reference.hpp"
#include "symeig/solver.hpp"

namespace symeig::testing {

// The promise, relative to eps ||A|| with ||A|| = max |lambda| of the reference (but at least the
// smallest normal number: below it every result lies on the subnormal grid of spacing eps 2^-1022).
constexpr double promise = 1e8;

struct Worst {
    double error = 0, residual = 0, orthogonality = 0, unit = 0;
};

inline std::string hex_matrix(const Matrix3& a) {
    char text[200];
    std::snprintf(text, sizeof text, "{%a, %a, %a}, {%a, %a, %a}, {%a, %a, %a}", a[0][0], a[0][1],
                  a[0][2], a[1][0], a[1][1], a[1][2], a[2][0], a[2][1], a[2][2]);
    return text;
}

// The whole solve of a symmetric a against the reference: finite results, eigenvalue error and residual
// within promise * eps ||A||, unit vectors to 1e-12 and pairwise inner products within 2^-20.
inline ::testing::AssertionResult keeps_promise(const Matrix3& a, Worst& worst) {
    const auto [ev, v] = solve(a);
    const QuadEigensystem ref = quad_eigh(a);
    const Quad norm = std::max(quad_norm(ref), static_cast<Quad>(0x1p-1022));
    const Quad unit = norm * static_cast<Quad>(DBL_EPSILON);
    const auto fail = [&](const char* what, double value) {
        return ::testing::AssertionFailure() << what << " " << std::hexfloat << value << " for "
                                               << hex_matrix(a);
    };
    for (int k = 0; k < 3; ++k) {
        if (!std::isfinite(ev[2 * k]) || !std::isfinite(ev[2 * k + 1])) {
            return fail("eigenvalue", ev[2 * k]);
        }
        for (double c : v[k]) {
            if (!std::isfinite(c)) return fail("vector component", c);
        }
    }
    // The eigenvalues by real part; an imaginary part counts as error, as A is symmetric.
    std::array<int, 3> order = {0, 1, 2};
    std::sort(order.begin(), order.end(), [&](int i, int j) { return ev[2 * i] < ev[2 * j]; });
    for (int k = 0; k < 3; ++k) {
        const Quad re = ev[2 * order[k]] - ref.values[k], im = ev[2 * order[k] + 1];
        const double error = to_double(sqrtq(re * re + im * im) / unit);
        const double residual = to_double(quad_residual(a, ev[2 * k], v[k]) / unit);
        const Vector3& p = v[k];
        const Vector3& q = v[(k + 1) % 3];
        const double dot = std::fabs(static_cast<double>(static_cast<long double>(p[0]) * q[0] +
                                                         static_cast<long double>(p[1]) * q[1] +
                                                         static_cast<long double>(p[2]) * q[2]));
        const double length = std::fabs(std::sqrt((p[0] * p[0] + p[1] * p[1]) + p[2] * p[2]) - 1);
        worst.error = std::max(worst.error, error);
        worst.residual = std::max(worst.residual, residual);
        worst.orthogonality = std::max(worst.orthogonality, dot);
        worst.unit = std::max(worst.unit, length);
        if (!(error <= promise)) return fail("eigenvalue error (eps ||A||)", error);
        if (!(residual <= promise)) return fail("residual (eps ||A||)", residual);
        if (!(dot <= 0x1p-20)) return fail("inner product", dot);
        if (!(length <= 1e-12)) return fail("|norm - 1|", length);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace symeig::testing
