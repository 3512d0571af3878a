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
#include "spectral/measure.hpp"

namespace symeig::testing {
namespace {

// The classes of the eigh table, plus those of the function layer.
template <class T>
std::vector<MatrixClass<T>> spectral_classes() {
    auto classes = matrix_classes<T>();
    classes.push_back({"positive definite, condition to 1e12", [](Rng& rng, std::size_t) {
                           const long double c = std::pow(10.0L, -12 * uniform(rng, 0, 1));
                           const long double mid = std::pow(10.0L, -12 * uniform(rng, 0, 1));
                           return rotated<T>(rng, {c, std::max(c, mid), 1});
                       }});
    classes.push_back({"eigenvalues in [-700, 700]", [](Rng& rng, std::size_t) {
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
    constexpr int per_class = 24;
    for (const Spec<T>& spec : specs<T>()) {
        for (const MatrixClass<T>& cls : spectral_classes<T>()) {
            for (bool moved : {true, false}) {
                Rng rng(12345);
                std::vector<M> a(per_class), e(per_class);
                for (int i = 0; i < per_class; ++i) {
                    const M drawn = cls.draw(rng, static_cast<std::size_t>(i));
                    a[i] = moved ? into_domain<T>(spec.domain, drawn) : drawn;
                    // exp as drawn only where the eigenvalues' error eps ||A|| is far below 1 (its
                    // linearised bound says nothing beyond); larger matrices come scaled.
                    if (!moved && spec.domain == Domain::all && max_entry(drawn) > 128) a[i] = into_domain<T>(spec.domain, drawn);
                    e[i] = symmetric<T>([&](int, int) { return uniform(rng, -1, 1); });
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
                    const Judgement r = judge(spec, a[i], e[i], one, pair);
                    ASSERT_EQ(r.wrong, "") << ctx;
                    if (r.kind == Kind::outside) ++w.outside;
                    if (r.kind == Kind::overflow) ++w.overflow;
                    if (r.kind != Kind::measured) continue;
                    const double value_ratio = r.value, derivative_ratio = r.derivative;
                    EXPECT_LE(value_ratio, 1) << ctx << " value error ratio " << value_ratio;
                    EXPECT_LE(derivative_ratio, 1) << ctx << " derivative error ratio " << derivative_ratio;
                    w.value = std::fmax(w.value, value_ratio);
                    w.derivative = std::fmax(w.derivative, derivative_ratio);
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
