// An independent high-precision reference: cyclic Jacobi in IEEE binary128 (113-bit significand).
//
// The matrix is taken exactly from its doubles (or floats), so the reference eigen-system is that
// of the stored matrix, good to about 1e-34 of its norm. A rotation is skipped only where
// |a_pq| <= 2^-120 sqrt(|a_pp a_qq|), the relative criterion under which Jacobi gives even the
// smallest eigenvalue of a graded positive definite matrix to high relative accuracy.
//
// The arithmetic is binary128 wherever the tests build: long double where it is binary128
// (aarch64 Linux), GCC's and Clang's __float128 (x86-64 Linux, mingw-w64), else MPFR at 113 bits
// (SYMEIG_QUAD_MPFR, which the build defines where neither exists). Only the square root differs:
// libquadmath's sqrtq (GCC 12) is off by one unit of binary128 in about a quarter of its results,
// the others are correctly rounded; either is 1e-34 relative, far below any bound tested.
#pragma once

#include <cfloat>

#if defined(SYMEIG_QUAD_MPFR)
#include "quad_mpfr.hpp"
#elif LDBL_MANT_DIG == 113
#include <cmath>
inline long double sqrtq(long double x) { return std::sqrt(x); }
#elif defined(__SIZEOF_FLOAT128__)
// Clang does not ship GCC's quadmath.h; the one function used here is libquadmath's sqrtq.
#if __has_include(<quadmath.h>)
#include <quadmath.h>
#else
extern "C" __float128 sqrtq(__float128);
#endif
#else
#error "the quad-precision test reference needs __float128, a binary128 long double, or SYMEIG_QUAD_MPFR"
#endif

#include <algorithm>
#include <array>
#include <cmath>

namespace symeig::testing {

#if defined(SYMEIG_QUAD_MPFR)
// Quad is quad_mpfr.hpp's class.
#elif LDBL_MANT_DIG == 113
using Quad = long double;
#else
using Quad = __float128;
#endif
using QuadMatrix = std::array<std::array<Quad, 3>, 3>;

// Eigenvalues ascending; vectors[k] is the unit eigenvector of values[k].
struct QuadEigensystem {
    std::array<Quad, 3> values;
    std::array<std::array<Quad, 3>, 3> vectors;
};

inline Quad quad_abs(Quad x) { return x < 0 ? -x : x; }

// The eigen-system of the symmetric matrix whose lower triangle a[i][j], i >= j, is given.
template <class Matrix>
QuadEigensystem quad_eigh(const Matrix& m) {
    QuadMatrix a, v{};
    for (int i = 0; i < 3; ++i) {
        v[i][i] = 1;
        for (int j = 0; j <= i; ++j) a[i][j] = a[j][i] = static_cast<Quad>(m[i][j]);
    }
    const Quad tiny = static_cast<Quad>(0x1p-120);
    for (int sweep = 0; sweep < 100; ++sweep) {
        bool rotated = false;
        for (int p = 0; p < 2; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                const Quad apq = a[p][q];
                if (apq == 0 || quad_abs(apq) <= tiny * sqrtq(quad_abs(a[p][p] * a[q][q]))) continue;
                rotated = true;
                // The smaller root t of t^2 + 2 theta t - 1 = 0 keeps the rotation angle <= pi/4.
                const Quad theta = (a[q][q] - a[p][p]) / (2 * apq);
                const Quad t = (theta >= 0 ? 1 : -1) / (quad_abs(theta) + sqrtq(theta * theta + 1));
                const Quad c = 1 / sqrtq(t * t + 1), s = t * c;
                for (int k = 0; k < 3; ++k) {
                    const Quad akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {
                    const Quad apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
                for (int k = 0; k < 3; ++k) {
                    const Quad vkp = v[k][p], vkq = v[k][q];
                    v[k][p] = c * vkp - s * vkq;
                    v[k][q] = s * vkp + c * vkq;
                }
            }
        }
        if (!rotated) break;
    }
    std::array<int, 3> order = {0, 1, 2};
    std::sort(order.begin(), order.end(), [&](int i, int j) { return a[i][i] < a[j][j]; });
    QuadEigensystem r;
    for (int k = 0; k < 3; ++k) {
        r.values[k] = a[order[k]][order[k]];
        for (int i = 0; i < 3; ++i) r.vectors[k][i] = v[i][order[k]];
    }
    return r;
}

// max |lambda|, the norm the error bounds are relative to.
inline Quad quad_norm(const QuadEigensystem& r) {
    return std::max(quad_abs(r.values[0]), quad_abs(r.values[2]));
}

// The distance from values[k] to the nearest other eigenvalue.
inline Quad quad_gap(const QuadEigensystem& r, int k) {
    Quad g = -1;
    for (int j = 0; j < 3; ++j) {
        if (j == k) continue;
        const Quad d = quad_abs(r.values[k] - r.values[j]);
        if (g < 0 || d < g) g = d;
    }
    return g;
}

// ||A v - lambda v||_2 in quad precision for a computed pair (lambda, v) of the stored matrix.
template <class Matrix, class Vector, class Real>
Quad quad_residual(const Matrix& m, Real lambda, const Vector& v) {
    Quad sum = 0;
    for (int i = 0; i < 3; ++i) {
        Quad ri = -static_cast<Quad>(lambda) * static_cast<Quad>(v[i]);
        for (int j = 0; j < 3; ++j) {
            const Quad aij = i >= j ? static_cast<Quad>(m[i][j]) : static_cast<Quad>(m[j][i]);
            ri += aij * static_cast<Quad>(v[j]);
        }
        sum += ri * ri;
    }
    return sqrtq(sum);
}

// The sine of the angle between a computed vector and the reference unit vector u (either sign).
template <class Vector>
Quad quad_angle(const Vector& v, const std::array<Quad, 3>& u) {
    const Quad x = v[0], y = v[1], z = v[2];
    const Quad cx = y * u[2] - z * u[1], cy = z * u[0] - x * u[2], cz = x * u[1] - y * u[0];
    const Quad n = sqrtq(x * x + y * y + z * z);
    return n == 0 ? 1 : sqrtq(cx * cx + cy * cy + cz * cz) / n;
}

inline double to_double(Quad x) { return static_cast<double>(x); }

}  // namespace symeig::testing
