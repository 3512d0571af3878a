/*
 * Pins the integer stream, its scaling to [0, 1) and the order in which a matrix consumes it. A
 * change to one of these also changes the matrices behind the hash in the bit identity test.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "generator.hpp"

namespace symeig {
namespace {

TEST(Generator, StreamForSeedOne) {
    // state(n+1) = state(n) * 214013 + 2531011 mod 2^32, output bits 16..30.
    constexpr int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    Generator g;
    seed_generator(g, 1);
    for (int value : expected) {
        EXPECT_EQ(next_random(g), value);
    }
}

TEST(Generator, SeedZeroAndWrapAround) {
    Generator g;
    seed_generator(g, 0);
    EXPECT_EQ(next_random(g), 38);  // 2531011 >> 16
    EXPECT_EQ(g.state, 2531011u);
    seed_generator(g, 0xFFFFFFFFu);
    next_random(g);
    // The seed is -1 modulo 2^32, so the state becomes 2531011 - 214013 = 2316998. The 64-bit
    // product keeps every bit until the cast reduces it.
    EXPECT_EQ(g.state, static_cast<std::uint32_t>(0xFFFFFFFFull * 214013u + 2531011u));
}

TEST(Generator, UniformUnitIsExactMultipleOfTwoToMinus15) {
    Generator g;
    seed_generator(g, 1);
    EXPECT_EQ(uniform_unit(g), 41.0 / 32768.0);
    seed_generator(g, 12345);
    for (int i = 0; i < 100000; ++i) {
        const double u = uniform_unit(g);
        ASSERT_GE(u, 0.0);
        ASSERT_LE(u, 32767.0 / 32768.0);
        ASSERT_EQ(u * 32768.0, static_cast<double>(static_cast<int>(u * 32768.0)));
    }
}

// Cells (0,0), (0,1), (0,2), (1,1), (1,2), (2,2) from draw pairs in that order, mirrored; the next
// matrix goes on with the stream.
TEST(Generator, MatrixFillOrder) {
    Generator g, reference;
    seed_generator(g, 7);
    seed_generator(reference, 7);
    for (int trial = 0; trial < 3; ++trial) {
        Matrix3 a;
        fill_matrix(g, a);
        const int cells[6][2] = {{0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};
        for (const auto& cell : cells) {
            // Two statements fix the order of the draws; the operands of a single subtraction
            // could be evaluated either way round. Each trial takes 12 draws here, so a different
            // count in fill_matrix would put the next trial out of step.
            const double first = uniform_unit(reference);
            const double second = uniform_unit(reference);
            EXPECT_EQ(a[cell[0]][cell[1]], first - second);
            EXPECT_EQ(a[cell[1]][cell[0]], first - second);
        }
    }
}

}  // namespace
}  // namespace symeig
