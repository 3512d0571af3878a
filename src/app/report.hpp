// The trial loop and every line of the report.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>

#include "symeig/solver.hpp"

namespace symeig {

// The prompt for the seed, in Shift_JIS: "乱数の種 (正の整数) = ".
inline constexpr char seed_prompt[] =
    "\x97\x90\x90\x94\x82\xcc\x8e\xed (\x90\xb3\x82\xcc\x90\xae\x90\x94) = ";

// Writes each of the count values with "%.14f\t", then "\n" (only "\n" for count <= 0).
void print_values(std::FILE* out, const double* values, int count);

// print_values for each row of the list, up to its null entry.
void print_rows(std::FILE* out, const RowList& rows, int count);

// The timed vector work of a trial: a unit eigenvector for each real part ev[0], ev[2], ev[4].
// Where A - lambda*I has rank one or zero, so that no 2x2 minor is non-zero, the vector comes from
// degenerate_eigenvector; nothing of an earlier trial is ever reused.
void solve_vectors(const RowList& rows, const EigenvalueSet& ev, std::array<Vector3, 3>& evec);

// Seeds the generator and writes the ten trials and the total time to out.
void run_trials(std::FILE* out, std::uint32_t seed);

}  // namespace symeig
