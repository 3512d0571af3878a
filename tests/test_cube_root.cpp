/*
 * Compares the real cube root with exact roots and special values, then with the long double
 * library root over a grid of magnitudes, and the polar cube root with known moduli and angles.
 * The grid test measures each error through ulps and checks oddness as it goes.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "symeig/solver.hpp"

namespace symeig {
namespace {

// Units in the last place between a double and a long double reference.
double ulps(double got, long double want) {
    const double w = static_cast<double>(want);
    // At a power of two this is the wider spacing, the one above: for want = 2 the unit is 2^-51.
    const double unit = std::nextafter(std::fabs(w), INFINITY) - std::fabs(w);
    return static_cast<double>(std::fabs(static_cast<long double>(got) - want) / unit);
}

TEST(CubeRoot, ExactCasesAndSpecialValues) {
    struct Case {
        double x, root;
    };
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {8.0, 2.0},   {27.0, 3.0},   {1.0, 1.0},  {0.125, 0.5},   {0x1p-1023, 0x1p-341},
        {-27.0, -3.0}, {-8.0, -2.0}, {-0.125, -0.5}, {inf, inf},  {-inf, -inf},
    };
    for (const Case& c : cases) {
        const double got = cube_root(c.x);
        EXPECT_EQ(got, c.root) << std::hexfloat << "cube_root(" << c.x << ") = " << got;
    }
    EXPECT_EQ(cube_root(0.0), 0.0);
    // EXPECT_EQ takes +0.0 and -0.0 as equal, so the sign of a zero needs its own check.
    EXPECT_FALSE(std::signbit(cube_root(0.0)));
    EXPECT_EQ(cube_root(-0.0), 0.0);
    EXPECT_TRUE(std::signbit(cube_root(-0.0)));
    EXPECT_TRUE(std::isnan(cube_root(std::nan(""))));
}

// Arguments over the whole normal range, powers of two and the values between exact cubes, against
// cbrtl: within two units in the last place, and odd in the sign.
TEST(CubeRoot, WithinTwoUlpsOverTheNormalRange) {
    double worst = 0.0;
    // e stays a multiple of 3, so m = 1.0 has the exact root 2^(e/3).
    for (int e = -1020; e <= 1020; e += 3) {
        for (double m : {1.0, 1.1, 1.2599210498948732, 1.5, 1.7, 1.9999999999999998}) {
            const double x = std::ldexp(m, e);
            const double got = cube_root(x);
            const double err = ulps(got, std::cbrt(static_cast<long double>(x)));
            worst = std::max(worst, err);
            ASSERT_LE(err, 2.0) << std::hexfloat << "cube_root(" << x << ") = " << got;
            ASSERT_EQ(cube_root(-x), -got) << std::hexfloat << x;
        }
    }
    std::printf("worst cube_root error: %.3f ulp\n", worst);
}

TEST(PolarCubeRoot, ModulusAndAngle) {
    const double pi_third = std::atan2(0.0, -1.0) / 3.0;
    struct Case {
        double re, im, modulus, angle;
    };
    // The angle is a third of atan2(im, re): (0, -8) gives -pi/2, hence -pi/6. A zero modulus
    // still has an angle, since atan2(0.0, -0.0) is pi.
    const Case cases[] = {
        {8.0, 0.0, 2.0, 0.0},
        {-8.0, 0.0, 2.0, pi_third},
        {0.0, -8.0, 2.0, -pi_third / 2.0},
        {0.0, 0.0, 0.0, 0.0},
        {-0.0, 0.0, 0.0, pi_third},
    };
    for (const Case& c : cases) {
        const double z[2] = {c.re, c.im};
        // No case expects -1, so a field left unwritten fails.
        PolarRoot root{-1.0, -1.0};
        EXPECT_EQ(polar_cube_root(&root, z), &root);
        EXPECT_EQ(root.modulus, c.modulus) << std::hexfloat << c.re << " " << c.im;
        EXPECT_EQ(root.angle, c.angle) << std::hexfloat << c.re << " " << c.im;
    }
}

}  // namespace
}  // namespace symeig
