// The accuracy contract of symeig::eigh over every class of matrices, in double and float, on
// every SIMD target: a few thousand matrices a class against the quad-precision reference, and
// the matrices of past failures.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "classes.hpp"
#include "measure.hpp"
#include "symeig/eigh.hpp"
#include "targets.hpp"

namespace symeig::testing {
namespace {

// Matrices a class: SYMEIG_EIGH_PER_CLASS, from the build or from the environment at run time (an
// emulated run takes fewer). 2100 reaches every power of two of the scale class in double.
#ifndef SYMEIG_EIGH_PER_CLASS
#define SYMEIG_EIGH_PER_CLASS 2100
#endif

size_t per_class() {
    const char* text = std::getenv("SYMEIG_EIGH_PER_CLASS");
    if (text == nullptr || *text == 0) return SYMEIG_EIGH_PER_CLASS;
    char* end = nullptr;
    const long n = std::strtol(text, &end, 10);
    if (*end != 0 || n <= 0) throw std::invalid_argument(std::string("SYMEIG_EIGH_PER_CLASS is not a positive count: ") + text);
    return static_cast<size_t>(n);
}

template <class T>
struct Sample {
    std::string name;
    std::vector<std::array<std::array<T, 3>, 3>> matrices;
    std::vector<QuadEigensystem> references;
};

// The matrices and their references, made once and shared by every target.
template <class T>
const std::vector<Sample<T>>& samples() {
    static const std::vector<Sample<T>> all = [] {
        std::vector<Sample<T>> out;
        Rng rng(20261222);
        const size_t count = per_class();
        for (const MatrixClass<T>& c : matrix_classes<T>()) {
            Sample<T> s{c.name, {}, {}};
            for (size_t i = 0; i < count; ++i) {
                s.matrices.push_back(c.draw(rng, i));
                s.references.push_back(quad_eigh(s.matrices.back()));
            }
            out.push_back(std::move(s));
        }
        return out;
    }();
    return all;
}

std::string ratios(const Errors& e) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "value %.3g, residual %.3g, orthogonality %.3g, unit %.3g, angle %.3g, handedness %.3g",
                  e.value, e.residual, e.orthogonality, e.unit, e.angle, e.handedness);
    return buf;
}

std::string hex(const Matrix3& a) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "{%a, %a, %a; %a, %a; %a}", a[0][0], a[1][0], a[1][1], a[2][0], a[2][1], a[2][2]);
    return buf;
}
std::string hex(const Matrix3f& a) {
    return hex(Matrix3{{{a[0][0], 0, 0}, {a[1][0], a[1][1], 0}, {a[2][0], a[2][1], a[2][2]}}});
}

template <class T>
void check_every_class() {
    for (const Sample<T>& s : samples<T>()) {
        SCOPED_TRACE(s.name);
        std::vector<std::conditional_t<sizeof(T) == 8, Eigensystem, Eigensystemf>> got(s.matrices.size());
        eigh(std::span(s.matrices), std::span(got));
        // The matrix where each bound's ratio peaks, and the bounds that peak there.
        Errors worst;
        size_t where[kBounds.size()] = {};
        for (size_t i = 0; i < got.size(); ++i) {
            const Errors e = measure<T>(s.matrices[i], got[i], s.references[i]);
            for (size_t b = 0; b < kBounds.size(); ++b) {
                if (e.*kBounds[b].field > worst.*kBounds[b].field) {
                    worst.*kBounds[b].field = e.*kBounds[b].field;
                    where[b] = i;
                }
            }
        }
        std::printf("%-40s %s\n", s.name.c_str(), ratios(worst).c_str());
        std::map<size_t, std::string> peaks;
        for (size_t b = 0; b < kBounds.size(); ++b) peaks[where[b]] += std::string(" ") + kBounds[b].name;
        for (const auto& [i, names] : peaks) {
            const Errors e = measure<T>(s.matrices[i], got[i], s.references[i]);
            EXPECT_LE(e.worst(), 1.0) << "worst" << names << " at " << hex(s.matrices[i]) << ": " << ratios(e) << " of their bounds";
        }
    }
}

class EighAccuracy : public PerTarget {};

TEST_P(EighAccuracy, EveryClassDouble) { check_every_class<double>(); }
TEST_P(EighAccuracy, EveryClassFloat) { check_every_class<float>(); }

// Lower triangles [a00] [a10 a11] [a20 a21 a22] that broke the contract once: constant diagonals
// with tiny couplings (NaN, and vectors 1e15 eps off unit length), a diagonal 1 ulp apart whose
// pair rotation lost both vectors, and eigenvalues at or just below the largest finite number
// (infinite values); and a decoupled block where the Rayleigh quotient must be exact.
template <class T>
struct Triangle {
    const char* name;
    T a00, a10, a11, a20, a21, a22;
};

template <class T>
void check_triangles(const std::vector<Triangle<T>>& cases) {
    for (const Triangle<T>& c : cases) {
        const Mat<T> a = {{{c.a00, c.a10, c.a20}, {c.a10, c.a11, c.a21}, {c.a20, c.a21, c.a22}}};
        const Errors e = measure<T>(a, eigh(a), quad_eigh(a));
        EXPECT_LE(e.worst(), 1.0) << c.name << " at " << hex(a) << ": " << ratios(e) << " of their bounds";
    }
}

TEST_P(EighAccuracy, PastFailuresDouble) {
    const double c1 = -0x1.a5541d4a11f5ep-1, c2 = 0x1.5f574f1eb9a16p+1;
    check_triangles<double>({
        {"constant diagonal, NaN", c1, -0x1p-256, c1, 0x1p-258, -0x1.3p-255, c1},
        {"constant diagonal, long vectors", c2, -0x1.2947927d6dfddp-105, c2, -0x1.dbeadbc752af7p-107,
         0x1.32dfa2e796bb8p-105, c2},
        {"diagonal 1 ulp apart, vectors zero", 0x1.0000000000001p+0, 0x1p-562, 0x1p+0, 0x0p+0, 0x1p-545, 0x1p+0},
        {"eigenvalue 1.8 ulp below the largest", 0x1.2a15a7ee20253p+1022, 0x1.8491effa975a4p+1022,
         -0x1.009c4121f9b3ep+1021, 0x1.0e85bf456d986p+1022, 0x1.b208046ff6b33p+1023, -0x1.59ee437cecaabp+1021},
        {"[[2, 1, 0], [1, 2, 0], [0, 0, 5]]", 2, 1, 2, 0, 0, 5},
        // Found by fuzz_eigh: a vector 0.8013 eps off unit length, past the 0.8 eps once claimed.
        {"nearly c J, vector 0.8 eps long", 0x1.050505050505p+262, 0x1.003005050505p+262, 0x1.050505050505p+262,
         0x1.050505050505p+262, 0x1.050505050505p+262, 0x1.050505050505p+262},
    });
}

TEST_P(EighAccuracy, PastFailuresFloat) {
    const float top = 0x1.555554p+126f;  // 3 top is the largest float exactly
    check_triangles<float>({
        {"diagonal 1 ulp apart, vectors zero", 0x1.000002p+0f, 0x1p-84f, 0x1p+0f, 0x0p+0f, 0x1p-80f, 0x1p+0f},
        {"eigenvalue the largest float", top, top, top, top, top, top},
        {"[[2, 1, 0], [1, 2, 0], [0, 0, 5]]", 2, 1, 2, 0, 0, 5},
    });
}

INSTANTIATE_TEST_SUITE_P(Targets, EighAccuracy, every_target(), target_test_name);

}  // namespace
}  // namespace symeig::testing
