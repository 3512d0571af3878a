// The kernel's entry points, one per input and output type, dispatched at run time to the best
// SIMD target of the machine. They take any count, 0 included, and assume nothing about alignment.
#pragma once

#include <array>
#include <cstddef>

#include "symeig/eigh.hpp"

namespace symeig::detail {

void solve(const Matrix3* a, Eigensystem* out, std::size_t n);
void solve(const Matrix3f* a, Eigensystemf* out, std::size_t n);
void solve(const Matrix3* a, std::array<double, 3>* out, std::size_t n);
void solve(const Matrix3f* a, std::array<float, 3>* out, std::size_t n);
const char* target();

}  // namespace symeig::detail
