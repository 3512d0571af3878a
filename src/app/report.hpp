// The trial loop and every line of the report.
#pragma once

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

// Seeds the generator and writes the ten trials and the total time to out.
void run_trials(std::FILE* out, std::uint32_t seed);

}  // namespace symeig
