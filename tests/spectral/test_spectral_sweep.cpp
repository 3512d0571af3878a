// The accuracy promise along each axis it covers, over its whole range: the gap between two or
// three eigenvalues from 2^-1 down to 2^-1074, the size of a perturbation of c I over the same
// range, the scale over every exponent the type has; then a hill-climbing search on each bound's
// ratio. Each prints its worst ratio (1 is the bound).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "eigh/classes.hpp"
#include "spectral/measure.hpp"

namespace symeig::testing {
namespace {

template <class T>
using M = std::array<std::array<T, 3>, 3>;

template <class T>
std::string hex(const M<T>& a) {
    char buf[256];
    std::snprintf(buf, sizeof buf, "{{%a, %a, %a}, {%a, %a, %a}, {%a, %a, %a}}", double(a[0][0]), double(a[0][1]),
                  double(a[0][2]), double(a[1][0]), double(a[1][1]), double(a[1][2]), double(a[2][0]), double(a[2][1]),
                  double(a[2][2]));
    return buf;
}

// The larger of the two ratios, and an assertion that the promise holds at a.
template <class T>
double worst_at(const Spec<T>& spec, const M<T>& a, const M<T>& e, const std::string& ctx) {
    const M<T> one = spec.value(a);
    const auto pair = spec.frechet(a, e);
    const Judgement r = judge(spec, a, e, one, pair);
    if (!r.wrong.empty() || r.value > 1 || r.derivative > 1) {
        ADD_FAILURE() << ctx << ": " << r.wrong << " value ratio " << r.value << ", derivative ratio " << r.derivative
                      << "\n  a = " << hex(a) << "\n  e = " << hex(e);
    }
    return std::max(r.value, r.derivative);
}

template <class T>
M<T> direction(Rng& rng) {
    return symmetric<T>([&](int, int) { return uniform(rng, -1, 1); });
}

constexpr int min_exponent(bool is_double) { return is_double ? 1074 : 149; }

// Exact eigenvalue gaps the type cannot hold on a diagonal: [[a, d, 0], [d, a, 0], [0, 0, b]] has
// a - d, a + d (gap 2d), and [[a, d, d], [d, a, d], [d, d, a]] has a - d twice and a + 2d, for
// d = 2^-g a, g = 1 .. the smallest exponent.
template <class T>
void gap_sweep() {
    Rng rng(7);
    for (const Spec<T>& spec : specs<T>()) {
        double worst = 0;
        for (int g = 1; g <= min_exponent(std::is_same_v<T, double>); g += 3) {
            const T a = static_cast<T>(uniform(rng, 1, 2)), b = static_cast<T>(uniform(rng, 0.25, 4));
            const T d = std::ldexp(a, -g);
            const M<T> pair = {{{a, d, 0}, {d, a, 0}, {0, 0, b}}};
            const M<T> triple = {{{a, d, d}, {d, a, d}, {d, d, a}}};
            const M<T> e = direction<T>(rng);
            worst = std::max(worst, worst_at(spec, pair, e, spec.name + " pair gap 2^-" + std::to_string(g)));
            worst = std::max(worst, worst_at(spec, triple, e, spec.name + " triple gap 2^-" + std::to_string(g)));
        }
        std::printf("| gap sweep | %s | %s | %.3g |\n", std::is_same_v<T, double> ? "double" : "float", spec.name.c_str(), worst);
    }
}

// c I + 2^-g R, R a random symmetric matrix with entries in (-1, 1): every near-triple shape.
template <class T>
void perturbation_sweep() {
    Rng rng(11);
    for (const Spec<T>& spec : specs<T>()) {
        double worst = 0;
        for (int g = 1; g <= min_exponent(std::is_same_v<T, double>); g += 3) {
            const long double c = uniform(rng, 1, 2), size = std::ldexp(1.0L, -g);
            const M<T> a = symmetric<T>([&](int i, int j) { return (i == j ? c : 0) + size * uniform(rng, -1, 1); });
            worst = std::max(worst, worst_at(spec, a, direction<T>(rng), spec.name + " perturbation 2^-" + std::to_string(g)));
        }
        std::printf("| perturbation sweep | %s | %s | %.3g |\n", std::is_same_v<T, double> ? "double" : "float",
                    spec.name.c_str(), worst);
    }
}

// Random matrices times 2^s for every s in steps of 5 from the smallest exponent to the
// largest, moved into the domain (exp: only where the eigenvalues stay below 128).
template <class T>
void scale_sweep() {
    Rng rng(13);
    const int hi = std::numeric_limits<T>::max_exponent - 3;
    for (const Spec<T>& spec : specs<T>()) {
        double worst = 0;
        for (int s = -min_exponent(std::is_same_v<T, double>); s <= hi; s += 5) {
            if (spec.domain == Domain::all && s > 5) break;
            const M<T> drawn = symmetric<T>([&](int, int) { return std::ldexp(uniform(rng, -1, 1), s); });
            const M<T> a = into_domain<T>(spec.domain, drawn);
            worst = std::max(worst, worst_at(spec, a, direction<T>(rng), spec.name + " scale 2^" + std::to_string(s)));
        }
        std::printf("| scale sweep | %s | %s | %.3g |\n", std::is_same_v<T, double> ? "double" : "float", spec.name.c_str(), worst);
    }
}

// Hill-climbing: from near-repeated starting points, move one lower entry by a random number of
// ulps (1 to 2^20) at a time and keep the move where the worse of the two ratios grows.
template <class T>
void adversarial_search() {
    Rng rng(17);
    for (const Spec<T>& spec : specs<T>()) {
        double worst = 0;
        for (int start = 0; start < 4; ++start) {
            const long double c = uniform(rng, 1, 2), size = std::pow(10.0L, -uniform(rng, 2, 14));
            M<T> a = into_domain<T>(spec.domain,
                                    symmetric<T>([&](int i, int j) { return (i == j ? c : 0) + size * uniform(rng, -1, 1); }));
            const M<T> e = direction<T>(rng);
            const std::string ctx = spec.name + " search from " + std::to_string(start);
            double best = worst_at(spec, a, e, ctx);
            for (int step = 0; step < 60; ++step) {
                M<T> b = a;
                const int i = static_cast<int>(rng() % 3), j = static_cast<int>(rng() % (i + 1));
                const long ulps = static_cast<long>(1 + (rng() % (1u << 20))) * ((rng() & 1) ? 1 : -1);
                b[i][j] = b[j][i] = std::nextafter(b[i][j], ulps > 0 ? INFINITY : -INFINITY) +
                                    static_cast<T>(ulps) * (std::nextafter(b[i][j], INFINITY) - b[i][j]);
                const double r = worst_at(spec, b, e, ctx + " step " + std::to_string(step));
                if (r > best) best = r, a = b;
            }
            worst = std::max(worst, best);
        }
        std::printf("| adversarial search | %s | %s | %.3g |\n", std::is_same_v<T, double> ? "double" : "float",
                    spec.name.c_str(), worst);
    }
}

TEST(SpectralSweep, GapDouble) { gap_sweep<double>(); }
TEST(SpectralSweep, GapFloat) { gap_sweep<float>(); }
TEST(SpectralSweep, PerturbationDouble) { perturbation_sweep<double>(); }
TEST(SpectralSweep, PerturbationFloat) { perturbation_sweep<float>(); }
TEST(SpectralSweep, ScaleDouble) { scale_sweep<double>(); }
TEST(SpectralSweep, ScaleFloat) { scale_sweep<float>(); }
TEST(SpectralSweep, AdversarialDouble) { adversarial_search<double>(); }
TEST(SpectralSweep, AdversarialFloat) { adversarial_search<float>(); }

}  // namespace
}  // namespace symeig::testing
