// The residual |(A - lambda I) v| against the promise of 1e8 eps ||A||, the test that decides
// whether a result of the plain closed form is kept.
#pragma once

#include <cmath>

#include "symeig/detail/scaling.hpp"
#include "symeig/solver.hpp"

namespace symeig::detail {

// B = A - lambda*I; only the diagonal is shifted.
inline void shifted(const RowList& rows, double lambda, double (&b)[3][3]) {
    for (int i = 0; i < 3; ++i) {
        b[i][0] = rows[i][0];
        b[i][1] = rows[i][1];
        b[i][2] = rows[i][2];
        b[i][i] = rows[i][i] - lambda;
    }
}

// max_i |(B v)_i| / max_i |v_i|, the residual of v relative to its length (to within sqrt(3)).
inline double relative_residual(const double (&b)[3][3], const Vector3& v) {
    double r = 0.0;
    for (int i = 0; i < 3; ++i) {
        r = larger(r, std::fabs((b[i][0] * v[0] + b[i][1] * v[1]) + b[i][2] * v[2]));
    }
    return r / larger(larger(std::fabs(v[0]), std::fabs(v[1])), std::fabs(v[2]));
}

// A vector is kept while |B v| <= kept_residual ||A|| |v| (2-norms), just under the promise of
// 1e8 eps ||A|| (2.22e-8), so that only vectors that break the promise are replaced.
constexpr double kept_residual = 0x1.7p-26;

// Whether |B v| <= kept_residual * norm * |v|, in squares. A v with |v|^2 above 2^600 (a pivot
// 2^300 below its numerators) fails, so that no square overflows.
inline bool within_promise(const double (&b)[3][3], const Vector3& v, double norm) {
    double r2 = 0.0;
    for (int i = 0; i < 3; ++i) {
        const double r = (b[i][0] * v[0] + b[i][1] * v[1]) + b[i][2] * v[2];
        r2 += r * r;
    }
    const double v2 = (v[0] * v[0] + v[1] * v[1]) + v[2] * v[2];
    const double tolerance = kept_residual * norm;
    return r2 <= (tolerance * tolerance) * v2 && v2 <= 0x1p600;
}

}  // namespace symeig::detail
