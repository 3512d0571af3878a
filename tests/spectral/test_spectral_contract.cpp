// The contract of symeig/spectral.hpp beyond accuracy: NaN exactly where the domain ends or an
// entry is not finite, exp's overflow, sizes, batches across chunk boundaries, results that are
// exact, and the self-adjointness of the derivative.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "symeig/spectral.hpp"

namespace symeig {
namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

Matrix3 diagonal(double x, double y, double z) { return {{{x, 0, 0}, {0, y, 0}, {0, 0, z}}}; }

// Q diag(x, y, z) Q^T for a fixed rotation, rounded.
Matrix3 rotated(double x, double y, double z) {
    const double q[3][3] = {{0.36, 0.48, -0.8}, {-0.8, 0.6, 0}, {0.48, 0.64, 0.6}};  // exact rows
    const double d[3] = {x, y, z};
    Matrix3 a{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) a[i][j] += q[k][i] * d[k] * q[k][j];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < i; ++j) a[j][i] = a[i][j];
    return a;
}

const Matrix3 direction{{{0.5, 0.25, -0.75}, {0.25, -1, 0.125}, {-0.75, 0.125, 2}}};

// Every function at one p, as (name, value, Frechet pair).
struct Named {
    std::string name;
    Matrix3 (*value)(const Matrix3&, double);
    Frechet (*frechet)(const Matrix3&, double, const Matrix3&);
};

const std::vector<Named>& functions() {
    static const std::vector<Named> all = {
        {"sqrtm", [](const Matrix3& a, double) { return sqrtm(a); },
         [](const Matrix3& a, double, const Matrix3& e) { return sqrtm_frechet(a, e); }},
        {"logm", [](const Matrix3& a, double) { return logm(a); },
         [](const Matrix3& a, double, const Matrix3& e) { return logm_frechet(a, e); }},
        {"expm", [](const Matrix3& a, double) { return expm(a); },
         [](const Matrix3& a, double, const Matrix3& e) { return expm_frechet(a, e); }},
        {"powm", [](const Matrix3& a, double p) { return powm(a, p); },
         [](const Matrix3& a, double p, const Matrix3& e) { return powm_frechet(a, p, e); }},
    };
    return all;
}

bool all_nan(const Matrix3& m) {
    for (const auto& row : m)
        for (double x : row)
            if (!std::isnan(x)) return false;
    return true;
}

bool all_finite(const Matrix3& m) {
    for (const auto& row : m)
        for (double x : row)
            if (!std::isfinite(x)) return false;
    return true;
}

