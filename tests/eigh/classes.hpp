// Classes of symmetric matrices for the accuracy tests, from the easy to the hard: a table of
// named generators, each drawing matrix number i of its class (full, exactly symmetric) from a
// seeded generator. The hard classes sweep their magnitude continuously: the exponent of a
// coupling, a gap or a scale is drawn afresh for every matrix, over the whole range of the type.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <functional>
#include <limits>
#include <numbers>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "support/quad_reference.hpp"
#include "support/rotation.hpp"

namespace symeig::testing {

template <class T>
using Mat = std::array<std::array<T, 3>, 3>;

inline long double uniform(Rng& rng, long double lo, long double hi) {
    return lo + (hi - lo) * static_cast<long double>(rng() >> 11) * 0x1p-53L;
}

inline long double random_sign(Rng& rng) { return (rng() & 1) ? 1 : -1; }

// 2^-k with k uniform in [lo, hi]: a magnitude log-uniform over that range.
inline long double log_uniform(Rng& rng, long double lo, long double hi) { return std::exp2(-uniform(rng, lo, hi)); }

// A number of either sign with a random significand and exponent in [0, 16]: at least 1, so that a
// part 2^-1074 of it is still representable.
inline long double significand_and_exponent(Rng& rng) {
    return random_sign(rng) * std::ldexp(uniform(rng, 1, 2), static_cast<int>(rng() % 17));
}

// The powers of two a class sweeps for the type T: 2^-kDeepest is its smallest subnormal, and
// entries of magnitude below 2^kTop leave every eigenvalue finite (|lambda| <= 3 max |a_ij|).
template <class T>
struct Range {
    static constexpr int kDeepest = std::numeric_limits<T>::digits - std::numeric_limits<T>::min_exponent;
    static constexpr int kTop = std::numeric_limits<T>::max_exponent - 2;
};

// A rotation by the small angle theta about a random axis: the identity to within theta.
inline LongMatrix small_rotation(Rng& rng, long double theta) {
    std::normal_distribution<long double> normal;
    long double x = normal(rng), y = normal(rng), z = normal(rng);
    const long double n = std::sqrt(x * x + y * y + z * z);
    return axis_rotation(x / n, y / n, z / n, theta);
}

template <class T>
Mat<T> rotated(Rng& rng, std::array<long double, 3> d) {
    return rotated<T>(random_rotation(rng), d);
}

// The matrix of the entries entry(i, j), i >= j, each rounded once to T.
template <class T>
Mat<T> symmetric(const std::function<long double(int, int)>& entry) {
    Mat<T> a;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j) a[i][j] = a[j][i] = static_cast<T>(entry(i, j));
    return a;
}

// c whose significand is drawn afresh until its rounded mean ((c + c) + c) (1/3) in T equals c
// (mean_exact) or differs from it: a shift by that mean leaves one ulp times I behind on about a
// third of all c, and never on a power of two.
template <class T>
T constant_diagonal(Rng& rng, bool mean_exact) {
    for (;;) {
        const T c = static_cast<T>(significand_and_exponent(rng));
        const T mean = ((c + c) + c) * (T(1) / T(3));
        if ((mean == c) == mean_exact) return c;
    }
}

// E with ||E||_F = size, of the shape i mod 4: random symmetric, random off the diagonal only,
// rank one (s w w^T), or one off-diagonal entry.
inline LongMatrix perturbation(Rng& rng, size_t i, long double size) {
    std::normal_distribution<long double> normal;
    LongMatrix e{};
    switch (i % 4) {
        case 0:
        case 1:
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c <= r; ++c) e[r][c] = e[c][r] = (r == c && i % 4 == 1) ? 0 : normal(rng);
            break;
        case 2: {
            const long double w[3] = {normal(rng), normal(rng), normal(rng)};
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) e[r][c] = w[r] * w[c];
            break;
        }
        default: {
            const int cells[3][2] = {{1, 0}, {2, 0}, {2, 1}};
            const auto& cell = cells[rng() % 3];
            e[cell[0]][cell[1]] = e[cell[1]][cell[0]] = random_sign(rng);
        }
    }
    long double norm2 = 0;
    for (const auto& row : e)
        for (long double x : row) norm2 += x * x;
    const long double k = size / std::sqrt(norm2);
    for (auto& row : e)
        for (long double& x : row) x *= k;
    return e;
}

