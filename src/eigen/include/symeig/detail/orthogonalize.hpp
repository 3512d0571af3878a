// The repair of eigenvectors that came out far from orthogonal, for a symmetric matrix with a
// close or repeated pair of eigenvalues.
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

// A unit vector from 2x2 minors is accurate to about eps over the relative gap to the nearest other
// eigenvalue, so for a pair closer than about sqrt(eps) both vectors of the pair may point anywhere
// in (or even out of) the pair's plane, and for a repeated one they can be the same vector. When a
// symmetric matrix's vectors are further than 2^-20 from orthogonal, which well separated
// eigenvalues give only through a freak tiny pivot, the vector of the most isolated eigenvalue is
// kept and the other two are rebuilt in the plane orthogonal to it: an orthonormal basis (u, w) of
// the plane, the 2x2 matrix of A on it, and the Jacobi rotation that diagonalises that; the larger
// eigenvalue gets the larger direction. Eigenvalues are not changed. NaN vectors are left alone.
inline void orthogonalize(const RowList& rows, const double (&lambda)[3],
                          std::array<Vector3, 3>& v) {
    constexpr double tolerance = 0x1p-20;
    const bool skewed = std::fabs(dot(v[0], v[1])) > tolerance ||
                       std::fabs(dot(v[1], v[2])) > tolerance ||
                       std::fabs(dot(v[2], v[0])) > tolerance;
    if (!skewed || !symmetric(rows)) [[likely]] {
        return;
    }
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
    const Vector3 keep = v[k];
    int smallest = 0;
    for (int c = 1; c < 3; ++c) {
        smallest = std::fabs(keep[c]) < std::fabs(keep[smallest]) ? c : smallest;
    }
    Vector3 axis = {0.0, 0.0, 0.0};
    axis[smallest] = 1.0;
    Vector3 u = cross(keep, axis);
    normalize_vector(u);
    const Vector3 w = cross(keep, u);

    const Vector3 au = times(rows, u);
    const Vector3 aw = times(rows, w);
    const double p = dot(u, au);
    const double q = 0.5 * (dot(u, aw) + dot(w, au));
    const double r = dot(w, aw);
    const double phi = 0.5 * std::atan2(2 * q, p - r);
    const double c = std::cos(phi);
    const double s = std::sin(phi);
    const Vector3 larger = {c * u[0] + s * w[0], c * u[1] + s * w[1], c * u[2] + s * w[2]};
    const Vector3 smaller = {c * w[0] - s * u[0], c * w[1] - s * u[1], c * w[2] - s * u[2]};
    const int i = (k + 1) % 3;
    const int j = (k + 2) % 3;
    v[i] = lambda[i] >= lambda[j] ? larger : smaller;
    v[j] = lambda[i] >= lambda[j] ? smaller : larger;
}

}  // namespace symeig::detail
