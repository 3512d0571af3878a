// Functions of real symmetric 3x3 matrices and their Frechet derivatives, exact in form at
// repeated eigenvalues.
//
// Method: the eigen-decomposition A = V diag(lambda) V^T of symeig::eigh, then
//   f(A) = V diag(f(lambda)) V^T,
//   D f(A)[E] = V (F o (V^T E V)) V^T   (Daleckii-Krein; o the entrywise product),
// where F_ij = f[lambda_i, lambda_j] = (f(lambda_i) - f(lambda_j)) / (lambda_i - lambda_j) and
// F_ii = f'(lambda_i). Each divided difference is computed by a formula that stays accurate as
// lambda_i -> lambda_j and never divides by a gap that may be zero, so repeated and nearly repeated
// eigenvalues need no special case.
//
// D f(A) is self-adjoint for the Frobenius inner product <X, Y> = trace(X^T Y): for symmetric E
// and G, <G, D f(A)[E]> = <D f(A)[G], E>. The same call with E = G is therefore the
// vector-Jacobian product G -> D f(A)^*[G] that reverse-mode differentiation needs.
//
// Contract, for every function here:
// - Only the lower triangles a[i][j] and e[i][j], i >= j, are read; every result is a full,
//   exactly symmetric matrix (the lower triangle is computed and mirrored).
// - Domain (eps = DBL_EPSILON or FLT_EPSILON, ||A|| = max |lambda| as eigh computes them):
//     sqrtm  lambda >= 0; an eigenvalue in [-4 eps ||A||, 0) counts as 0;
//     logm   lambda > 0;
//     expm   every finite matrix;
//     powm   lambda > 0, or for p > 0 lambda >= 0 with the tolerance of sqrtm.
//   An eigenvalue outside the domain, a NaN or infinite entry of a, or a non-finite p gives NaN
//   in every entry of that value and of its derivative; a non-finite entry of e gives NaN in
//   every entry of that derivative (the value is still f(A)). Nothing throws for these.
// - Where the derivative does not exist (sqrtm, or powm with p < 1, at a zero eigenvalue) its
//   entries are not finite.
// - expm is computed as e^m (V diag(e^(lambda - m)) V^T) with m = max(0, lambda_max - 708), so an
//   entry overflows to inf only where its exact value does (an entry that is exactly zero in the
//   product stays zero).
// - Accuracy (||.|| Frobenius, lambda exact, f[.,.] and f[.,.,.] the first and second divided
//   differences over the eigenvalues):
//     ||F - f(A)|| <= 16 eps (||f(A)|| + ||A||_2 max |f[lambda_i, lambda_j]|),
//     ||L - D f(A)[E]|| <= 64 eps ||E|| (max |f[lambda_i, lambda_j]|
//                                        + ||A||_2 max |f[lambda_i, lambda_j, lambda_k]|),
//   that is, the error that the eigen-decomposition's own eps ||A|| implies. The float versions
//   compose the float decomposition in double and round once.
// - Batch calls: one p for the whole batch; out[i] is bit-identical to the scalar call on a[i]
//   (and e[i]). If the sizes differ, std::invalid_argument is thrown and nothing is written.
//   Nothing else throws; every call is thread-safe and keeps no state.
#pragma once

#include <span>

#include "symeig/eigh.hpp"

namespace symeig {

// The value f(A) and the derivative L = D f(A)[E].
struct Frechet {
    Matrix3 value;
    Matrix3 derivative;
};

struct Frechetf {
    Matrix3f value;
    Matrix3f derivative;
};

// The principal square root: the symmetric positive semidefinite X with X X = A.
Matrix3 sqrtm(const Matrix3& a);
Matrix3f sqrtm(const Matrix3f& a);
// The principal logarithm: the symmetric X with e^X = A.
Matrix3 logm(const Matrix3& a);
Matrix3f logm(const Matrix3f& a);
// The exponential.
Matrix3 expm(const Matrix3& a);
Matrix3f expm(const Matrix3f& a);
// The principal power A^p = V diag(lambda^p) V^T; each lambda^p as std::pow rounds it.
Matrix3 powm(const Matrix3& a, double p);
Matrix3f powm(const Matrix3f& a, float p);

Frechet sqrtm_frechet(const Matrix3& a, const Matrix3& e);
Frechetf sqrtm_frechet(const Matrix3f& a, const Matrix3f& e);
Frechet logm_frechet(const Matrix3& a, const Matrix3& e);
Frechetf logm_frechet(const Matrix3f& a, const Matrix3f& e);
Frechet expm_frechet(const Matrix3& a, const Matrix3& e);
Frechetf expm_frechet(const Matrix3f& a, const Matrix3f& e);
Frechet powm_frechet(const Matrix3& a, double p, const Matrix3& e);
Frechetf powm_frechet(const Matrix3f& a, float p, const Matrix3f& e);

void sqrtm(std::span<const Matrix3> a, std::span<Matrix3> out);
void sqrtm(std::span<const Matrix3f> a, std::span<Matrix3f> out);
void logm(std::span<const Matrix3> a, std::span<Matrix3> out);
void logm(std::span<const Matrix3f> a, std::span<Matrix3f> out);
void expm(std::span<const Matrix3> a, std::span<Matrix3> out);
void expm(std::span<const Matrix3f> a, std::span<Matrix3f> out);
void powm(std::span<const Matrix3> a, double p, std::span<Matrix3> out);
void powm(std::span<const Matrix3f> a, float p, std::span<Matrix3f> out);

void sqrtm_frechet(std::span<const Matrix3> a, std::span<const Matrix3> e, std::span<Frechet> out);
void sqrtm_frechet(std::span<const Matrix3f> a, std::span<const Matrix3f> e, std::span<Frechetf> out);
void logm_frechet(std::span<const Matrix3> a, std::span<const Matrix3> e, std::span<Frechet> out);
void logm_frechet(std::span<const Matrix3f> a, std::span<const Matrix3f> e, std::span<Frechetf> out);
void expm_frechet(std::span<const Matrix3> a, std::span<const Matrix3> e, std::span<Frechet> out);
void expm_frechet(std::span<const Matrix3f> a, std::span<const Matrix3f> e, std::span<Frechetf> out);
void powm_frechet(std::span<const Matrix3> a, double p, std::span<const Matrix3> e, std::span<Frechet> out);
void powm_frechet(std::span<const Matrix3f> a, float p, std::span<const Matrix3f> e,
                  std::span<Frechetf> out);

}  // namespace symeig
