// The eigenvalues of a close or repeated pair from the 2x2 problem in the plane orthogonal to the
// third eigenvector, where the characteristic cubic has lost half their digits.
#pragma once

#include "symeig/detail/eigenvector.hpp"
#include "symeig/detail/orthogonalize.hpp"
#include "symeig/detail/scaling.hpp"
#include "symeig/solver.hpp"

namespace symeig::detail {

// Method: near a double root the cubic's coefficients, rounded to eps of their size, move the pair
// by about eps over their relative gap, and by sqrt(eps) at a double root; one Newton step cannot
// recover that, as p itself is evaluated only to that accuracy. The third, isolated eigenvalue is
// well conditioned in the cubic, and so is its null vector: B = A - lambda I keeps two singular
// values of the size of its distance to the pair. The pair are then the eigenvalues of A on the
// plane orthogonal to that vector (plane_eigenvalues), which that vector's error of eps moves by
// only eps^2 and the rounding of the projection by eps ||A||. The larger of the two estimates
// gets the larger eigenvalue, and the pair's imaginary parts, the cubic's rounding, become +0.0.
// Only a symmetric matrix with a close pair (close_pair) is touched; rows must lie in the safe
// range.
inline void refine_close_pair(const RowList& rows, EigenvalueSet& ev) {
    const double x[3] = {ev[0], ev[2], ev[4]};
    if (!close_pair(x) || !symmetric(rows)) [[likely]] {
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
    ev[2 * i] = x[i] >= x[j] ? larger : smaller;
    ev[2 * j] = x[i] >= x[j] ? smaller : larger;
    ev[2 * i + 1] = +0.0;
    ev[2 * j + 1] = +0.0;
}

}  // namespace symeig::detail
