// Real cube root and the principal complex cube root in polar form.
#include <cmath>

#include "symeig/solver.hpp"

namespace symeig {

// Method: x = m * 2^e (frexp), m divided by 2^d so that e + d is a multiple of three and
// y = m / 2^d lies in [1/8, 1); a quadratic fit of y^(1/3) on that interval scaled by 2^((e+d)/3)
// is the first guess, and exactly four Newton steps r <- (x/3) / r^2 + (2/3) r finish.
// Special cases: +-0, NaN and infinities are returned as they are; a negative argument gives the
// negated root of its magnitude, so the result is the real cube root for every argument.
double cube_root(double x) {
    if (x == 0.0 || !std::isfinite(x)) {
        return x;
    }
    if (x < 0.0) {
        return -cube_root(-x);
    }
    int e = 0;
    const double m = std::frexp(x, &e);
    // Both forms give the d in {0, 1, 2} with e + d divisible by three.
    const int d = e < 0 ? (-e) % 3 : (3 * (e / 3 + 1) - e) % 3;
    const double y = m / static_cast<double>(1 << d);
    const int k = (e + d) / 3;
    double r = std::ldexp((1.072302 * y - y * (y * 0.46946116)) + 0.3812513, k);
    // A multiplication by the double nearest 1/3, not a division by 3.
    const double h = x * 0.3333333333333333;
    for (int step = 0; step < 4; ++step) {
        r = h / (r * r) + r * 0.6666666666666666;
    }
    return r;
}

// modulus = cube_root(sqrt(im*im + re*re)), angle = atan2(im, re) / 3 with atan2's signed-zero
// rules: the angle is exactly 0 for a real part of +0.0 or more with imaginary part +0.0, and
// pi/3 for a negative (or -0.0) real part with imaginary part +0.0.
PolarRoot* polar_cube_root(PolarRoot* dest, const double* z) {
    const double re = z[0];
    const double im = z[1];
    dest->modulus = cube_root(std::sqrt(im * im + re * re));
    dest->angle = std::atan2(im, re) / 3.0;
    return dest;
}

}  // namespace symeig
