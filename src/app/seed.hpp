// The seed on standard input.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

namespace symeig {

// Reads one unsigned decimal number as the C conversion "%u" followed by a literal 'l' does:
// leading white space skipped, an optional sign, digits accumulated modulo 2^32 (a longer number
// wraps), a leading minus negating modulo 2^32, one 'l' right after the digits consumed. The
// character that ends the number is pushed back; nothing further is read. Returns nullopt when
// there is no number: end of input, a first non-blank that is neither sign nor digit, or a sign
// not followed by a digit.
std::optional<std::uint32_t> read_seed(std::FILE* in);

}  // namespace symeig
