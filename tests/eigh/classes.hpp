// Classes of symmetric matrices for the accuracy tests, from the easy to the hard: a table of
// named generators, each drawing one matrix (full, exactly symmetric) from a seeded generator.
#pragma once

#include <array>
#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace symeig::testing {

using Rng = std::mt19937_64;
using LongMatrix3 = std::array<std::array<long double, 3>, 3>;

inline long double uniform(Rng& rng, long double lo, long double hi) {
    return lo + (hi - lo) * static_cast<long double>(rng() >> 11) * 0x1p-53L;
}

// A random rotation from a random unit quaternion.
inline LongMatrix3 random_rotation(Rng& rng) {
    std::normal_distribution<double> normal;
    long double w = normal(rng), x = normal(rng), y = normal(rng), z = normal(rng);
    const long double n = std::sqrt(w * w + x * x + y * y + z * z);
    w /= n, x /= n, y /= n, z /= n;
    return {{{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
             {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
             {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}}};
}

// A rotation by the small angle theta about a random axis: the identity to within theta.
inline LongMatrix3 small_rotation(Rng& rng, long double theta) {
    std::normal_distribution<double> normal;
    long double x = normal(rng), y = normal(rng), z = normal(rng);
    const long double n = std::sqrt(x * x + y * y + z * z);
    x /= n, y /= n, z /= n;
    const long double s = std::sin(theta), c = 1 - std::cos(theta);
    return {{{1 - c * (y * y + z * z), c * x * y - s * z, c * x * z + s * y},
             {c * x * y + s * z, 1 - c * (x * x + z * z), c * y * z - s * x},
             {c * x * z - s * y, c * y * z + s * x, 1 - c * (x * x + y * y)}}};
}

// Q diag(d) Q^T for the rotation q, rounded once to T and exactly symmetric.
template <class T>
std::array<std::array<T, 3>, 3> rotated(const LongMatrix3& q, std::array<long double, 3> d) {
    std::array<std::array<T, 3>, 3> a;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j <= i; ++j) {
            long double s = 0;
            for (int k = 0; k < 3; ++k) s += q[i][k] * d[k] * q[j][k];
            a[i][j] = a[j][i] = static_cast<T>(s);
        }
    }
    return a;
}

template <class T>
std::array<std::array<T, 3>, 3> rotated(Rng& rng, std::array<long double, 3> d) {
    return rotated<T>(random_rotation(rng), d);
}

template <class T>
std::array<std::array<T, 3>, 3> symmetric(Rng& rng, const std::function<long double(int, int)>& entry) {
    std::array<std::array<T, 3>, 3> a;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j) a[i][j] = a[j][i] = static_cast<T>(entry(i, j));
    (void)rng;
    return a;
}

template <class T>
struct MatrixClass {
    std::string name;
    std::function<std::array<std::array<T, 3>, 3>(Rng&)> draw;
};

// Every class of the accuracy contract. Scales run from subnormal entries up to 2^1000 in double
// and 2^100 in float.
template <class T>
std::vector<MatrixClass<T>> matrix_classes() {
    using M = std::array<std::array<T, 3>, 3>;
    auto u = [](Rng& rng) { return uniform(rng, -1, 1); };
    std::vector<MatrixClass<T>> classes = {
        {"uniform", [=](Rng& rng) { return symmetric<T>(rng, [&](int, int) { return u(rng); }); }},
        {"distinct", [=](Rng& rng) { return rotated<T>(rng, {u(rng), u(rng), u(rng)}); }},
        {"exactly double", [=](Rng& rng) {
             const long double a = u(rng);
             return rotated<T>(rng, {a, a, u(rng)});
         }},
        {"exactly triple", [=](Rng& rng) {
             const long double a = u(rng);
             return rotated<T>(rng, {a, a, a});
         }},
        {"near triple", [=](Rng& rng) {
             const long double a = u(rng);
             return rotated<T>(rng, {a, a * (1 + 1e-9L * u(rng)), a * (1 + 1e-9L * u(rng))});
         }},
        {"rank one", [=](Rng& rng) { return rotated<T>(rng, {0, 0, u(rng)}); }},
        {"zero", [](Rng&) { return M{}; }},
        {"c I", [=](Rng& rng) {
             const T c = static_cast<T>(u(rng));
             return M{{{c, 0, 0}, {0, c, 0}, {0, 0, c}}};
         }},
        {"diagonal with repeats", [=](Rng& rng) {
             const T x = static_cast<T>(u(rng)), y = static_cast<T>(u(rng));
             const T d[3] = {x, (rng() & 1) ? x : y, (rng() & 1) ? x : y};
             return M{{{d[0], 0, 0}, {0, d[1], 0}, {0, 0, d[2]}}};
         }},
        {"graded 1e-150..1e150", [=](Rng& rng) {
             // D H D with D = diag(10^e), e uniform in [-75, 75] for float's 1e-18..1e18.
             const long double reach = sizeof(T) == 8 ? 75 : 9;
             const long double e[3] = {std::pow(10.0L, uniform(rng, -reach, reach)),
                                       std::pow(10.0L, uniform(rng, -reach, reach)),
                                       std::pow(10.0L, uniform(rng, -reach, reach))};
             return symmetric<T>(rng, [&](int i, int j) { return e[i] * u(rng) * e[j]; });
         }},
    };
    // Eigenvectors within 1e-170 .. 1e-20 of the axes: off-diagonal entries far below the diagonal.
    classes.push_back({"nearly diagonal", [=](Rng& rng) {
                           const long double theta = std::pow(10.0L, uniform(rng, sizeof(T) == 8 ? -170 : -30, -20));
                           return rotated<T>(small_rotation(rng, theta), {u(rng), u(rng), u(rng)});
                       }});
    for (long double gap : {1e-4L, 1e-8L, 1e-12L, 1e-15L}) {
        classes.push_back({"near double, gap " + std::to_string(static_cast<double>(gap)).substr(0, 8),
                           [=](Rng& rng) {
                               const long double a = u(rng);
                               return rotated<T>(rng, {a, a + gap * (std::fabs(a) + 0.5L), u(rng)});
                           }});
    }
    const std::vector<int> scales = sizeof(T) == 8 ? std::vector<int>{-1070, -1040, -1000, -500, 500, 1000}
                                                   : std::vector<int>{-145, -130, -100, -60, 60, 100};
    for (int s : scales) {
        classes.push_back({"uniform times 2^" + std::to_string(s), [=](Rng& rng) {
                               return symmetric<T>(rng, [&](int, int) { return std::ldexp(u(rng), s); });
                           }});
    }
    return classes;
}

}  // namespace symeig::testing
