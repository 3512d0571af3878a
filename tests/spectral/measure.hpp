// The accuracy contract of one matrix function at one matrix, against the 256-bit reference: the
// table of functions the tests run, and the error of a result over its bound (1 is the bound).
#pragma once

#include <cfloat>
#include <cmath>
#include <functional>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "support/mpfr_reference.hpp"
#include "symeig/spectral.hpp"

namespace symeig::testing {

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
    // Near the largest finite numbers, scaled down by 2^3 first so that the shift stays finite.
    const bool near_top = m > static_cast<double>(std::numeric_limits<T>::max()) / 8;
    for (auto& row : a)
        for (auto& x : row) x = near_top ? std::ldexp(x, -3) : x;
    for (int i = 0; i < 3; ++i) a[i][i] = static_cast<T>(a[i][i] + 2 * (near_top ? std::ldexp(m, -3) : m));
    return a;
}

enum class Kind { measured, boundary, outside, overflow };

struct Judgement {
    Kind kind = Kind::boundary;
    double value = 0, derivative = 0;  // error over bound, where measured
    std::string wrong;                 // a broken promise of NaN or inf, if any
};

// The bounds: ||F - f(A)|| <= 16 eps (||f(A)|| + ||A|| max|f[.,.]|) and
// ||L - Df(A)[E]|| <= 64 eps ||E|| (max|f[.,.]| + ||A|| max|f[.,.,.]|), eps ||A|| widened by the
// type's smallest subnormal. Within 8 (eps ||A|| + that) of the domain's boundary either answer
// is right; outside it every entry must be NaN; where the exact result is beyond the type's range
// nothing is measured, but exp must give inf in exactly the overflowing entries.
template <class T, class M = std::array<std::array<T, 3>, 3>, class F = typename Spec<T>::F>
Judgement judge(const Spec<T>& spec, const M& a, const M& e, const M& one, const F& pair) {
    const double eps = std::numeric_limits<T>::epsilon(), unit = std::numeric_limits<T>::denorm_min();
    Judgement r;
    const BigEigensystem s = big_eigh(a);
    const double lo = s.values[0].to_double(), hi = s.values[2].to_double();
    const double norm = std::fmax(std::fabs(lo), std::fabs(hi));
    const bool all_zero = norm == 0;
    // Within 8 (eps ||A|| + the type's smallest spacing) of the boundary either answer is right.
    r.kind = Kind::boundary;
    if (spec.domain != Domain::all && !all_zero && std::fabs(lo) <= 8 * (eps * norm + unit)) return r;
    if (spec.domain == Domain::positive && all_zero) return r;
    if (spec.domain != Domain::all && lo < 0) {
        r.kind = Kind::outside;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                if (!std::isnan(one[i][j]) || !std::isnan(pair.derivative[i][j])) r.wrong = "a number outside the domain";
        return r;
    }
    const BigMatrix fa = big_value(spec.ref, s);
    const BigMatrix la = big_derivative(spec.ref, s, e);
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
        r.kind = Kind::overflow;
        for (int i = 0; i < 3 && spec.domain == Domain::all; ++i)
            for (int j = 0; j < 3; ++j) {
                const double exact = fa[i][j].to_double();
                if (std::fabs(exact) > top && one[i][j] != std::copysign(INFINITY, exact)) r.wrong = "no inf where exp overflows";
            }
        return r;
    }
    // The eigenvalues' own error, eps ||A|| and the type's spacing near zero (an
    // eigenvalue of a subnormal matrix is a subnormal number), carried by f' and f''.
    // 0 * inf is 0 here: a zero matrix's square root has no error to allow for.
    auto times = [](const Big& x, const Big& y) { return is_zero(x) || is_zero(y) ? 0.0 : (x * y).to_double(); };
    const Big shift = Big(eps) * Big(norm) + Big(unit);
    const double value_bound = 16 * (eps * big_norm(fa) + times(shift, d1)) + 16 * unit;
    r.value = big_distance(fa, one) / value_bound;
    double e_norm = 0;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const double x = e[std::max(i, j)][std::min(i, j)];
            e_norm += x * x;
        }
    // Where f has no derivative (a zero eigenvalue of sqrt) the bound is infinite.
    const double derivative_bound = 64 * std::sqrt(e_norm) * (times(Big(eps), d1) + times(shift, d2)) + 64 * unit;
    r.derivative =
        std::isinf(derivative_bound) ? 0 : big_distance(la, pair.derivative) / derivative_bound;
    r.kind = Kind::measured;
    // A NaN ratio (a NaN result inside the domain) counts as infinitely wrong.
    if (std::isnan(r.value)) r.value = INFINITY;
    if (std::isnan(r.derivative)) r.derivative = INFINITY;
    return r;
}

}  // namespace symeig::testing
