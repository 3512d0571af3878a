// Eigen-decomposition of real symmetric 3x3 matrices for library use: accurate at every spectrum
// and scale, vectorised across matrices.
//
// Method: the most isolated eigenvalue from the characteristic cubic of the normalised traceless
// part, its eigenvector from the largest cross product of two rows, an orthonormal basis around
// it, then one Jacobi sweep on the matrix in that basis: an exact rotation for the remaining pair
// (however close or repeated) and two small rotations that remove the rounding of the first
// vector. Each eigenvalue is the Rayleigh quotient of its vector on the exactly shifted matrix.
//
// Contract, for every function here:
// - Only the lower triangle a[i][j], i >= j, is read; the upper one may hold anything.
// - values ascending; vectors[k] is the unit eigenvector of values[k]; the vectors form a
//   right-handed orthonormal basis. Sign rule: the component of largest magnitude of vectors[0]
//   and of vectors[1] is positive (the first such component on a tie); vectors[2] then points so
//   that vectors[0] x vectors[1] = vectors[2].
// - A NaN or infinite entry in the lower triangle gives NaN in every value and vector component of
//   that matrix, and of no other.
// - Every finite matrix is solved, subnormal entries included: the solve runs on the matrix
//   scaled by a power of two. A matrix whose exact eigenvalues are finite gets finite values
//   (+-DBL_MAX or +-FLT_MAX where the rounded value would overflow); a value computed beyond the
//   largest finite number F by more than 8 eps F (an exact eigenvalue beyond F) is +-inf. The
//   vectors are finite unit vectors for every finite matrix.
// - Accuracy (eps = DBL_EPSILON or FLT_EPSILON, ||A|| = max |lambda|): eigenvalues within
//   4 eps ||A||, residuals ||A v - lambda v|| within 8 eps ||A||, |vi . vj| within 8 eps,
//   | ||v|| - 1 | within 1.25 eps.
// - eigvalsh gives the same bits as the values of eigh on the same matrix.
// - The batch calls give every out[i] bit-identical to the scalar call on a[i] on the same machine
//   (the same SIMD target runs both). out.size() != a.size() throws std::invalid_argument and
//   writes nothing; nothing else throws, allocates or keeps state, and every call is thread-safe.
#pragma once

#include <array>
#include <span>

namespace symeig {

// The same types as the program solver's: a[i][j] is row i, column j.
using Matrix3 = std::array<std::array<double, 3>, 3>;
using Vector3 = std::array<double, 3>;
using Matrix3f = std::array<std::array<float, 3>, 3>;
using Vector3f = std::array<float, 3>;

struct Eigensystem {
    std::array<double, 3> values;
    std::array<Vector3, 3> vectors;
};

struct Eigensystemf {
    std::array<float, 3> values;
    std::array<Vector3f, 3> vectors;
};

Eigensystem eigh(const Matrix3& a);
Eigensystemf eigh(const Matrix3f& a);
std::array<double, 3> eigvalsh(const Matrix3& a);
std::array<float, 3> eigvalsh(const Matrix3f& a);

void eigh(std::span<const Matrix3> a, std::span<Eigensystem> out);
void eigh(std::span<const Matrix3f> a, std::span<Eigensystemf> out);
void eigvalsh(std::span<const Matrix3> a, std::span<std::array<double, 3>> out);
void eigvalsh(std::span<const Matrix3f> a, std::span<std::array<float, 3>> out);

// The name of the SIMD target the calls above run on this machine, e.g. "AVX2".
const char* eigh_target();

}  // namespace symeig
