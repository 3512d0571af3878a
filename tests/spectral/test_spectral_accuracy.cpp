// The accuracy contract of symeig/spectral.hpp against the 256-bit reference, over every class of
// the eigh accuracy table moved into each function's domain, positive definite matrices with
// condition numbers up to 1e12, and expm with eigenvalues over [-700, 700]; with each matrix,
// batch against scalar to the bit and the exact symmetry of every result. The worst ratio of
// error to bound per class is printed (1 is the bound).
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "eigh/classes.hpp"
#include "support/mpfr_reference.hpp"
#include "symeig/spectral.hpp"

namespace symeig::testing {
namespace {

enum class Domain { all, semidefinite, positive };

template <class T>
struct Spec {
    using M = std::array<std::array<T, 3>, 3>;
    using F = std::conditional_t<std::is_same_v<T, double>, Frechet, Frechetf>;
    std::string name;
    Domain domain;
    BigScalarFunction ref;
    std::function<void(std::span<const M>, std::span<M>)> values;
    std::function<void(std::span<const M>, std::span<const M>, std::span<F>)> frechets;
    std::function<M(const M&)> value;
    std::function<F(const M&, const M&)> frechet;
};

template <class T>
std::vector<Spec<T>> specs() {
    using M = typename Spec<T>::M;
    using F = typename Spec<T>::F;
    std::vector<Spec<T>> s;
    s.push_back({"sqrtm", Domain::semidefinite,
                 {[](const Big& x) { return sqrt(x); }, [](const Big& x) { return Big(0.5) / sqrt(x); },
                  [](const Big& x) { return Big(-0.25) / (x * sqrt(x)); }},
                 [](std::span<const M> a, std::span<M> o) { sqrtm(a, o); },
                 [](std::span<const M> a, std::span<const M> e, std::span<F> o) { sqrtm_frechet(a, e, o); },
                 [](const M& a) { return sqrtm(a); }, [](const M& a, const M& e) { return sqrtm_frechet(a, e); }});
    s.push_back({"logm", Domain::positive,
                 {[](const Big& x) { return log(x); }, [](const Big& x) { return Big(1) / x; },
                  [](const Big& x) { return Big(-1) / (x * x); }},
                 [](std::span<const M> a, std::span<M> o) { logm(a, o); },
                 [](std::span<const M> a, std::span<const M> e, std::span<F> o) { logm_frechet(a, e, o); },
                 [](const M& a) { return logm(a); }, [](const M& a, const M& e) { return logm_frechet(a, e); }});
    s.push_back({"expm", Domain::all,
                 {[](const Big& x) { return exp(x); }, [](const Big& x) { return exp(x); },
                  [](const Big& x) { return exp(x); }},
                 [](std::span<const M> a, std::span<M> o) { expm(a, o); },
                 [](std::span<const M> a, std::span<const M> e, std::span<F> o) { expm_frechet(a, e, o); },
                 [](const M& a) { return expm(a); }, [](const M& a, const M& e) { return expm_frechet(a, e); }});
    for (T p : {T(-1.75), T(-0.5), T(1) / 3, T(2.5)}) {
        const double q = p;
        s.push_back({"powm p=" + std::to_string(q).substr(0, 6), p > 0 ? Domain::semidefinite : Domain::positive,
                     // p - 1 and p - 2 are not exact in double: x^(p-1) = x^p / x but at 0.
                     {[q](const Big& x) { return pow(x, q); },
                      [q](const Big& x) { return Big(q) * (is_zero(x) ? pow(x, q - 1) : pow(x, q) / x); },
                      [q](const Big& x) {
                          return Big(q) * (Big(q) - Big(1)) * (is_zero(x) ? pow(x, q - 2) : pow(x, q) / (x * x));
                      }},
                     [p](std::span<const M> a, std::span<M> o) { powm(a, p, o); },
                     [p](std::span<const M> a, std::span<const M> e, std::span<F> o) { powm_frechet(a, p, e, o); },
                     [p](const M& a) { return powm(a, p); },
                     [p](const M& a, const M& e) { return powm_frechet(a, p, e); }});
    }
    return s;
}

template <class M>
double max_entry(const M& a) {
    double m = 0;
    for (const auto& row : a)
        for (auto x : row) m = std::fmax(m, std::fabs(static_cast<double>(x)));
    return m;
}

// A moved into the function's domain: A + 2 max|a_ij| I for the semidefinite and positive ones
// (eigenvalues in [max|a_ij|, 5 max|a_ij|]); for exp, scaled by a power of two to entries below
// 128 (float: 16), so that the exponentials stay finite.
template <class T, class M>
M into_domain(Domain domain, M a) {
    const double m = max_entry(a);
    if (m == 0) return a;
    if (domain == Domain::all) {
        const int limit = std::is_same_v<T, double> ? 7 : 4;
        int e;
        std::frexp(m, &e);
        if (e <= limit) return a;
        for (auto& row : a)
            for (auto& x : row) x = std::ldexp(x, limit - e);
        return a;
    }
    for (int i = 0; i < 3; ++i) a[i][i] = static_cast<T>(a[i][i] + 2 * m);
    return a;
}

// The classes of the eigh table, plus those of the function layer.
template <class T>
std::vector<MatrixClass<T>> spectral_classes() {
    auto classes = matrix_classes<T>();
    classes.push_back({"positive definite, condition to 1e12", [](Rng& rng) {
                           const long double c = std::pow(10.0L, -12 * uniform(rng, 0, 1));
                           const long double mid = std::pow(10.0L, -12 * uniform(rng, 0, 1));
                           return rotated<T>(rng, {c, std::max(c, mid), 1});
                       }});
    classes.push_back({"eigenvalues in [-700, 700]", [](Rng& rng) {
                           const long double r = std::is_same_v<T, double> ? 700 : 80;
                           return rotated<T>(rng, {uniform(rng, -r, r), uniform(rng, -r, r), uniform(rng, -r, r)});
                       }});
    return classes;
}

struct Worst {
    double value = 0, derivative = 0;
    int count = 0, outside = 0, overflow = 0;
};

template <class T>
void check_all() {
    using M = typename Spec<T>::M;
    using F = typename Spec<T>::F;
    constexpr int per_class = 40;
    const double eps = std::numeric_limits<T>::epsilon(), unit = std::numeric_limits<T>::denorm_min();
    for (const Spec<T>& spec : specs<T>()) {
        for (const MatrixClass<T>& cls : spectral_classes<T>()) {
            for (bool moved : {true, false}) {
                Rng rng(12345);
                std::vector<M> a(per_class), e(per_class);
                for (int i = 0; i < per_class; ++i) {
                    const M drawn = cls.draw(rng);
                    a[i] = moved ? into_domain<T>(spec.domain, drawn) : drawn;
                    // exp as drawn only where the eigenvalues' error eps ||A|| is far below 1 (its
                    // linearised bound says nothing beyond); larger matrices come scaled.
                    if (!moved && spec.domain == Domain::all && max_entry(drawn) > 128) a[i] = into_domain<T>(spec.domain, drawn);
                    e[i] = symmetric<T>(rng, [&](int, int) { return uniform(rng, -1, 1); });
                }
                std::vector<M> values(per_class);
                std::vector<F> frechets(per_class);
                spec.values(a, values);
                spec.frechets(a, e, frechets);
                Worst w;
                for (int i = 0; i < per_class; ++i) {
                    const auto ctx = spec.name + " / " + cls.name + (moved ? "" : " (as drawn)") + " #" + std::to_string(i);
                    // Batch against scalar to the bit, and exact symmetry.
                    const M one = spec.value(a[i]);
                    const F pair = spec.frechet(a[i], e[i]);
                    ASSERT_EQ(std::memcmp(&one, &values[i], sizeof(M)), 0) << ctx;
                    ASSERT_EQ(std::memcmp(&pair, &frechets[i], sizeof(F)), 0) << ctx;
                    ASSERT_EQ(std::memcmp(&one, &frechets[i].value, sizeof(M)), 0) << ctx;
                    for (int r = 0; r < 3; ++r)
                        for (int c = 0; c < r; ++c) {
                            ASSERT_EQ(std::memcmp(&one[r][c], &one[c][r], sizeof(T)), 0) << ctx;
                            ASSERT_EQ(std::memcmp(&pair.derivative[r][c], &pair.derivative[c][r], sizeof(T)), 0) << ctx;
                        }
                    const BigEigensystem s = big_eigh(a[i]);
                    const double lo = s.values[0].to_double(), hi = s.values[2].to_double();
                    const double norm = std::fmax(std::fabs(lo), std::fabs(hi));
                    const bool all_zero = norm == 0;
                    // Within 8 (eps ||A|| + the type's smallest spacing) of the boundary either answer is right.
                    if (spec.domain != Domain::all && !all_zero && std::fabs(lo) <= 8 * (eps * norm + unit)) continue;
                    if (spec.domain == Domain::positive && all_zero) continue;
                    if (spec.domain != Domain::all && lo < 0) {
                        ++w.outside;
                        for (int r = 0; r < 3; ++r)
                            for (int c = 0; c < 3; ++c) {
                                ASSERT_TRUE(std::isnan(one[r][c])) << ctx;
                                ASSERT_TRUE(std::isnan(pair.derivative[r][c])) << ctx;
                            }
                        continue;
                    }
                    const BigMatrix fa = big_value(spec.ref, s);
                    const BigMatrix la = big_derivative(spec.ref, s, e[i]);
                    // max |f[.,.]| and max |f[.,.,.]| over the eigenvalues: f' and f''/2 at the
                    // extreme ones (|f'| and |f''| are monotone for these functions), kept in the
                    // reference's range until multiplied out.
                    auto larger = [](const Big& x, const Big& y) { return abs(x) < abs(y) ? abs(y) : abs(x); };
                    const Big d1 = larger(spec.ref.df(s.values[0]), spec.ref.df(s.values[2]));
                    const Big d2 = larger(spec.ref.d2f(s.values[0]), spec.ref.d2f(s.values[2])) * Big(0.5);
                    // An exact result beyond the type's range: for exp, inf exactly in the entries
                    // that overflow; for the others nothing is promised.
                    const double top = std::numeric_limits<T>::max();
                    if (big_norm(fa) > top || big_norm(la) > top) {
                        ++w.overflow;
                        for (int r = 0; r < 3 && spec.domain == Domain::all; ++r) {
                            for (int c = 0; c < 3; ++c) {
                                const double exact = fa[r][c].to_double();
                                if (std::fabs(exact) > top) {
                                    ASSERT_EQ(one[r][c], std::copysign(INFINITY, exact)) << ctx;
                                }
                            }
                        }
                        continue;
                    }
                    // The eigenvalues' own error, eps ||A|| and the type's spacing near zero (an
                    // eigenvalue of a subnormal matrix is a subnormal number), carried by f' and f''.
                    // 0 * inf is 0 here: a zero matrix's square root has no error to allow for.
                    auto times = [](const Big& x, const Big& y) { return is_zero(x) || is_zero(y) ? 0.0 : (x * y).to_double(); };
                    const Big shift = Big(eps) * Big(norm) + Big(unit);
                    const double value_bound = 16 * (eps * big_norm(fa) + times(shift, d1)) + 16 * unit;
                    const double value_ratio = big_distance(fa, one) / value_bound;
                    double e_norm = 0;
                    for (int r = 0; r < 3; ++r)
                        for (int c = 0; c < 3; ++c) {
                            const double x = e[i][std::max(r, c)][std::min(r, c)];
                            e_norm += x * x;
                        }
                    // Where f has no derivative (a zero eigenvalue of sqrt) the bound is infinite.
                    const double derivative_bound = 64 * std::sqrt(e_norm) * (times(Big(eps), d1) + times(shift, d2)) + 64 * unit;
                    const double derivative_ratio =
                        std::isinf(derivative_bound) ? 0 : big_distance(la, pair.derivative) / derivative_bound;
                    EXPECT_LE(value_ratio, 1) << ctx << " value error ratio " << value_ratio;
                    EXPECT_LE(derivative_ratio, 1) << ctx << " derivative error ratio " << derivative_ratio;
                    w.value = std::fmax(w.value, std::isnan(value_ratio) ? INFINITY : value_ratio);
                    w.derivative = std::fmax(w.derivative, std::isnan(derivative_ratio) ? INFINITY : derivative_ratio);
                    ++w.count;
                }
                std::printf("| %s | %s | %s%s | %d | %d | %d | %.3g | %.3g |\n", std::is_same_v<T, double> ? "double" : "float",
                            spec.name.c_str(), cls.name.c_str(), moved ? "" : " (as drawn)", w.count, w.outside,
                            w.overflow, w.value, w.derivative);
            }
        }
    }
}

TEST(SpectralAccuracy, Double) { check_all<double>(); }
TEST(SpectralAccuracy, Float) { check_all<float>(); }

}  // namespace
}  // namespace symeig::testing
