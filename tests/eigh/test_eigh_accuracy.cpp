// The accuracy contract of symeig::eigh over every class of matrices, in double and float, on
// every SIMD target: a few thousand matrices a class against the quad-precision reference.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "classes.hpp"
#include "measure.hpp"
#include "symeig/eigh.hpp"
#include "targets.hpp"

namespace symeig::testing {
namespace {

constexpr int kPerClass = 2000;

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
        for (const MatrixClass<T>& c : matrix_classes<T>()) {
            Sample<T> s{c.name, {}, {}};
            for (int i = 0; i < kPerClass; ++i) {
                s.matrices.push_back(c.draw(rng));
                s.references.push_back(quad_eigh(s.matrices.back()));
            }
            out.push_back(std::move(s));
        }
        return out;
    }();
    return all;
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
        Errors worst;
        std::map<std::string, size_t> where;
        for (size_t i = 0; i < got.size(); ++i) {
            const Errors e = measure<T>(s.matrices[i], got[i], s.references[i]);
            const std::pair<double Errors::*, const char*> fields[] = {
                {&Errors::value, "value"},         {&Errors::residual, "residual"},
                {&Errors::orthogonality, "orthogonality"}, {&Errors::unit, "unit"},
                {&Errors::angle, "angle"},         {&Errors::handedness, "handedness"}};
            for (auto [field, name] : fields) {
                if (e.*field > worst.*field) {
                    worst.*field = e.*field;
                    where[name] = i;
                }
            }
        }
        for (const auto& [name, i] : where) {
            const Errors e = measure<T>(s.matrices[i], got[i], s.references[i]);
            EXPECT_LE(e.worst(), 1.0) << name << " at " << hex(s.matrices[i]) << ": value " << e.value
                                      << ", residual " << e.residual << ", orthogonality " << e.orthogonality
                                      << ", unit " << e.unit << ", angle " << e.angle << ", handedness "
                                      << e.handedness << " of their bounds";
        }
    }
}

class EighAccuracy : public PerTarget {};

TEST_P(EighAccuracy, EveryClassDouble) { check_every_class<double>(); }
TEST_P(EighAccuracy, EveryClassFloat) { check_every_class<float>(); }

INSTANTIATE_TEST_SUITE_P(Targets, EighAccuracy, every_target(), target_test_name);

}  // namespace
}  // namespace symeig::testing
