// One chunk of eigenvalues in lanes, and the entry point that evaluates a matrix function and its
// first divided differences on them, dispatched at run time to the best SIMD target.
#pragma once

#include <cstddef>

namespace symeig::detail {

// A multiple of every vector length in doubles (SVE's largest is 32).
constexpr std::size_t chunk = 64;

enum class Function { sqrt, log, exp, pow };

// exp in lanes takes eigenvalues up to this (Highway's Exp is valid to 706); larger ones are the
// caller's, composed in a wider type.
constexpr double exp_lanes_limit = 706;

// Structure of arrays over the matrices of a chunk; a symmetric matrix as its lower triangle in
// the order 00, 10, 11, 20, 21, 22. In: lambda (ascending per matrix, inside the function's
// domain), v[k][i] = component i of eigenvector k, and with the derivative the direction e (finite).
// Out: value = V diag(f(lambda)) V^T and with the derivative L = V (F o (V^T E V)) V^T.
struct Chunk {
    alignas(64) double lambda[3][chunk];
    alignas(64) double v[3][3][chunk];
    alignas(64) double e[6][chunk];
    alignas(64) double value[6][chunk];
    alignas(64) double derivative[6][chunk];
};

// Lanes n and beyond, up to the next multiple of the vector length, are evaluated too: they must
// hold values of the domain.
void evaluate(Function fn, double p, Chunk& c, std::size_t n, bool derivative);

}  // namespace symeig::detail
