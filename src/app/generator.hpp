// The trials' pseudo-random generator: a 32-bit linear congruential generator.
#pragma once

#include <cstdint>

#include "symeig/solver.hpp"

namespace symeig {

struct Generator {
    std::uint32_t state;
};

// Sets the state to the seed, used as it is (0 included).
inline void seed_generator(Generator& g, std::uint32_t seed) { g.state = seed; }

// state <- state * 214013 + 2531011 (mod 2^32); returns bits 16 to 30 of the new state, 0..32767.
inline int next_random(Generator& g) {
    g.state = g.state * 214013u + 2531011u;
    return static_cast<int>((g.state >> 16) & 0x7FFFu);
}

// next_random() * 2^-15: exact, in [0, 32767/32768].
inline double uniform_unit(Generator& g) {
    return static_cast<double>(next_random(g)) * 3.0517578125e-05;
}

// A trial's matrix: the upper triangle row by row, (0,0), (0,1), (0,2), (1,1), (1,2), (2,2), each
// cell the first of two draws minus the second, mirrored below the diagonal; twelve draws in all.
inline void fill_matrix(Generator& g, Matrix3& a) {
    for (int i = 0; i < 3; ++i) {
        for (int j = i; j < 3; ++j) {
            const double u1 = uniform_unit(g);
            const double u2 = uniform_unit(g);
            a[i][j] = u1 - u2;
            a[j][i] = a[i][j];
        }
    }
}

}  // namespace symeig
