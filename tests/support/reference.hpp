// An independent reference for the solver tests: a long double Jacobi eigen-solver.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>

#include "symeig/solver.hpp"

namespace symeig::testing {

using LongMatrix = std::array<std::array<long double, 3>, 3>;

// Eigenvalues of a symmetric matrix, ascending, by cyclic Jacobi rotations in long double until
// the off-diagonal part vanishes at that precision.
inline std::array<long double, 3> reference_eigenvalues(const Matrix3& m) {
    LongMatrix a;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            a[i][j] = m[i][j];
        }
    }
    for (int sweep = 0; sweep < 60; ++sweep) {
        long double off = 0;
        for (int p = 0; p < 3; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                off += a[p][q] * a[p][q];
            }
        }
        if (off == 0) {
            break;
        }
        for (int p = 0; p < 3; ++p) {
            for (int q = p + 1; q < 3; ++q) {
                if (a[p][q] == 0) {
                    continue;
                }
                const long double theta = (a[q][q] - a[p][p]) / (2 * a[p][q]);
                const long double t = (theta >= 0 ? 1 : -1) /
                                      (std::fabs(theta) + std::sqrt(theta * theta + 1));
                const long double c = 1 / std::sqrt(t * t + 1);
                const long double s = t * c;
                for (int k = 0; k < 3; ++k) {  // columns p and q
                    const long double akp = a[k][p], akq = a[k][q];
                    a[k][p] = c * akp - s * akq;
                    a[k][q] = s * akp + c * akq;
                }
                for (int k = 0; k < 3; ++k) {  // rows p and q
                    const long double apk = a[p][k], aqk = a[q][k];
                    a[p][k] = c * apk - s * aqk;
                    a[q][k] = s * apk + c * aqk;
                }
            }
        }
    }
    std::array<long double, 3> ev = {a[0][0], a[1][1], a[2][2]};
    std::sort(ev.begin(), ev.end());
    return ev;
}

// The whole solve of one matrix, as the program does it.
struct Solved {
    EigenvalueSet ev;
    std::array<Vector3, 3> vectors;
};

inline Solved solve(const Matrix3& a) {
    Solved s;
    const RowList rows = make_row_list(a);
    solve_eigenvalues(rows, s.ev);
    solve_eigenvectors(rows, s.ev, s.vectors);
    return s;
}

inline std::array<double, 3> sorted_real_parts(const EigenvalueSet& ev) {
    std::array<double, 3> re = {ev[0], ev[2], ev[4]};
    std::sort(re.begin(), re.end());
    return re;
}

}  // namespace symeig::testing