// c I + E with ||E|| / |c| = 2^-k, k uniform over the type's whole range.
template <class T>
Mat<T> constant_plus_small(Rng& rng, size_t i, bool mean_exact) {
    const T c = constant_diagonal<T>(rng, mean_exact);
    const LongMatrix e = perturbation(rng, i, std::fabs(c) * log_uniform(rng, 1, Range<T>::kDeepest));
    return symmetric<T>([&](int r, int s) { return (r == s ? c : 0) + e[r][s]; });
}

// A diagonal of entries y - 1 ulp, y, y + 1 ulp (at least two different) and couplings of
// |y| 2^-k, k uniform over the type's range and up to 20 further powers apart, a quarter zero.
template <class T>
Mat<T> ulps_apart(Rng& rng) {
    const T y = static_cast<T>(significand_and_exponent(rng));
    const T step[3] = {std::nextafter(y, -std::numeric_limits<T>::infinity()), y,
                       std::nextafter(y, std::numeric_limits<T>::infinity())};
    T d[3] = {y, step[(rng() & 1) ? 0 : 2], step[rng() % 3]};
    std::shuffle(d, d + 3, rng);
    const long double k = uniform(rng, 1, Range<T>::kDeepest);
    return symmetric<T>([&](int r, int s) -> long double {
        if (r == s) return d[r];
        if (rng() % 4 == 0) return 0;
        return uniform(rng, -1, 1) * std::fabs(y) * std::exp2(-k - uniform(rng, 0, 20));
    });
}

// The block R(theta) diag(x, x + g) R(theta)^T, g = |x| 2^-k with k uniform over the type's range,
// beside a decoupled entry e in a random row: e = x (a triple to within g), -x, a random
// multiple of x, or x + 1 ulp, by i mod 4.
template <class T>
Mat<T> decoupled_beside_pair(Rng& rng, size_t i) {
    const T x = static_cast<T>(significand_and_exponent(rng));
    const long double g = std::fabs(x) * log_uniform(rng, 1, Range<T>::kDeepest);
    const long double theta = uniform(rng, 0, std::numbers::pi_v<long double>);
    const long double sn = std::sin(theta), cs = std::cos(theta);
    const long double block[2][2] = {{x + g * sn * sn, g * sn * cs}, {g * sn * cs, x + g * cs * cs}};
    const long double e[4] = {x, -x, x * uniform(rng, -1, 1), std::nextafter(x, std::numeric_limits<T>::infinity())};
    const int alone = static_cast<int>(rng() % 3);
    int at[3], next = 0;
    for (int r = 0; r < 3; ++r) at[r] = r == alone ? -1 : next++;
    return symmetric<T>([&](int r, int s) -> long double {
        if (r == alone || s == alone) return r == s ? e[i % 4] : 0;
        return block[at[r]][at[s]];
    });
}

// Uniform entries in [-1, 1] times 2^s, s running over every power of two from the smallest
// subnormal to the top in a fixed order that spreads any first n draws over the whole range.
template <class T>
Mat<T> scaled_uniform(Rng& rng, size_t i) {
    constexpr int lo = -Range<T>::kDeepest, count = Range<T>::kTop - lo + 1;
    int stride = count * 618 / 1000;
    while (std::gcd(stride, count) != 1) ++stride;
    const int s = lo + static_cast<int>((i * static_cast<size_t>(stride)) % count);
    return symmetric<T>([&](int, int) { return std::ldexp(uniform(rng, -1, 1), s); });
}

// Q diag(lambda) Q^T with |lambda_0| within 4 ulps of the largest finite number, lambda_1 another
// such, a random multiple of it or zero (by i mod 3) and lambda_2 a random multiple, drawn again
// until the stored matrix is finite and its exact eigenvalues (the reference's) all are finite.
template <class T>
Mat<T> near_overflow(Rng& rng, size_t i) {
    const long double top = std::numeric_limits<T>::max();
    const long double ulp = top - std::nextafter(std::numeric_limits<T>::max(), T(0));
    for (;;) {
        auto near_top = [&] { return random_sign(rng) * (top - static_cast<long double>(rng() % 5) * ulp); };
        const long double l0 = near_top();
        const long double l1 = i % 3 == 0 ? near_top() : i % 3 == 1 ? top * uniform(rng, -1, 1) : 0;
        const Mat<T> a = rotated<T>(rng, {l0, l1, top * uniform(rng, -1, 1)});
        bool finite = true;
        for (const auto& row : a)
            for (T x : row) finite = finite && std::isfinite(x);
        if (finite && quad_norm(quad_eigh(a)) <= static_cast<Quad>(std::numeric_limits<T>::max())) return a;
    }
}

