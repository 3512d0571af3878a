// The matrices that the benchmark and the accuracy report share: the program's own generator.
#pragma once

#include <cstddef>
#include <vector>

#include "generator.hpp"
#include "symeig/solver.hpp"

namespace symeig::bench {

// count matrices drawn exactly as the program's trials draw them, from the given seed.
inline std::vector<Matrix3> program_matrices(std::size_t count, std::uint32_t seed) {
    Generator g;
    seed_generator(g, seed);
    std::vector<Matrix3> pool(count);
    for (Matrix3& a : pool) {
        fill_matrix(g, a);
    }
    return pool;
}

}  // namespace symeig::bench
