// Classes of symmetric test matrices, from the easy to the hard ones for a closed form: repeated,
// close and clustered eigenvalues, rank one, graded, subnormal and extreme scales. Shared by the
// accuracy tests and the accuracy report, so that both speak of the same matrices.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "rotation.hpp"
#include "symeig/solver.hpp"

namespace symeig::testing {

// How many matrices a class deserves: as many as the program's own (large), a tenth (small), or
// one, for a class of a single matrix.
enum class ClassSize { large, small, single };

// A class: its name, a draw of one matrix, its size, and for the classes with a gap g between two
// eigenvalues, g and which of the two families (0: 1 and 1 + g, 1: 2 and 2 + g) it belongs to.
struct MatrixClass {
    std::string name;
    std::function<Matrix3(Rng&)> draw;
    ClassSize size = ClassSize::small;
    double gap = 0;
    int family = 0;
};

inline double uniform(Rng& rng) { return std::uniform_real_distribution<double>(-1.0, 1.0)(rng); }
inline int integer(Rng& rng, int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

inline Matrix3 symmetric_uniform(Rng& rng, double scale) {
    Matrix3 a;
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) a[i][j] = a[j][i] = uniform(rng) * scale;
    return a;
}

// Q diag(d) Q^T for a uniformly random rotation Q, rounded to double.
inline Matrix3 rotated(Rng& rng, long double d0, long double d1, long double d2) {
    return rotated<double>(random_rotation(rng), {d0, d1, d2});
}

// Q diag(d) Q^T for a rotation Q fixed by a seed of its own, for single test matrices.
inline Matrix3 rotated_fixed(long double d0, long double d1, long double d2) {
    Rng rng(7);
    return rotated(rng, d0, d1, d2);
}

// diag with a value repeated: small integers over 8, in a random order.
inline Matrix3 diagonal_repeated(Rng& rng) {
    double d[3] = {integer(rng, -16, 16) / 8.0, integer(rng, -16, 16) / 8.0, 0};
    d[2] = d[integer(rng, 0, 1)];
    std::shuffle(d, d + 3, rng);
    return {{{d[0], 0, 0}, {0, d[1], 0}, {0, 0, d[2]}}};
}

// c I + s w w^T with integer w and dyadic c, s: the eigenvalues c, c and c + s |w|^2, exactly.
inline Matrix3 exact_double(Rng& rng) {
    const double w[3] = {1.0 * integer(rng, -8, 8), 1.0 * integer(rng, -8, 8), 1.0 * integer(rng, 1, 8)};
    const double c = integer(rng, -64, 64) / 16.0;
    const double s = integer(rng, 1, 64) / 64.0 * (integer(rng, 0, 1) ? 1 : -1);
    Matrix3 a;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = s * w[i] * w[j] + (i == j ? c : 0.0);
    return a;
}

// s v v^T with v of 20-bit integers over 2^20: the stored matrix has rank one exactly.
inline Matrix3 exact_rank_one(Rng& rng) {
    double v[3];
    for (double& x : v) x = integer(rng, -(1 << 20), 1 << 20) * 0x1p-20;
    const double s = uniform(rng);
    Matrix3 a;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = s * (v[i] * v[j]);
    return a;
}

// v v^T with v uniform, rounded: rank one to roundoff.
inline Matrix3 rounded_rank_one(Rng& rng) {
    const double v[3] = {uniform(rng), uniform(rng), uniform(rng)};
    Matrix3 a;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) a[i][j] = v[i] * v[j];
    return a;
}

// D S D with S uniform and D = diag(10^e), e uniform in [-75, 75]: entries from 1e-150 to 1e150.
inline Matrix3 graded(Rng& rng) {
    double d[3];
    for (double& x : d) x = std::pow(10.0, 75 * uniform(rng));
    Matrix3 a = symmetric_uniform(rng, 1);
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) a[i][j] = a[j][i] = d[i] * a[i][j] * d[j];
    return a;
}

inline Matrix3 identity_times(double c) { return {{{c, 0, 0}, {0, c, 0}, {0, 0, c}}}; }

// Every class but the program's own matrices, in the order of the report.
inline std::vector<MatrixClass> matrix_classes() {
    std::vector<MatrixClass> classes = {
        {"uniform entries in [-1, 1]", [](Rng& r) { return symmetric_uniform(r, 1); }, ClassSize::large},
        {"Q diag(d) Q^T, d uniform in [-1, 1]",
         [](Rng& r) { return rotated(r, uniform(r), uniform(r), uniform(r)); }},
        {"diagonal, a value repeated", diagonal_repeated},
        {"c I + s w w^T (exact double)", exact_double},
        {"Q diag(1, 1, 2) Q^T", [](Rng& r) { return rotated(r, 1, 1, 2); }},
    };
    for (double g : {1e-4, 1e-6, 1e-8, 1e-10, 1e-12, 1e-15}) {
        const long double lg = g;
        char name[64];
        std::snprintf(name, sizeof name, "Q diag(1, 1+g, 2) Q^T, g = %g", g);
        classes.push_back({name, [lg](Rng& r) { return rotated(r, 1, 1 + lg, 2); }, ClassSize::small, g, 0});
        std::snprintf(name, sizeof name, "Q diag(1, 2, 2+g) Q^T, g = %g", g);
        classes.push_back({name, [lg](Rng& r) { return rotated(r, 1, 2, 2 + lg); }, ClassSize::small, g, 1});
    }
    const std::vector<MatrixClass> rest = {
        {"Q diag(1, 1+g1, 1+g2) Q^T, g1, g2 in [1e-12, 1e-4] (near-triple)",
         [](Rng& r) {
             const long double g1 = std::pow(10.0L, -8 + 4 * uniform(r));
             const long double g2 = std::pow(10.0L, -8 + 4 * uniform(r));
             return rotated(r, 1, 1 + g1, 1 + g2);
         }},
        {"Q diag(1, 1+g1, 1+g2) Q^T, g1, g2 in [1e-3, 0.3] (cluster)",
         [](Rng& r) {
             const long double g1 = 0.3L * std::pow(10.0L, -1.25 + 1.25 * uniform(r));
             const long double g2 = 0.3L * std::pow(10.0L, -1.25 + 1.25 * uniform(r));
             return rotated(r, 1, 1 + g1, 1 + g2);
         }},
        {"Q diag(1, 1+g, 1+g) Q^T, g in [1e-3, 0.3] (double in a cluster)",
         [](Rng& r) {
             const long double g = 0.3L * std::pow(10.0L, -1.25 + 1.25 * uniform(r));
             return rotated(r, 1, 1 + g, 1 + g);
         }},
        {"s v v^T, exactly rank one", exact_rank_one},
        {"v v^T, v uniform (rounded)", rounded_rank_one},
        {"graded D S D, entries 1e-150 to 1e150", graded},
        {"uniform entries x 2^-1070 (subnormal)", [](Rng& r) { return symmetric_uniform(r, 0x1p-1070); }},
        {"uniform entries x 2^k, k in [-1070, 1000]",
         [](Rng& r) { return symmetric_uniform(r, std::ldexp(1.0, integer(r, -1070, 1000))); }},
        {"c I, c uniform in [-4, 4]", [](Rng& r) { return identity_times(4 * uniform(r)); }},
        {"zero", [](Rng&) { return Matrix3{}; }, ClassSize::single},
    };
    classes.insert(classes.end(), rest.begin(), rest.end());
    return classes;
}

}  // namespace symeig::testing