template <class T>
struct MatrixClass {
    std::string name;
    std::function<Mat<T>(Rng&, size_t)> draw;  // matrix number i of the class
};

// Every class of the accuracy contract, in double and float, each over the type's whole range.
template <class T>
std::vector<MatrixClass<T>> matrix_classes() {
    using M = Mat<T>;
    auto u = [](Rng& rng) { return uniform(rng, -1, 1); };
    std::vector<MatrixClass<T>> classes = {
        {"uniform", [=](Rng& rng, size_t) { return symmetric<T>([&](int, int) { return u(rng); }); }},
        {"distinct", [=](Rng& rng, size_t) { return rotated<T>(rng, {u(rng), u(rng), u(rng)}); }},
        {"exactly double", [=](Rng& rng, size_t) {
             const long double a = u(rng);
             return rotated<T>(rng, {a, a, u(rng)});
         }},
        {"exactly triple", [=](Rng& rng, size_t) {
             const long double a = u(rng);
             return rotated<T>(rng, {a, a, a});
         }},
        {"near triple", [=](Rng& rng, size_t) {
             const long double a = u(rng);
             return rotated<T>(rng, {a, a * (1 + 1e-9L * u(rng)), a * (1 + 1e-9L * u(rng))});
         }},
        {"rank one", [=](Rng& rng, size_t) { return rotated<T>(rng, {0, 0, u(rng)}); }},
        {"zero", [](Rng&, size_t) { return M{}; }},
        {"c I", [=](Rng& rng, size_t) {
             const T c = static_cast<T>(u(rng));
             return M{{{c, 0, 0}, {0, c, 0}, {0, 0, c}}};
         }},
        {"diagonal with repeats", [=](Rng& rng, size_t) {
             const T x = static_cast<T>(u(rng)), y = static_cast<T>(u(rng));
             const T d[3] = {x, (rng() & 1) ? x : y, (rng() & 1) ? x : y};
             return M{{{d[0], 0, 0}, {0, d[1], 0}, {0, 0, d[2]}}};
         }},
        {"graded 1e-150..1e150", [=](Rng& rng, size_t) {
             // D H D with D = diag(10^e), e uniform in [-75, 75] for float's 1e-18..1e18.
             const long double reach = sizeof(T) == 8 ? 75 : 9;
             const long double e[3] = {std::pow(10.0L, uniform(rng, -reach, reach)),
                                       std::pow(10.0L, uniform(rng, -reach, reach)),
                                       std::pow(10.0L, uniform(rng, -reach, reach))};
             return symmetric<T>([&](int i, int j) { return e[i] * u(rng) * e[j]; });
         }},
        // Eigenvectors within 1e-170 .. 1e-20 of the axes: off-diagonal entries far below the diagonal.
        {"nearly diagonal", [=](Rng& rng, size_t) {
             const long double theta = std::pow(10.0L, uniform(rng, sizeof(T) == 8 ? -170 : -30, -20));
             return rotated<T>(small_rotation(rng, theta), {u(rng), u(rng), u(rng)});
         }},
        {"c I + E, mean of c inexact", [](Rng& rng, size_t i) { return constant_plus_small<T>(rng, i, false); }},
        {"c I + E, mean of c exact", [](Rng& rng, size_t i) { return constant_plus_small<T>(rng, i, true); }},
        {"diagonal 1 ulp apart + couplings", [](Rng& rng, size_t) { return ulps_apart<T>(rng); }},
        {"decoupled entry beside a near pair", decoupled_beside_pair<T>},
        {"uniform times every 2^s", scaled_uniform<T>},
        {"eigenvalues near the largest finite", near_overflow<T>},
    };
    for (long double gap : {1e-4L, 1e-8L, 1e-12L, 1e-15L}) {
        classes.push_back({"near double, gap " + std::to_string(static_cast<double>(gap)).substr(0, 8),
                           [=](Rng& rng, size_t) {
                               const long double a = u(rng);
                               return rotated<T>(rng, {a, a + gap * (std::fabs(a) + 0.5L), u(rng)});
                           }});
    }
    return classes;
}

}  // namespace symeig::testing
