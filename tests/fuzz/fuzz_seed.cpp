// Arbitrary bytes on the seed reader's stream, against a plain reading of the conversion rules:
// the value (or no number) and how many bytes the reader took.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include "seed.hpp"

namespace {

struct Expected {
    std::optional<std::uint32_t> seed;
    long consumed;
};

// Blanks, a sign, digits modulo 2^32, then an 'l' if there is one. What ends the number is left
// unread; on failure so is the character that is not a digit (a sign before it is taken).
Expected reference(const std::uint8_t* s, std::size_t n) {
    std::size_t i = 0;
    while (i < n && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negative = false;
    if (i < n && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    if (i == n || s[i] < '0' || s[i] > '9') return {std::nullopt, static_cast<long>(i)};
    std::uint32_t value = 0;
    for (; i < n && s[i] >= '0' && s[i] <= '9'; ++i) value = value * 10u + (s[i] - '0');
    if (i < n && s[i] == 'l') ++i;
    return {negative ? 0u - value : value, static_cast<long>(i)};
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;  // fmemopen wants a buffer; the empty input is a unit test
    std::FILE* in = fmemopen(const_cast<std::uint8_t*>(data), size, "rb");
    if (in == nullptr) return 0;
    const auto got = symeig::read_seed(in);
    const long consumed = std::ftell(in);
    std::fclose(in);
    const Expected want = reference(data, size);
    if (got != want.seed || consumed != want.consumed) {
        std::fprintf(stderr, "read_seed: got %s%u after %ld bytes, want %s%u after %ld bytes\n",
                     got ? "" : "no number ", got.value_or(0), consumed,
                     want.seed ? "" : "no number ", want.seed.value_or(0), want.consumed);
        std::abort();
    }
    return 0;
}
