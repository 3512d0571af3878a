// Nine arbitrary doubles for the solver, as they come (not symmetric) and mirrored (symmetric),
// and a matrix of small integers.
// Never a crash or undefined behaviour; for a finite symmetric matrix whose eigenvalues cannot
// overflow, finite eigenvalues and finite unit eigenvectors, orthogonal to 2^-20, and against the
// __float128 reference eigenvalues and residuals |A v - lambda v| within 1e8 eps ||A|| (||A|| at
// least the smallest normal number, below which results lie on the subnormal grid).
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "support/quad_reference.hpp"
#include "symeig/solver.hpp"

namespace {

void fail(const char* what, const symeig::Matrix3& a) {
    std::fprintf(stderr, "%s for the matrix\n", what);
    for (const auto& row : a) std::fprintf(stderr, "  %a %a %a\n", row[0], row[1], row[2]);
    std::abort();
}

void check(const symeig::Matrix3& a, bool symmetric) {
    const symeig::RowList rows = symeig::make_row_list(a);
    symeig::EigenvalueSet ev;
    symeig::solve_eigenvalues(rows, ev);
    std::array<symeig::Vector3, 3> v;
    symeig::solve_eigenvectors(rows, ev, v);

    // |lambda| <= 3 max|a_ij|: below DBL_MAX / 4 nothing can overflow.
    bool bounded = true;
    for (const auto& row : a)
        for (double x : row) bounded = bounded && std::fabs(x) <= std::numeric_limits<double>::max() / 4;
    if (!symmetric || !bounded) return;
    for (double x : ev) {
        if (!std::isfinite(x)) fail("a non-finite eigenvalue", a);
    }
    for (const auto& u : v) {
        if (!std::isfinite(u[0]) || !std::isfinite(u[1]) || !std::isfinite(u[2])) {
            fail("a non-finite eigenvector", a);
        }
        const double n = std::sqrt((u[0] * u[0] + u[1] * u[1]) + u[2] * u[2]);
        if (!(std::fabs(n - 1) <= 1e-14)) fail("an eigenvector that is not of unit length", a);
    }
    for (int k = 0; k < 3; ++k) {
        const auto& p = v[k];
        const auto& q = v[(k + 1) % 3];
        const double d = (p[0] * q[0] + p[1] * q[1]) + p[2] * q[2];
        if (!(std::fabs(d) <= 0x1p-20 + 1e-15)) fail("eigenvectors that are not orthogonal", a);
    }
    using symeig::testing::Quad;
    const symeig::testing::QuadEigensystem ref = symeig::testing::quad_eigh(a);
    const Quad norm = std::max(symeig::testing::quad_norm(ref), static_cast<Quad>(0x1p-1022));
    const Quad bound = 1e8 * std::numeric_limits<double>::epsilon() * norm;
    double values[3] = {ev[0], ev[2], ev[4]};
    std::sort(values, values + 3);
    for (int k = 0; k < 3; ++k) {
        if (!(symeig::testing::quad_abs(values[k] - ref.values[k]) <= bound)) {
            fail("an eigenvalue further than 1e8 eps ||A|| from the reference", a);
        }
        if (!(symeig::testing::quad_residual(a, ev[2 * k], v[k]) <= bound)) {
            fail("an eigenvector with a residual above 1e8 eps ||A||", a);
        }
    }
}

}  // namespace

// Random doubles are seldom degenerate; small integers over 8 are, often: repeated eigenvalues,
// rank one and zero, exact zero pivots. The matrix of the first nine bytes, mirrored, is scaled by
// a power of two taken from the tenth, to reach the scaled paths with the same shapes.
void check_small_integers(const std::uint8_t* data, std::size_t size) {
    std::uint8_t bytes[10] = {};
    std::memcpy(bytes, data, size < sizeof bytes ? size : sizeof bytes);
    const int exponent = (static_cast<int>(bytes[9]) - 128) * 8;
    symeig::Matrix3 a;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = std::ldexp(static_cast<std::int8_t>(bytes[3 * i + j]) / 8.0, exponent);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < i; ++j) a[i][j] = a[j][i];
    check(a, true);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    check_small_integers(data, size);
    double values[9] = {};
    std::memcpy(values, data, size < sizeof values ? size : sizeof values);
    symeig::Matrix3 a;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = values[3 * i + j];
    check(a, a[0][1] == a[1][0] && a[0][2] == a[2][0] && a[1][2] == a[2][1]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < i; ++j) a[i][j] = a[j][i];
    check(a, true);
    return 0;
}
