#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>

#include "seed.hpp"

namespace symeig {
namespace {

struct SeedCase {
    const char* input;
    std::optional<std::uint32_t> seed;
    const char* rest;  // what is left unread on the stream
};

// Feeds the input through a real stream, so pushing back and stopping are observed too.
TEST(Seed, ConversionRules) {
    const SeedCase cases[] = {
        {"1\n", 1u, "\n"},
        {"  \t\n 42 7", 42u, " 7"},
        {"+7", 7u, ""},
        {"0", 0u, ""},
        {"-1", 4294967295u, ""},
        {"-0", 0u, ""},
        {"4294967295", 4294967295u, ""},
        {"4294967296", 0u, ""},                 // wraps modulo 2^32
        {"99999999999", 1215752191u, ""},       // 99999999999 mod 2^32
        {"12l3", 12u, "3"},                     // one 'l' right after the digits is read
        {"12ll", 12u, "l"},
        {"12 l", 12u, " l"},
        {"12L", 12u, "L"},
        {"007x", 7u, "x"},
        {"", std::nullopt, ""},
        {"   ", std::nullopt, ""},
        {"abc", std::nullopt, "abc"},
        {"+x", std::nullopt, "x"},
        {"-", std::nullopt, ""},
        {"--1", std::nullopt, "-1"},
        {"0x10", 0u, "x10"},
    };
    for (const SeedCase& c : cases) {
        std::FILE* f = std::tmpfile();
        ASSERT_NE(f, nullptr);
        std::fputs(c.input, f);
        std::rewind(f);
        EXPECT_EQ(read_seed(f), c.seed) << "input \"" << c.input << "\"";
        std::string rest;
        for (int ch = std::getc(f); ch != EOF; ch = std::getc(f)) {
            rest += static_cast<char>(ch);
        }
        EXPECT_EQ(rest, c.rest) << "input \"" << c.input << "\"";
        std::fclose(f);
    }
}

}  // namespace
}  // namespace symeig
