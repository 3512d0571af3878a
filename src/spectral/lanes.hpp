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

// Structure of arrays over the matrices of a chunk. In: lambda (ascending per matrix, inside the
// function's domain). Out: f[k] = f(lambda_k) and, with the derivative,
// difference[k][l] = f[lambda_k, lambda_l] for k >= l.
struct Chunk {
    alignas(64) double lambda[3][chunk];
    alignas(64) double f[3][chunk];
    alignas(64) double difference[3][3][chunk];
};

// Lanes n and beyond, up to the next multiple of the vector length, are evaluated too: they must
// hold values of the domain.
void evaluate(Function fn, double p, Chunk& c, std::size_t n, bool derivative);

}  // namespace symeig::detail
