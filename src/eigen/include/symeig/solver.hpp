// Closed-form eigen-solver for real 3x3 matrices: the shared types and the solver operations.
//
// Plain functions over arrays of doubles: results are written into caller storage, nothing is
// allocated and no state is kept between calls. They are defined inline (in detail/), so that a
// caller's loop can keep the whole solve in registers. The grouping of every floating-point
// formula is fixed, so the results are reproducible to the bit for a given math library (build
// without floating-point contraction or reassociation).
//
// For every finite symmetric matrix whose eigenvalues do not overflow, the eigenvalues are finite
// and within 1e8 eps ||A|| of the exact ones (||A|| = max |lambda|; a few eps where they are well
// separated), and the vectors of solve_eigenvectors are finite, unit to roundoff, orthogonal to
// 2^-20 at worst and have residuals |A v - lambda v| within 1e8 eps ||A||, at every scale from
// subnormal to overflow. Entries that are NaN or infinite give NaN eigenvalues (and NaN vectors),
// with no trap and no undefined behaviour.
#pragma once

#include <array>

namespace symeig {

// Nine doubles as three rows of three; entry a(i, j) is element j of row i.
using Matrix3 = std::array<std::array<double, 3>, 3>;

// Row 0, row 1 and row 2 of a matrix, then null. The solver reads the first three entries.
using RowList = std::array<const double*, 4>;

// Real and imaginary parts of lambda0, lambda1 and lambda2, in that order.
using EigenvalueSet = std::array<double, 6>;

// Three doubles x, y, z.
using Vector3 = std::array<double, 3>;

// The polar form of a complex cube root: modulus, then angle in radians.
struct PolarRoot {
    double modulus;
    double angle;
};

// The row list over the storage of m; valid while m lives.
constexpr RowList make_row_list(const Matrix3& m) {
    return {m[0].data(), m[1].data(), m[2].data(), nullptr};
}

// Real cube root: a quadratic first guess on the mantissa, then four Newton steps.
// cube_root(+-0) = +-0, negative x gives -cube_root(-x), NaN and infinities pass through.
// Within two units in the last place for normal arguments; exact on exact cubes such as 8 or 0.125.
inline double cube_root(double x);

// Principal cube root of z = (re, im) in polar form: modulus |z|^(1/3), angle atan2(im, re) / 3.
// Writes *dest and returns dest.
inline PolarRoot* polar_cube_root(PolarRoot* dest, const double* z);

// The three eigenvalues of the matrix without iteration: the characteristic cubic in
// trigonometric form (three distinct real roots) or Cardano form, then one guarded Newton step
// per real root. Writes all six components of ev, unsorted. Symmetric input gives imaginary parts
// of zero (either sign) except, below 2^-28 ||A||, through rounding near a double eigenvalue. A
// matrix with its largest entry outside [2^-100, 2^100] is solved scaled by a power of two, and a
// cluster of three eigenvalues on A - mu I; both are exact transformations. Where the cubic has
// lost digits (a close pair, a loose cluster) its values are checked against a sound
// construction and replaced when they are off by more than 2^-28 max|lambda|.
inline void solve_eigenvalues(const RowList& rows, EigenvalueSet& ev);

// A vector v with (A - lambda*I) v = 0 from the first non-zero 2x2 minor of A - lambda*I, in a
// fixed order of nine cases, with one component of v equal to 1; where that vector's residual
// exceeds 0x1.7p-26 (just under 1e8 eps) of the largest entry (the minor was rounding noise), the
// largest minor's or the rank-one construction's, whichever leaves less. Returns false, leaving dest untouched, when all
// nine minors are exactly zero (A - lambda*I of rank one or zero).
inline bool solve_eigenvector(const RowList& rows, double lambda, Vector3& dest);

// A vector of the null space of A - lambda*I for the case solve_eigenvector refuses: orthogonal to
// the largest row of A - lambda*I when that has rank one, the x axis when it is zero. Not unit.
inline void degenerate_eigenvector(const RowList& rows, double lambda, Vector3& dest);

// Scales v to unit length in place: n = sqrt((x*x + y*y) + z*z), then three divisions by n.
// Components whose squares overflow or vanish are rescaled first; an infinite component gives the
// axis it points along. A zero or NaN vector gives NaN.
inline void normalize_vector(Vector3& v);

// The unit eigenvectors of the real parts ev[0], ev[2] and ev[4]: solve_eigenvector for each, then
// normalize_vector for each. Where A - lambda*I has rank one or zero the vector comes from
// degenerate_eigenvector, so every vector written belongs to this matrix; here the residual test
// is against max|lambda|, the norm of a symmetric A. For a symmetric matrix whose vectors come out
// further than 2^-20 from orthogonal, or with two eigenvalues closer than 2^-16 of their spread,
// the pair's two are rebuilt in the plane orthogonal to the third.
inline void solve_eigenvectors(const RowList& rows, const EigenvalueSet& ev,
                               std::array<Vector3, 3>& vectors);

}  // namespace symeig

#include "symeig/detail/cube_root.hpp"
#include "symeig/detail/eigenvalues.hpp"
#include "symeig/detail/eigenvector.hpp"
