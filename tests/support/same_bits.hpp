// Equality to the bit of two values of one type (a number, a vector, an eigen-system): -0 differs
// from +0, and a NaN equals only a NaN of the same bits.
#pragma once

#include <cstring>
#include <type_traits>

namespace symeig::testing {

template <class T>
bool same_bits(const T& a, const T& b) {
    static_assert(std::is_trivially_copyable_v<T>);
    return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace symeig::testing
