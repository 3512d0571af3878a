// Eigenvectors of a close or repeated pair, rebuilt in the plane orthogonal to the third.
#pragma once

#include <array>
#include <cmath>

#include "symeig/solver.hpp"

namespace symeig::detail {

inline double dot(const Vector3& a, const Vector3& b) {
    return (a[0] * b[0] + a[1] * b[1]) + a[2] * b[2];
}

inline Vector3 cross(const Vector3& a, const Vector3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

inline Vector3 times(const RowList& rows, const Vector3& v) {
    Vector3 out;
    for (int i = 0; i < 3; ++i) {
        out[i] = (rows[i][0] * v[0] + rows[i][1] * v[1]) + rows[i][2] * v[2];
    }
    return out;
}

inline bool symmetric(const RowList& rows) {
    return rows[0][1] == rows[1][0] && rows[0][2] == rows[2][0] && rows[1][2] == rows[2][1];
}

// Two eigenvalues closer than 2^-16 of the spread of all three form a close pair. The cubic's roots
// are then accurate only to about 100 eps over that relative gap (its coefficients carry the
// rounding of sums of products of up to three entries), and to sqrt(eps) at a double root; the
// vectors from minors to about eps over the gap. At the threshold the cubic still gives 1e7 eps,
// so neither side of it loses the promise of 1e8 eps; the program's random matrices, whose
// eigenvalues repel, come this close about once in 10^9. NaN or infinite estimates are never a
// close pair.
constexpr double close_pair_gap = 0x1p-16;

inline bool close_pair(const double (&lambda)[3]) {
    const double d01 = std::fabs(lambda[0] - lambda[1]);
    const double d02 = std::fabs(lambda[0] - lambda[2]);
    const double d12 = std::fabs(lambda[1] - lambda[2]);
    const double spread = d01 > d02 ? (d01 > d12 ? d01 : d12) : (d02 > d12 ? d02 : d12);
    const double limit = close_pair_gap * spread;
    return (d01 < limit || d02 < limit || d12 < limit) && spread <= 0x1.fffffffffffffp+1023;
}

// The index of the most isolated eigenvalue: the largest distance to its nearest neighbour, the
// first on a tie.
inline int most_isolated(const double (&lambda)[3]) {
    int k = 0;
    double best = -1.0;
    for (int i = 0; i < 3; ++i) {
        const double isolation = std::fmin(std::fabs(lambda[i] - lambda[(i + 1) % 3]),
                                           std::fabs(lambda[i] - lambda[(i + 2) % 3]));
        if (isolation > best) {
            best = isolation;
            k = i;
        }
    }
    return k;
}

// The symmetric 2x2 problem of A on the plane orthogonal to a unit vector: an orthonormal basis
// (u, w) of the plane, u from the cross product with the axis of keep's smallest component (so
// that it is never short), and the entries p = u.Au, q = (u.Aw + w.Au)/2, r = w.Aw.
struct PlaneProblem {
    Vector3 u, w;
    double p, q, r;
};

inline PlaneProblem plane_problem(const RowList& rows, const Vector3& keep) {
    int smallest = 0;
    for (int c = 1; c < 3; ++c) {
        smallest = std::fabs(keep[c]) < std::fabs(keep[smallest]) ? c : smallest;
    }
    Vector3 axis = {0.0, 0.0, 0.0};
    axis[smallest] = 1.0;
    PlaneProblem pp;
    pp.u = cross(keep, axis);
    normalize_vector(pp.u);
    pp.w = cross(keep, pp.u);
    const Vector3 au = times(rows, pp.u);
    const Vector3 aw = times(rows, pp.w);
    pp.p = dot(pp.u, au);
    pp.q = 0.5 * (dot(pp.u, aw) + dot(pp.w, au));
    pp.r = dot(pp.w, aw);
    return pp;
}

// The eigenvalues of the plane problem, (p + r)/2 +- hypot((p - r)/2, q): each within a few
// units of roundoff of max(|p|, |q|, |r|), as no quantity there cancels beyond that.
inline void plane_eigenvalues(const PlaneProblem& pp, double& larger, double& smaller) {
    const double mean = 0.5 * (pp.p + pp.r);
    const double radius = std::hypot(0.5 * (pp.p - pp.r), pp.q);
    larger = mean + radius;
    smaller = mean - radius;
}

// The eigenvectors of the plane problem by the Jacobi rotation that diagonalises it, angle
// atan2(2q, p - r)/2: orthonormal to roundoff whatever the gap.
inline void plane_vectors(const PlaneProblem& pp, Vector3& larger, Vector3& smaller) {
    const double phi = 0.5 * std::atan2(2 * pp.q, pp.p - pp.r);
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const Vector3& u = pp.u;
    const Vector3& w = pp.w;
    larger = {c * u[0] + s * w[0], c * u[1] + s * w[1], c * u[2] + s * w[2]};
    smaller = {c * w[0] - s * u[0], c * w[1] - s * u[1], c * w[2] - s * u[2]};
}

// Unit vectors from minors are accurate to about eps over the relative gap to the nearest other
// eigenvalue, so the two of a close pair may point anywhere in (or even out of) the pair's plane,
// and those of a repeated pair can be the same vector. For a symmetric matrix with a close pair
// (close_pair), or whose vectors are further than 2^-20 from orthogonal (which well separated
// eigenvalues give only through a freak tiny pivot), the vector of the most isolated eigenvalue is
// kept and the other two are rebuilt in the plane orthogonal to it by plane_vectors; the larger
// eigenvalue gets the larger direction. Eigenvalues are not changed. NaN vectors are left alone.
inline void orthogonalize(const RowList& rows, const double (&lambda)[3],
                          std::array<Vector3, 3>& v) {
    constexpr double tolerance = 0x1p-20;
    const bool skewed = std::fabs(dot(v[0], v[1])) > tolerance ||
                        std::fabs(dot(v[1], v[2])) > tolerance ||
                        std::fabs(dot(v[2], v[0])) > tolerance;
    if (!(skewed || close_pair(lambda)) || !symmetric(rows)) [[likely]] {
        return;
    }
    const int k = most_isolated(lambda);
    const PlaneProblem pp = plane_problem(rows, v[k]);
    Vector3 larger, smaller;
    plane_vectors(pp, larger, smaller);
    const int i = (k + 1) % 3;
    const int j = (k + 2) % 3;
    v[i] = lambda[i] >= lambda[j] ? larger : smaller;
    v[j] = lambda[i] >= lambda[j] ? smaller : larger;
}

}  // namespace symeig::detail
