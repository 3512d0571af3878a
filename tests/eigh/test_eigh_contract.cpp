// The contract of symeig::eigh beyond accuracy, on every SIMD target: the upper triangle is never
// read, a non-finite entry poisons its own matrix only, batches agree with the scalar call to the
// bit at every length and offset, sizes are checked before anything is written, and the order and
// sign conventions hold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <vector>

#include "classes.hpp"
#include "support/same_bits.hpp"
#include "symeig/eigh.hpp"
#include "targets.hpp"

namespace symeig::testing {
namespace {

// The result type is picked by the size of T, so one template body serves both precisions: 8 bytes
// selects Eigensystem, any other size Eigensystemf.
template <class T>
using System = std::conditional_t<sizeof(T) == 8, Eigensystem, Eigensystemf>;

// A mix of easy and hard matrices: uniform, repeated, rank one, graded, tiny and huge.
template <class T>
std::vector<Mat<T>> mixed(size_t count) {
    // The seed depends on count alone, so equal counts give the same matrices in each test and on
    // each target. A shorter mix is not a prefix of a longer one: mixed(9) and mixed(64) start
    // from different seeds.
    Rng rng(count + 99);
    const auto classes = matrix_classes<T>();
    std::vector<Mat<T>> out;
    // Deals the classes out in turn: with 21 classes, i = 22 is draw 1 of class 1. A count below
    // 21 reaches only the first classes of the table, so 9 stops at "diagonal with repeats".
    for (size_t i = 0; i < count; ++i) out.push_back(classes[i % classes.size()].draw(rng, i / classes.size()));
    return out;
}

// Stops at the first differing number and prints both in hexadecimal, where a difference in the
// last bit shows.
template <class T>
::testing::AssertionResult identical(const System<T>& got, const System<T>& want) {
    for (int k = 0; k < 3; ++k) {
        if (!same_bits(got.values[k], want.values[k]))
            return ::testing::AssertionFailure() << std::hexfloat << "value " << k << ": " << got.values[k]
                                                 << " vs " << want.values[k];
        for (int i = 0; i < 3; ++i) {
            if (!same_bits(got.vectors[k][i], want.vectors[k][i]))
                return ::testing::AssertionFailure() << std::hexfloat << "vector " << k << "[" << i
                                                     << "]: " << got.vectors[k][i] << " vs " << want.vectors[k][i];
        }
    }
    return ::testing::AssertionSuccess();
}

// The target set by the base class holds for a whole test, so the batch and scalar calls being
// compared run under the same target choice.
class EighContract : public PerTarget {};

template <class T>
void check_batch_equals_scalar() {
    const std::vector<Mat<T>> pool = mixed<T>(64);
    // The lengths lie on both sides of 8 and 16, to cover full groups of matrices as well as
    // leftovers; 0 must simply return. The furthest read is offset 3 + length 17 = 20, well within
    // the pool of 64.
    for (size_t length : {0, 1, 2, 3, 5, 7, 8, 9, 15, 16, 17}) {
        for (size_t offset : {0, 1, 3}) {
            SCOPED_TRACE(::testing::Message() << "length " << length << ", offset " << offset);
            const std::span<const Mat<T>> in(pool.data() + offset, length);
            std::vector<System<T>> out(length + 2);
            std::vector<std::array<T, 3>> values(length + 1);
            // Results start at element 1, so the output, like the input at offsets 1 and 3, does
            // not begin where its allocation does.
            eigh(in, std::span(out).subspan(1, length));
            eigvalsh(in, std::span(values).subspan(1, length));
            for (size_t i = 0; i < length; ++i) {
                const System<T> one = eigh(in[i]);
                ASSERT_TRUE(identical<T>(out[1 + i], one)) << "matrix " << i;
                const std::array<T, 3> only = eigvalsh(in[i]);
                for (int k = 0; k < 3; ++k) {
                    // Both eigvalsh forms are held to the values of the full solve, so leaving out
                    // the vectors may not change a single bit.
                    ASSERT_TRUE(same_bits(values[1 + i][k], one.values[k]) && same_bits(only[k], one.values[k]))
                        << "eigvalsh value " << k << " of matrix " << i;
                }
            }
        }
    }
}

TEST_P(EighContract, BatchEqualsScalarDouble) { check_batch_equals_scalar<double>(); }
TEST_P(EighContract, BatchEqualsScalarFloat) { check_batch_equals_scalar<float>(); }

template <class T>
void check_upper_triangle_ignored() {
    // The finite entries matter too: reading one could give a plausible wrong answer instead of a
    // NaN.
    const T garbage[] = {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(), T(1e30), T(-7)};
    for (const Mat<T>& a : mixed<T>(40)) {
        Mat<T> b = a;
        for (T g : garbage) {
            // All three cells are overwritten on each pass, so b never mixes two kinds of garbage,
            // and its lower triangle stays that of a.
            b[0][1] = b[0][2] = b[1][2] = g;
            ASSERT_TRUE(identical<T>(eigh(b), eigh(a))) << "upper triangle " << g;
        }
    }
}

TEST_P(EighContract, UpperTriangleIgnoredDouble) { check_upper_triangle_ignored<double>(); }
TEST_P(EighContract, UpperTriangleIgnoredFloat) { check_upper_triangle_ignored<float>(); }

template <class T>
void check_non_finite_isolated() {
    const std::vector<Mat<T>> clean = mixed<T>(9);
    // The diagonal and lower triangle only: a bad value above the diagonal is ignored and would
    // poison nothing.
    const int cells[6][2] = {{0, 0}, {1, 0}, {1, 1}, {2, 0}, {2, 1}, {2, 2}};
    for (T bad : {std::numeric_limits<T>::quiet_NaN(), std::numeric_limits<T>::infinity(),
                  -std::numeric_limits<T>::infinity()}) {
        for (const auto& cell : cells) {
            std::vector<Mat<T>> batch = clean;
            // Matrix 4 of 9 has four neighbours on either side, so a leak in either direction
            // would show.
            batch[4][cell[0]][cell[1]] = bad;
            std::vector<System<T>> out(batch.size());
            eigh(std::span<const Mat<T>>(batch), std::span(out));
            for (size_t i = 0; i < batch.size(); ++i) {
                if (i != 4) {
                    ASSERT_TRUE(identical<T>(out[i], eigh(clean[i]))) << "neighbour " << i;
                    continue;
                }
                for (int k = 0; k < 3; ++k) {
                    EXPECT_TRUE(std::isnan(out[i].values[k])) << "cell " << cell[0] << cell[1];
                    for (T x : out[i].vectors[k]) EXPECT_TRUE(std::isnan(x)) << "cell " << cell[0] << cell[1];
                }
            }
        }
    }
}

TEST_P(EighContract, NonFiniteEntryIsolatedDouble) { check_non_finite_isolated<double>(); }
TEST_P(EighContract, NonFiniteEntryIsolatedFloat) { check_non_finite_isolated<float>(); }

TEST_P(EighContract, SizeMismatchThrowsAndWritesNothing) {
    const std::vector<Matrix3> a = mixed<double>(5);
    const std::vector<Matrix3f> af = mixed<float>(5);
    std::vector<Eigensystem> out(4);
    std::vector<Eigensystemf> outf(6);
    std::vector<std::array<double, 3>> values(6);
    std::vector<std::array<float, 3>> valuesf(4);
    // The marker 7 cannot be a real result: the first five classes have eigenvalues of magnitude
    // at most about 3.
    for (auto& o : out) o.values = {7, 7, 7};
    for (auto& o : outf) o.values = {7, 7, 7};
    for (auto& v : values) v = {7, 7, 7};
    for (auto& v : valuesf) v = {7, 7, 7};
    // Five inputs meet four outputs or six, so both a short and a long output must be refused, for
    // eigh and eigvalsh alike.
    EXPECT_THROW(eigh(std::span(a), std::span(out)), std::invalid_argument);
    EXPECT_THROW(eigh(std::span(af), std::span(outf)), std::invalid_argument);
    EXPECT_THROW(eigvalsh(std::span(a), std::span(values)), std::invalid_argument);
    EXPECT_THROW(eigvalsh(std::span(af), std::span(valuesf)), std::invalid_argument);
    for (const auto& o : out) EXPECT_EQ(o.values[0], 7);
    for (const auto& o : outf) EXPECT_EQ(o.values[0], 7);
    for (const auto& v : values) EXPECT_EQ(v[0], 7);
    for (const auto& v : valuesf) EXPECT_EQ(v[0], 7);
}

// Exact answers where the matrix fixes them, sign rule and all.
TEST_P(EighContract, ExactCases) {
    struct Case {
        const char* name;
        Matrix3 a;
        std::array<double, 3> values;
        std::array<Vector3, 3> vectors;
        bool vectors_exact = true;  // false where the vectors are not doubles
    };
    // Vectors are listed in the order of their values: diag(3, -1, 2) has -1 on axis 1, 2 on axis
    // 2 and 3 on axis 0. The axis orders here are all even permutations, so the determinant is +1
    // with no minus sign; an odd one, as in diag(2, 1, 3), would turn the last vector negative.
    const Case cases[] = {
        {"zero", {}, {0, 0, 0}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        {"3 I", {{{3, 0, 0}, {0, 3, 0}, {0, 0, 3}}}, {3, 3, 3}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        {"diag(3, -1, 2)", {{{3, 0, 0}, {0, -1, 0}, {0, 0, 2}}}, {-1, 2, 3}, {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}}},
        {"diag(2, 1, 1)", {{{2, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {1, 1, 2}, {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}}},
        {"subnormal diag", {{{0x1p-1074, 0, 0}, {0, 0x1p-1073, 0}, {0, 0, 0x1.8p-1073}}},
         {0x1p-1074, 0x1p-1073, 0x1.8p-1073}, {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}},
        {"diag near the largest double", {{{0x1p1023, 0, 0}, {0, -0x1.fp1023, 0}, {0, 0, 1}}},
         {-0x1.fp1023, 1, 0x1p1023}, {{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}}},
        // A decoupled 2x2 block: the Rayleigh quotients of the computed vectors, rounded, are exact.
        {"[[2, 1, 0], [1, 2, 0], [0, 0, 5]]", {{{2, 1, 0}, {1, 2, 0}, {0, 0, 5}}}, {1, 3, 5}, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Eigensystem e = eigh(c.a);
        for (int k = 0; k < 3; ++k) {
            // Compares by value, not by bits, so a zero of either sign passes.
            EXPECT_EQ(e.values[k], c.values[k]) << std::hexfloat << "value " << k << ": " << e.values[k];
            // The block's vectors have components 1/sqrt(2), which no double holds, and the case
            // leaves its expected vectors empty.
            if (!c.vectors_exact) continue;
            for (int i = 0; i < 3; ++i) EXPECT_EQ(e.vectors[k][i], c.vectors[k][i]) << "vector " << k << "[" << i << "]";
        }
    }
}

// On random matrices: ascending values, the largest component of vectors 0 and 1 positive, and
// det[v0 v1 v2] = +1.
template <class T>
void check_conventions() {
    for (const Mat<T>& a : mixed<T>(200)) {
        const System<T> e = eigh(a);
        ASSERT_LE(e.values[0], e.values[1]);
        ASSERT_LE(e.values[1], e.values[2]);
        // Vector 2 is left out because the determinant below fixes its sign.
        for (int k = 0; k < 2; ++k) {
            const auto& v = e.vectors[k];
            int largest = 0;
            for (int i = 1; i < 3; ++i) {
                // The strict comparison gives a tie to the lowest index: in (0.5, -0.5, 0)
                // component 0 is the one that must be positive.
                if (std::fabs(v[i]) > std::fabs(v[largest])) largest = i;
            }
            ASSERT_GT(v[largest], 0) << "vector " << k;
        }
        const auto& [v0, v1, v2] = e.vectors;
        // The determinant is (v0 x v1) . v2. Widening first makes each product of two floats
        // exact, as 24 + 24 bits fit in a double's 53.
        const double det = (double(v0[1]) * v1[2] - double(v0[2]) * v1[1]) * v2[0] +
                           (double(v0[2]) * v1[0] - double(v0[0]) * v1[2]) * v2[1] +
                           (double(v0[0]) * v1[1] - double(v0[1]) * v1[0]) * v2[2];
        // The tolerance is loose because only the sign is in question: a left-handed set would
        // give -1.
        ASSERT_NEAR(det, 1, 1e-5);
    }
}

TEST_P(EighContract, OrderAndSignsDouble) { check_conventions<double>(); }
TEST_P(EighContract, OrderAndSignsFloat) { check_conventions<float>(); }

// Guards the rest of the suite: if the dispatch ignored the parameter, the other tests would
// repeat one path under several names.
TEST_P(EighContract, TargetIsNamed) { EXPECT_STREQ(eigh_target(), hwy::TargetName(GetParam())); }

INSTANTIATE_TEST_SUITE_P(Targets, EighContract, every_target(), target_test_name);

}  // namespace
}  // namespace symeig::testing
