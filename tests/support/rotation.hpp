// Rotations and Q diag(d) Q^T in long double: test matrices whose spectrum is known before the
// one rounding to the stored type. Shared by the program solver's tests, the library solver's
// tests and the accuracy report, whose fixed matrices depend on these exact draws and roundings.
#pragma once

#include <array>
#include <cmath>
#include <random>

namespace symeig::testing {

using Rng = std::mt19937_64;
using LongMatrix = std::array<std::array<long double, 3>, 3>;

// A uniformly distributed rotation: the unit quaternion of four normal draws (w, x, y, z).
inline LongMatrix random_rotation(Rng& rng) {
    std::normal_distribution<long double> normal;
    long double w = normal(rng), x = normal(rng), y = normal(rng), z = normal(rng);
    const long double n = std::sqrt(w * w + x * x + y * y + z * z);
    w /= n, x /= n, y /= n, z /= n;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)},
             {2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)},
             {2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}};
}

// The rotation by theta about the unit axis (x, y, z) (Rodrigues), written with 1 - cos theta so
// that a small angle gives the identity to within theta.
inline LongMatrix axis_rotation(long double x, long double y, long double z, long double theta) {
    const long double s = std::sin(theta), c = 1 - std::cos(theta);
    return {{{1 - c * (y * y + z * z), c * x * y - s * z, c * x * z + s * y},
             {c * x * y + s * z, 1 - c * (x * x + z * z), c * y * z - s * x},
             {c * x * z - s * y, c * y * z + s * x, 1 - c * (x * x + y * y)}}};
}

// Q diag(d) Q^T, each entry (i, j), i <= j, summed in long double and rounded once to T; the
// matrix is exactly symmetric.
template <class T>
std::array<std::array<T, 3>, 3> rotated(const LongMatrix& q, const std::array<long double, 3>& d) {
    std::array<std::array<T, 3>, 3> a;
    for (int i = 0; i < 3; ++i) {
        for (int j = i; j < 3; ++j) {
            long double sum = 0;
            for (int k = 0; k < 3; ++k) sum += q[i][k] * d[k] * q[j][k];
            a[i][j] = a[j][i] = static_cast<T>(sum);
        }
    }
    return a;
}

}  // namespace symeig::testing
