// An adversarial search on the accuracy contract of symeig::eigh: random restarts over families
// of matrices built to hit the kernel's thresholds, each followed by a hill-climb on the ratio of
// one bound (value, residual, orthogonality, unit, angle, handedness) to its limit, measured
// against the quad-precision reference. Prints the worst matrix found for every bound, in hex.
//
// usage: eigh_adversary [--seconds S] [--evaluations N] [--steps K] [--type double|float|both] [--seed X]
//                       [--target NAME]
//   --seconds S      time budget per type (default 60)
//   --evaluations N  budget of solved matrices per type (default: no limit)
//   --steps K        mutations a hill-climb tries before the next restart (default 400)
//   --seed X         seed of the search (default 1)
//   --target NAME    the SIMD target to run on, e.g. SSE4 (default: the best of this machine)
// Exit status 1 when some ratio exceeds 1 (a broken bound), 2 on a usage error.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "choose_target.hpp"
#include "eigh/classes.hpp"
#include "eigh/measure.hpp"
#include "symeig/eigh.hpp"

namespace {

using symeig::testing::Errors;
using symeig::testing::kBounds;
using symeig::testing::Mat;
using symeig::testing::Quad;
using symeig::testing::Rng;
using symeig::testing::uniform;

template <class T>
using System = std::conditional_t<sizeof(T) == 8, symeig::Eigensystem, symeig::Eigensystemf>;

// Where the kernel switches behaviour, as its source states them: the size below which the
// traceless part counts as negligible, and the ends of the range to which the scaling step clamps
// the exponent of the largest entry (the smallest normal binade and the top one).
template <class T>
struct Thresholds {
    static constexpr int kNegligible = sizeof(T) == 8 ? 300 : 40;
    static constexpr int kLowest = std::numeric_limits<T>::min_exponent - 1;
    static constexpr int kHighest = std::numeric_limits<T>::max_exponent - 1;
};

template <class T>
struct Family {
    std::string name;
    std::function<Mat<T>(Rng&, size_t)> draw;
};

// The test classes, and two built on the thresholds: c I + E with ||E|| / |c| within 2^+-8 of
// the negligible size, and uniform or c I + E matrices whose largest entry lies within 2^+-4 of
// the smallest normal number or in the four binades below the largest finite one and the top one.
template <class T>
std::vector<Family<T>> families() {
    std::vector<Family<T>> out;
    for (auto& c : symeig::testing::matrix_classes<T>()) out.push_back({c.name, c.draw});
    using L = Thresholds<T>;
    out.push_back({"c I + E near the negligible size", [](Rng& rng, size_t i) {
                       const T c = symeig::testing::constant_diagonal<T>(rng, i % 2 == 0);
                       const auto e = symeig::testing::perturbation(
                           rng, i, std::fabs(c) * std::exp2(-uniform(rng, L::kNegligible - 8, L::kNegligible + 8)));
                       return symeig::testing::symmetric<T>([&](int r, int s) { return (r == s ? c : 0) + e[r][s]; });
                   }});
    out.push_back({"largest entry near an end of the scaling range", [](Rng& rng, size_t i) {
                       const bool top = rng() & 1;
                       const long double exponent = top ? L::kHighest + uniform(rng, -4, 0.999) : L::kLowest + uniform(rng, -4, 4);
                       const Mat<T> base = i % 2 ? symeig::testing::constant_plus_small<T>(rng, i / 2, false)
                                                 : symeig::testing::symmetric<T>([&](int, int) { return uniform(rng, -1, 1); });
                       long double largest = 0;
                       for (const auto& row : base)
                           for (const T x : row) largest = std::max(largest, static_cast<long double>(std::fabs(x)));
                       const long double scale = std::exp2(exponent) / largest;
                       return symeig::testing::symmetric<T>([&](int r, int s) { return base[r][s] * scale; });
                   }});
    return out;
}

// One step of the climb: an entry of the lower triangle moved by a relative 2^-k, by a few ulps,
// set to a tiny coupling, copied from another diagonal entry, or the whole matrix scaled by 2^j.
template <class T>
Mat<T> mutate(Mat<T> a, Rng& rng) {
    const int cells[6][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {2, 2}};
    const auto& cell = cells[rng() % 6];
    T& x = a[cell[0]][cell[1]];
    switch (rng() % 5) {
        case 0:
            x = static_cast<T>(x * (1 + symeig::testing::random_sign(rng) * std::exp2(-uniform(rng, 1, std::numeric_limits<T>::digits))));
            break;
        case 1:
            for (int k = static_cast<int>(rng() % 4); k >= 0; --k) {
                x = std::nextafter(x, (rng() & 1) ? std::numeric_limits<T>::max() : -std::numeric_limits<T>::max());
            }
            break;
        case 2: {
            const T largest = std::max({std::fabs(a[0][0]), std::fabs(a[1][1]), std::fabs(a[2][2]), std::fabs(x)});
            const int deepest = symeig::testing::Range<T>::kDeepest;
            x = static_cast<T>(symeig::testing::random_sign(rng) * largest * std::exp2(-uniform(rng, 1, deepest)));
            break;
        }
        case 3: {
            const int from = static_cast<int>(rng() % 3), to = static_cast<int>(rng() % 3);
            a[to][to] = a[from][from];
            break;
        }
        default: {
            const int j = static_cast<int>(rng() % 9) - 4;
            for (auto& row : a)
                for (T& y : row) y = std::ldexp(y, j);
        }
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < i; ++j) a[j][i] = a[i][j];
    return a;
}

// The ratios of a matrix, or nothing where the contract does not apply to it (a non-finite entry,
// or an exact eigenvalue beyond the largest finite number).
template <class T>
bool ratios(const Mat<T>& a, Errors& e) {
    for (const auto& row : a)
        for (T x : row)
            if (!std::isfinite(x)) return false;
    const symeig::testing::QuadEigensystem exact = symeig::testing::quad_eigh(a);
    if (symeig::testing::quad_norm(exact) > static_cast<Quad>(std::numeric_limits<T>::max())) return false;
    e = symeig::testing::measure<T>(a, symeig::eigh(a), exact);
    return true;
}

template <class T>
struct Worst {
    double ratio = -1;
    Mat<T> a{};
    Errors all;
    std::string family;
};

template <class T>
bool search(double seconds, long evaluations, int steps, uint64_t seed) {
    using Clock = std::chrono::steady_clock;
    const auto stop = Clock::now() + std::chrono::duration<double>(seconds);
    const std::vector<Family<T>> list = families<T>();
    std::array<Worst<T>, kBounds.size()> worst;
    Rng rng(seed);
    long spent = 0, restarts = 0;
    auto note = [&](const Mat<T>& a, const Errors& e, const std::string& family) {
        for (size_t b = 0; b < kBounds.size(); ++b) {
            const double r = e.*kBounds[b].field;
            if (r > worst[b].ratio) worst[b] = {r, a, e, family};
        }
    };
    while (Clock::now() < stop && (evaluations <= 0 || spent < evaluations)) {
        const Family<T>& family = list[static_cast<size_t>(restarts) % list.size()];
        const size_t bound = static_cast<size_t>(restarts / static_cast<long>(list.size())) % kBounds.size();
        Mat<T> a = family.draw(rng, static_cast<size_t>(restarts));
        ++restarts;
        Errors e;
        ++spent;
        if (!ratios(a, e)) continue;
        note(a, e, family.name);
        double best = e.*kBounds[bound].field;
        for (int k = 0; k < steps && (evaluations <= 0 || spent < evaluations); ++k) {
            const Mat<T> b = mutate(a, rng);
            Errors f;
            ++spent;
            if (!ratios(b, f)) continue;
            note(b, f, family.name + ", climbed");
            if (f.*kBounds[bound].field >= best) {
                best = f.*kBounds[bound].field;
                a = b;
            }
        }
    }
    std::printf("## %s: %ld matrices solved, %ld restarts over %zu families\n\n", sizeof(T) == 8 ? "double" : "float",
                spent, restarts, list.size());
    std::printf("| bound | worst ratio | family | lower triangle a00; a10 a11; a20 a21 a22 |\n|---|---|---|---|\n");
    bool held = true;
    for (size_t b = 0; b < kBounds.size(); ++b) {
        const Worst<T>& w = worst[b];
        const auto& a = w.a;
        std::printf("| %s | %.3g | %s | `%a; %a %a; %a %a %a` |\n", kBounds[b].name, w.ratio, w.family.c_str(),
                    double(a[0][0]), double(a[1][0]), double(a[1][1]), double(a[2][0]), double(a[2][1]), double(a[2][2]));
        held = held && w.ratio <= 1;
    }
    std::printf("\n");
    return held;
}

}  // namespace

