// The eigenvalues of a close or repeated pair from the 2x2 problem in the plane orthogonal to the
// third eigenvector, where the characteristic cubic has lost half their digits.
#pragma once

#include <cmath>

#include "symeig/detail/eigenvector.hpp"
#include "symeig/detail/orthogonalize.hpp"
#include "symeig/detail/scaling.hpp"
#include "symeig/solver.hpp"

namespace symeig::detail {

// Two eigenvalue estimates closer than 2^-4 of the spread of all three are checked against the
// 2x2 problem below, which costs about a solve and leaves well separated ones alone.
constexpr double pair_candidate_gap = 0x1p-4;

// The cubic's estimates are kept unless one of the pair is further than 2^-28 max|lambda| (1.7e7
// eps) from the 2x2 problem's: well inside the promise of 1e8 eps ||A||, and 10^4 times the worst
// error of the cubic on the program's random matrices.
constexpr double pair_kept_error = 0x1p-28;

// Method: near a double root the cubic's coefficients, rounded to eps of their size, move the pair
// by about 100 eps over their relative gap, by sqrt(eps) at a double root, and far more when all
// three eigenvalues lie within a few per cent of each other (there the discriminant Q is lost in
// the rounding of terms of the size of mu^6); one Newton step cannot recover that, as p itself is
// evaluated only to that accuracy, and the estimates need not even look close. The third,
// isolated eigenvalue is well conditioned in the cubic, and so is its null vector: B = A - lambda I
// keeps two singular values of the size of its distance to the pair. The pair are then the
// eigenvalues of A on the plane orthogonal to that vector (plane_eigenvalues), which that vector's
// error moves only to second order and the rounding of the projection by eps ||A||. They replace
// the cubic's, larger for larger, with imaginary parts +0.0, where those are off by more than
// pair_kept_error (imaginary parts, the rounding of a double root on the Cardano path, count as
// an error); the program's random matrices never come near that. The caller calls it where the
// estimates (before their Newton steps) hold a pair closer than pair_candidate_gap of their
// spread; only a symmetric matrix with finite estimates is touched, and rows must lie in the safe
// range.
inline void refine_close_pair(const RowList& rows, EigenvalueSet& ev) {
    const double x[3] = {ev[0], ev[2], ev[4]};
    if (!symmetric(rows) || !std::isfinite(x[0] + x[1] + x[2])) {
        return;
    }
    const int k = most_isolated(x);
    Vector3 keep;
    if (!eigenvector_in_range(rows, largest_entry(rows), x[k], keep)) {
        degenerate_in_range(rows, x[k], keep);
    }
    normalize_vector(keep);
    double larger = 0.0, smaller = 0.0;
    plane_eigenvalues(plane_problem(rows, keep), larger, smaller);
    const int i = (k + 1) % 3;
    const int j = (k + 2) % 3;
    const double yi = x[i] >= x[j] ? larger : smaller;
    const double yj = x[i] >= x[j] ? smaller : larger;
    const double norm = std::fmax(std::fmax(std::fabs(x[0]), std::fabs(x[1])), std::fabs(x[2]));
    const double error = std::fmax(std::fmax(std::fabs(yi - x[i]), std::fabs(yj - x[j])),
                                   std::fmax(std::fabs(ev[2 * i + 1]), std::fabs(ev[2 * j + 1])));
    if (!(error > pair_kept_error * norm)) {
        return;
    }
    ev[2 * i] = yi;
    ev[2 * j] = yj;
    ev[2 * i + 1] = +0.0;
    ev[2 * j + 1] = +0.0;
}

}  // namespace symeig::detail