bool same_bits(const Matrix3& x, const Matrix3& y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// Where the domain ends: (function, p, matrix, expected NaN).
TEST(SpectralContract, DomainBoundaries) {
    struct Case {
        const char* function;
        double p;
        Matrix3 a;
        bool nan;
    };
    const double tiny = 4 * DBL_EPSILON * 2;  // the tolerance for ||A|| = 2
    const Case cases[] = {
        {"sqrtm", 0, rotated(0, 1, 2), false},
        {"sqrtm", 0, rotated(-0.5 * tiny, 1, 2), false},  // counts as 0
        {"sqrtm", 0, rotated(-2 * tiny, 1, 2), true},
        {"sqrtm", 0, diagonal(-1, 1, 2), true},
        {"sqrtm", 0, Matrix3{}, false},
        {"logm", 0, diagonal(0, 1, 2), true},
        {"logm", 0, diagonal(0x1p-1074, 0x1p-1073, 0x1p-1074), false},  // subnormal, yet positive
        {"logm", 0, diagonal(-1, -1, -1), true},
        {"logm", 0, Matrix3{}, true},
        {"powm", 2, diagonal(0, 1, 2), false},
        {"powm", 2, diagonal(-0.5 * tiny, 1, 2), false},
        {"powm", 2, diagonal(-2 * tiny, 1, 2), true},
        {"powm", -1, diagonal(0, 1, 2), true},
        {"powm", 0, diagonal(0, 1, 2), true},
        {"powm", 0, diagonal(3, 1, 2), false},
        {"powm", nan, diagonal(3, 1, 2), true},
        {"powm", inf, diagonal(3, 1, 2), true},
        {"powm", -inf, diagonal(3, 1, 2), true},
        {"expm", 0, diagonal(-1e300, 0, 700), false},
    };
    for (const Case& c : cases) {
        for (const Named& f : functions()) {
            if (f.name != c.function) continue;
            const Matrix3 v = f.value(c.a, c.p);
            const Frechet d = f.frechet(c.a, c.p, direction);
            const std::string ctx = f.name + " p=" + std::to_string(c.p) + " lambda0=" + std::to_string(c.a[0][0]);
            EXPECT_EQ(all_nan(v), c.nan) << ctx;
            EXPECT_EQ(all_nan(d.value), c.nan) << ctx;
            EXPECT_TRUE(c.nan ? all_nan(d.derivative) : all_finite(v)) << ctx;
        }
    }
}

// A NaN or infinite entry in a's lower triangle: NaN everywhere, in every function; in e's: NaN
// in the derivative only. The upper triangles are not read.
TEST(SpectralContract, NonFiniteEntries) {
    const Matrix3 a = rotated(0.5, 1, 2);
    for (const Named& f : functions()) {
        for (double bad : {nan, inf, -inf}) {
            for (int i = 0; i < 3; ++i) {
                for (int j = 0; j <= i; ++j) {
                    const std::string ctx = f.name + " entry " + std::to_string(i) + std::to_string(j) + " " + std::to_string(bad);
                    Matrix3 x = a;
                    x[i][j] = bad;
                    EXPECT_TRUE(all_nan(f.value(x, 0.5))) << ctx;
                    const Frechet fx = f.frechet(x, 0.5, direction);
                    EXPECT_TRUE(all_nan(fx.value) && all_nan(fx.derivative)) << ctx;
                    Matrix3 e = direction;
                    e[i][j] = bad;
                    const Frechet fe = f.frechet(a, 0.5, e);
                    EXPECT_TRUE(same_bits(fe.value, f.value(a, 0.5))) << ctx;
                    EXPECT_TRUE(all_nan(fe.derivative)) << ctx;
                    if (i != j) {  // the mirror entry is ignored
                        Matrix3 upper = a, upper_e = direction;
                        upper[j][i] = bad, upper_e[j][i] = bad;
                        const Frechet fu = f.frechet(upper, 0.5, upper_e), ref = f.frechet(a, 0.5, direction);
                        EXPECT_TRUE(same_bits(fu.value, ref.value) && same_bits(fu.derivative, ref.derivative)) << ctx;
                    }
                }
            }
        }
    }
}

// exp overflows entry by entry: inf where the exact entry is beyond DBL_MAX, exact zeros stay,
// and an eigenvalue far below the largest is not lost to the scaling.
TEST(SpectralContract, ExpOverflow) {
    const Matrix3 d = expm(diagonal(800, -5, 700));
    EXPECT_EQ(d[0][0], inf);
    EXPECT_NEAR(d[1][1], std::exp(-5.0), 2 * DBL_EPSILON * std::exp(-5.0));
    EXPECT_NEAR(d[2][2], std::exp(700.0), 4 * DBL_EPSILON * std::exp(700.0));
    EXPECT_EQ(d[1][0], 0);
    EXPECT_EQ(d[2][0], 0);
    EXPECT_EQ(d[2][1], 0);
    const Frechet f = expm_frechet(diagonal(1500, 1, 1), diagonal(1, 1, 1));
    EXPECT_EQ(f.value[0][0], inf);
    EXPECT_EQ(f.value[1][0], 0);
    EXPECT_EQ(f.derivative[0][0], inf);
    EXPECT_NEAR(f.value[1][1], std::exp(1.0), 4 * DBL_EPSILON * std::exp(1.0));
    EXPECT_NEAR(f.derivative[1][1], std::exp(1.0), 8 * DBL_EPSILON * std::exp(1.0));
    // Past every floating type's range: the zeros and the finite block are still exact.
    const Matrix3 far = expm(diagonal(1e5, 1, 1));
    EXPECT_EQ(far[0][0], inf);
    EXPECT_EQ(far[1][0], 0);
    EXPECT_EQ(far[2][0], 0);
    EXPECT_NEAR(far[1][1], std::exp(1.0), 4 * DBL_EPSILON * std::exp(1.0));
    // A generic basis: every entry of the exact exponential overflows.
    for (const auto& row : expm(rotated(1, 2, 720)))
        for (double x : row) EXPECT_TRUE(std::isinf(x));
    // Just below: finite, as large as e^709.
    EXPECT_TRUE(all_finite(expm(rotated(1, 2, 709))));
}

// Results fixed by the mathematics: f at 0 and I, c I, diagonal matrices' zeros.
TEST(SpectralContract, ExactResults) {
    const Matrix3 identity = diagonal(1, 1, 1), zero{};
    EXPECT_TRUE(same_bits(expm(zero), identity));
    EXPECT_TRUE(same_bits(logm(identity), zero));
    EXPECT_TRUE(same_bits(sqrtm(diagonal(4, 4, 4)), diagonal(2, 2, 2)));
    EXPECT_TRUE(same_bits(sqrtm(zero), zero));
    EXPECT_TRUE(same_bits(powm(diagonal(3, 3, 3), 1), diagonal(3, 3, 3)));
    EXPECT_TRUE(same_bits(powm(diagonal(3, 5, 7), 0), identity));
    // At c I every divided difference is f'(c): L = f'(c) E.
    const Frechet l = logm_frechet(diagonal(2, 2, 2), direction);
    const Frechet s = sqrtm_frechet(diagonal(4, 4, 4), direction);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_EQ(l.derivative[i][j], direction[i][j] / 2);
            EXPECT_EQ(s.derivative[i][j], direction[i][j] / 4);
        }
    // powm(A, 0) has derivative 0.
    EXPECT_TRUE(same_bits(powm_frechet(rotated(1, 2, 3), 0, direction).derivative, zero));
}