int main(int argc, char** argv) {
    double seconds = 60;
    long evaluations = 0;
    int steps = 400;
    uint64_t seed = 1;
    std::string type = "both", target;
    auto usage = [] {
        std::fprintf(stderr,
                     "usage: eigh_adversary [--seconds S] [--evaluations N] [--steps K] [--type double|float|both] [--seed X]\n"
                     "                      [--target NAME]\n");
        return 2;
    };
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        const char* value = argv[++i];
        char* end = nullptr;
        if (arg == "--seconds") {
            seconds = std::strtod(value, &end);
            if (*end != 0 || !(seconds > 0)) return usage();
        } else if (arg == "--evaluations") {
            evaluations = std::strtol(value, &end, 10);
            if (*end != 0 || evaluations <= 0) return usage();
        } else if (arg == "--steps") {
            steps = static_cast<int>(std::strtol(value, &end, 10));
            if (*end != 0 || steps < 0) return usage();
        } else if (arg == "--seed") {
            seed = std::strtoull(value, &end, 10);
            if (*end != 0) return usage();
        } else if (arg == "--target") {
            target = value;
        } else if (arg == "--type" && (std::strcmp(value, "double") == 0 || std::strcmp(value, "float") == 0 ||
                                       std::strcmp(value, "both") == 0)) {
            type = value;
        } else {
            return usage();
        }
    }
    if (!target.empty() && !symeig::bench::choose_target(target, "eigh_adversary")) return 2;
    std::printf("eigh_adversary on %s, seed %llu, %d steps a climb\n\n", symeig::eigh_target(),
                static_cast<unsigned long long>(seed), steps);
    bool held = true;
    if (type != "float") held = search<double>(seconds, evaluations, steps, seed) && held;
    if (type != "double") held = search<float>(seconds, evaluations, steps, seed) && held;
    return held ? 0 : 1;
}
