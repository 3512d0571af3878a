#include "seed.hpp"

namespace symeig {
namespace {

// The C locale's white space and digits, whatever the process locale is.
bool is_space(int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(int c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::uint32_t> read_seed(std::FILE* in) {
    int c = std::getc(in);
    while (is_space(c)) {
        c = std::getc(in);
    }
    bool negative = false;
    if (c == '+' || c == '-') {
        negative = c == '-';
        c = std::getc(in);
    }
    if (!is_digit(c)) {
        if (c != EOF) {
            std::ungetc(c, in);
        }
        return std::nullopt;
    }
    std::uint32_t value = 0;
    while (is_digit(c)) {
        value = value * 10u + static_cast<std::uint32_t>(c - '0');  // wraps modulo 2^32
        c = std::getc(in);
    }
    if (c != 'l' && c != EOF) {
        std::ungetc(c, in);
    }
    return negative ? 0u - value : value;
}

}  // namespace symeig
