#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "generator.hpp"
#include "support/reference.hpp"
#include "symeig/solver.hpp"

namespace symeig {
namespace {

// FNV-1a over the bytes of a run of doubles.
std::uint64_t fnv1a(std::uint64_t hash, const double* values, std::size_t count) {
    unsigned char bytes[sizeof(double)];
    for (std::size_t i = 0; i < count; ++i) {
        std::memcpy(bytes, &values[i], sizeof bytes);
        for (unsigned char b : bytes) {
            hash = (hash ^ b) * 0x100000001b3u;
        }
    }
    return hash;
}

// Every bit of every result (eigenvalues and unit eigenvectors) of 10^6 of the program's matrices,
// hashed. The hash was recorded from the plain form of the solver, before any tuning for speed, so
// it guards every optimisation and every later change: a result that moves by one bit fails.
// The eigenvalues go through the math library's cos and atan2; the hash was taken with GNU libc
// 2.36 on x86-64, and another libm may differ in the last bit.
TEST(BitIdentity, MillionProgramMatrices) {
#if !defined(__GLIBC__) || !defined(__x86_64__)
    GTEST_SKIP() << "hash recorded with GNU libc on x86-64";
#endif
    Generator g;
    seed_generator(g, 1);
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (int n = 0; n < 1000000; ++n) {
        Matrix3 a;
        fill_matrix(g, a);
        const testing::Solved s = testing::solve(a);
        hash = fnv1a(hash, s.ev.data(), s.ev.size());
        for (const Vector3& v : s.vectors) {
            hash = fnv1a(hash, v.data(), v.size());
        }
    }
    EXPECT_EQ(hash, 0x09c6bc77cb44d0ddu) << std::hex << "hash 0x" << hash;
}

}  // namespace
}  // namespace symeig
