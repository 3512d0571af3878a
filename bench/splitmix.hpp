// The benchmarks' random numbers: splitmix64, a fixed and portable stream, so that every build and
// machine times the same matrices.
#pragma once

#include <cstdint>

namespace symeig::bench {

struct Random {
    std::uint64_t state;
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15u);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9u;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebu;
        return z ^ (z >> 31);
    }
    // Uniform in the open interval (-1, 1): 53 random bits, -1 itself redrawn.
    double symmetric() {
        for (;;) {
            const double x = static_cast<double>(next() >> 11) * 0x1p-52 - 1.0;
            if (x != -1.0) return x;
        }
    }
    // Uniform in [0, 1): 53 random bits.
    double unit() { return static_cast<double>(next() >> 11) * 0x1p-53; }
};

}  // namespace symeig::bench