// <G, L(E)> = <L(G), E>: the call is its own adjoint, so it serves as the vector-Jacobian product.
TEST(SpectralContract, DerivativeIsSelfAdjoint) {
    const Matrix3 g{{{-1, 0.3, 0.7}, {0.3, 0.2, -0.4}, {0.7, -0.4, 1.1}}};
    const Matrix3 as[] = {rotated(0.5, 1, 2), rotated(1, 1, 3), rotated(2, 2, 2), rotated(1, 1 + 1e-12, 5)};
    for (const Named& f : functions()) {
        for (const Matrix3& a : as) {
            const Matrix3 le = f.frechet(a, -0.7, direction).derivative, lg = f.frechet(a, -0.7, g).derivative;
            double x = 0, y = 0, scale = 0;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) {
                    x += g[i][j] * le[i][j], y += lg[i][j] * direction[i][j];
                    scale += std::fabs(g[i][j] * le[i][j]) + std::fabs(lg[i][j] * direction[i][j]);
                }
            EXPECT_NEAR(x, y, 64 * DBL_EPSILON * scale) << f.name;
        }
    }
}

// Sizes differing: std::invalid_argument, nothing written.
TEST(SpectralContract, SizeMismatchWritesNothing) {
    std::vector<Matrix3> a(3, rotated(0.5, 1, 2)), e(3, direction), e2(2, direction);
    const Matrix3 sentinel = diagonal(-7, -7, -7);
    std::vector<Matrix3> out(2, sentinel);
    const Frechet fsentinel{sentinel, sentinel};
    std::vector<Frechet> fout(2, fsentinel), fout3(3, fsentinel);
    EXPECT_THROW(sqrtm(a, out), std::invalid_argument);
    EXPECT_THROW(logm(a, out), std::invalid_argument);
    EXPECT_THROW(expm(a, out), std::invalid_argument);
    EXPECT_THROW(powm(a, 2.0, out), std::invalid_argument);
    EXPECT_THROW(sqrtm_frechet(a, e, fout), std::invalid_argument);
    EXPECT_THROW(logm_frechet(a, e2, fout3), std::invalid_argument);
    EXPECT_THROW(expm_frechet(a, e, fout), std::invalid_argument);
    EXPECT_THROW(powm_frechet(a, 2.0, e2, fout3), std::invalid_argument);
    std::vector<Matrix3f> af(3), outf(2);
    std::vector<Frechetf> foutf(2);
    EXPECT_THROW(logm(af, outf), std::invalid_argument);
    EXPECT_THROW(powm_frechet(af, 2.0f, af, foutf), std::invalid_argument);
    for (const Matrix3& m : out) EXPECT_TRUE(same_bits(m, sentinel));
    for (const Frechet& m : fout) EXPECT_TRUE(same_bits(m.value, sentinel) && same_bits(m.derivative, sentinel));
    for (const Frechet& m : fout3) EXPECT_TRUE(same_bits(m.value, sentinel) && same_bits(m.derivative, sentinel));
    // Empty batches are fine.
    EXPECT_NO_THROW(logm(std::span<const Matrix3>(), std::span<Matrix3>()));
}

// Batches of every length across the chunk of 64, with matrices outside the domain and NaN ones
// mixed in: each result bit-identical to the scalar call.
TEST(SpectralContract, BatchEqualsScalarAcrossChunks) {
    std::vector<Matrix3> a, e;
    for (int i = 0; i < 200; ++i) {
        const double t = 0.01 * i;
        Matrix3 m = i % 7 == 3 ? rotated(-t, 1, 2) : rotated(0.5 + t, 1 + t * t, 2 + 1e-9 * (i % 3));
        if (i % 29 == 5) m[1][0] = nan;
        a.push_back(m);
        Matrix3 d = direction;
        d[2][1] += t;
        if (i % 31 == 9) d[0][0] = inf;
        e.push_back(d);
    }
    for (std::size_t n : {1u, 63u, 64u, 65u, 129u, 200u}) {
        for (const char* name : {"sqrtm", "logm", "expm", "powm"}) {
            const std::string fn = name;
            std::vector<Frechet> out(n);
            std::span<const Matrix3> as(a.data(), n), es(e.data(), n);
            if (fn == "sqrtm") sqrtm_frechet(as, es, out);
            if (fn == "logm") logm_frechet(as, es, out);
            if (fn == "expm") expm_frechet(as, es, out);
            if (fn == "powm") powm_frechet(as, -0.3, es, out);
            for (std::size_t i = 0; i < n; ++i) {
                for (const Named& f : functions()) {
                    if (f.name != fn) continue;
                    const Frechet one = f.frechet(a[i], -0.3, e[i]);
                    ASSERT_TRUE(same_bits(one.value, out[i].value) && same_bits(one.derivative, out[i].derivative))
                        << fn << " n=" << n << " i=" << i;
                }
            }
        }
    }
}

}  // namespace
}  // namespace symeig
