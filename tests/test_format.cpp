/*
 * Checks the conversion of doubles to text at fixed places and in scientific form with six
 * decimals. Literal strings pin the signs of zeros, the three-digit exponent, NaN, infinity and
 * the rounding of ties. Larger sets of finite values then go through one helper, which compares
 * three conversions of each with a reference.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "format.hpp"
#include "support/exact_decimal.hpp"

namespace symeig {
namespace {

std::string fixed(double v, int places) {
    std::string s;
    append_fixed(s, v, places);
    return s;
}

std::string scientific(double v) {
    std::string s;
    append_scientific(s, v);
    return s;
}

// Checks all three conversions of every value against exact decimal arithmetic.
void expect_matches_reference(const std::vector<double>& values) {
    for (double v : values) {
        // A failed ASSERT_EQ returns from this void function only, not from the calling test. Both
        // callers have the call as their last statement, so the first mismatch still ends the
        // test.
        ASSERT_EQ(fixed(v, 14), testing::reference_fixed(v, 14)) << std::hexfloat << v;
        ASSERT_EQ(fixed(v, 6), testing::reference_fixed(v, 6)) << std::hexfloat << v;
        ASSERT_EQ(scientific(v), testing::reference_scientific(v)) << std::hexfloat << v;
    }
}

TEST(Format, KnownStrings) {
    struct Case {
        double value;
        const char* fixed14;
        const char* fixed6;
        const char* scientific;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The literal 9.9999999999999995 is stored as 10, and 123456789012345678 as ...680, since
    // doubles there are 16 apart. 99999995 is 9.9999995e7, a tie at the sixth decimal that carries
    // through every digit to 1.000000e+008.
    const Case cases[] = {
        // 2^-15 = 0.000030517578125: half up gives ...813 where half to even gives ...812.
        {0x1p-15, "0.00003051757813", "0.000031", "3.051758e-005"},
        {-0x1p-15, "-0.00003051757813", "-0.000031", "-3.051758e-005"},
        {0.0, "0.00000000000000", "0.000000", "0.000000e+000"},
        {-0.0, "-0.00000000000000", "-0.000000", "-0.000000e+000"},
        {1.5e-16, "0.00000000000000", "0.000000", "1.500000e-016"},
        {-1e-300, "-0.00000000000000", "-0.000000", "-1.000000e-300"},
        {0.5, "0.50000000000000", "0.500000", "5.000000e-001"},
        {9.9999999999999995, "10.00000000000000", "10.000000", "1.000000e+001"},
        {0.9999995, "0.99999950000000", "1.000000", "9.999995e-001"},
        {99999995.0, "99999995.00000000000000", "99999995.000000", "1.000000e+008"},
        {123456789012345678.0, "123456789012345680.00000000000000", "123456789012345680.000000",
         "1.234568e+017"},
        {0x1p-1074, "0.00000000000000", "0.000000", "4.940656e-324"},
        {std::nan(""), "nan", "nan", "nan"},
        {inf, "inf", "inf", "inf"},
        {-inf, "-inf", "-inf", "-inf"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixed(c.value, 14), c.fixed14) << std::hexfloat << c.value;
        EXPECT_EQ(fixed(c.value, 6), c.fixed6) << std::hexfloat << c.value;
        EXPECT_EQ(scientific(c.value), c.scientific) << std::hexfloat << c.value;
    }
    // With 0 places there is no decimal point, and the tie 2.5 goes up to 3, where half to even
    // gives 2.
    EXPECT_EQ(fixed(2.5, 0), "3");
    EXPECT_EQ(fixed(-0.4, 0), "-0");
}

// Every matrix entry the program can draw: all multiples of 2^-15 in (-1, 1). Half of them are
// exact ties at the 15th place.
TEST(Format, EveryMatrixEntry) {
    std::vector<double> values;
    for (int k = -32767; k <= 32767; ++k) {
        // The product is exact. An odd k gives 15 decimals ending in 5, the tie: k = 3 is
        // 0.000091552734375.
        values.push_back(k * 0x1p-15);
    }
    expect_matches_reference(values);
}

// Carries through runs of nines at every magnitude, the DBL_MAX and subnormal ends, and random
// bit patterns over the whole finite range.
TEST(Format, CarriesExtremesAndRandomBits) {
    std::vector<double> values = {std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(), 0x1.8p-1070};
    for (int e = -30; e <= 30; ++e) {
        const double base = std::pow(10.0, e);
        // With base 1, 0.99999995 is about half-way between two scientific outputs
        // (9.9999995e-001), and 0.999999999999995 and 5e-15 between two at 14 places. The products
        // are rounded, so the neighbours on both sides are tried too.
        for (double x : {base, base * 0.99999995, base * 0.999999999999995, base * 5e-15}) {
            values.push_back(x);
            values.push_back(std::nextafter(x, 0.0));
            values.push_back(std::nextafter(x, 2 * x));
            values.push_back(-x);
        }
    }
    std::mt19937_64 bits(20261222);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-60, 60);
    for (int i = 0; i < 100000; ++i) {
        // Random bits spread evenly over the exponents, so few values land near 1. The second
        // value of each round fills that gap with magnitudes up to 2^60.
        const double v = std::bit_cast<double>(bits());
        if (std::isfinite(v)) values.push_back(v);
        values.push_back(std::ldexp(unit(bits), exponent(bits)));
    }
    expect_matches_reference(values);
}

}  // namespace
}  // namespace symeig
