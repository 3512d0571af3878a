// The four matrix functions at the eigenvalues: domain, value f(x) and first divided difference
// f[x, y] = (f(x) - f(y)) / (x - y), with f[x, x] = f'(x). Every difference is taken with
// x >= y (the eigenvalues come ascending) and is accurate to a few ulps for every such pair,
// equal or far apart: no formula here divides by x - y unless x != y, and none subtracts two
// nearly equal function values.
//
// Interface of each function type Fn:
//   bool admit(std::array<double, 3>& lambda, double eps)  the domain check on the ascending
//       eigenvalues (eps of the input type), which may move a tolerated eigenvalue onto the
//       boundary and fix a shift;
//   double value(double x), double difference(double x, double y, double fx, double fy)
//       with fx = value(x), fy = value(y);
//   double scale()  the factor the composed matrices are multiplied by at the end (1 but for exp).
#pragma once

#include <array>
#include <cfloat>
#include <cmath>

namespace symeig::detail {

// ln x - ln y and log[x, y] for x >= y > 0. log1p of the relative gap r = (x - y) / y >= 0 is
// accurate however small r is, and for r >= 0 it is well conditioned (r / ((1 + r) log1p(r)) <= 1),
// so the rounding of r costs an ulp or two. When r overflows the logarithms differ by more than
// 709 and their difference has no cancellation.
struct LogGap {
    double delta;  // ln x - ln y
    double slope;  // log[x, y]
};

inline LogGap log_gap(double x, double y) {
    const double r = (x - y) / y;
    if (!(r <= DBL_MAX)) {
        const double delta = std::log(x) - std::log(y);
        return {delta, delta / (x - y)};
    }
    const double delta = std::log1p(r);
    return {delta, x == y ? 1 / y : delta / (x - y)};
}

// (1 - e^-d) / d for d >= 0, the divided difference of exp scaled by e^-x: expm1 keeps the
// relative accuracy as d -> 0, the condition number d e^-d / (1 - e^-d) is at most 1, and
// 1 - e^-d <= 1 cannot overflow (d = inf gives 0).
inline double exp_decay(double d) { return d == 0 ? 1 : -std::expm1(-d) / d; }

// Eigenvalues in [-4 eps ||A||, 0) are rounding errors of zero ones.
inline bool admit_semidefinite(std::array<double, 3>& lambda, double eps) {
    const double norm = std::fmax(std::fabs(lambda[0]), std::fabs(lambda[2]));
    if (!(lambda[0] >= -4 * eps * norm)) return false;  // NaN too
    for (double& l : lambda) l = std::fmax(l, 0.0);
    return true;
}

inline bool admit_positive(const std::array<double, 3>& lambda) { return lambda[0] > 0; }

struct Sqrt {
    bool admit(std::array<double, 3>& lambda, double eps) const { return admit_semidefinite(lambda, eps); }
    double value(double x) const { return std::sqrt(x); }
    // (sqrt x - sqrt y) / (x - y) = 1 / (sqrt x + sqrt y): a sum of two non-negative numbers.
    double difference(double, double, double fx, double fy) const { return 1 / (fx + fy); }
    double scale() const { return 1; }
};

struct Log {
    bool admit(std::array<double, 3>& lambda, double) const { return admit_positive(lambda); }
    double value(double x) const { return std::log(x); }
    double difference(double x, double y, double, double) const { return log_gap(x, y).slope; }
    double scale() const { return 1; }
};

// exp(x - m) with m = max(0, lambda_max - 708): the composed matrices cannot overflow before the
// final scaling by e^m, and no eigenvalue whose exponential is a normal number underflows.
struct Exp {
    double top = 0;
    bool admit(std::array<double, 3>& lambda, double) {
        top = std::fmax(lambda[2] - 708, 0.0);
        return std::isfinite(lambda[0]) && std::isfinite(lambda[2]);
    }
    double value(double x) const { return std::exp(x - top); }
    // e^(x - m) (1 - e^-(x - y)) / (x - y): the larger exponent outside, the bounded ratio inside.
    double difference(double x, double y, double fx, double) const { return fx * exp_decay(x - y); }
    // e^m as e^(m/2) e^(m/2), applied one factor at a time: finite for m < 1419.
    double scale() const { return std::exp(top / 2); }
};

// x^p. The difference is p log[x, y] c^p (1 - e^-D) / D with D = |p| (ln x - ln y) and c the
// eigenvalue with the larger power (x for p > 0, y for p < 0): (x^p - y^p) / (x - y) rewritten
// through exp[p ln x, p ln y] with the exponent gap p (ln x - ln y) taken from log1p, never from
// the difference of two rounded p ln x.
struct Pow {
    double p;
    bool admit(std::array<double, 3>& lambda, double eps) const {
        if (!std::isfinite(p)) return false;
        return p > 0 ? admit_semidefinite(lambda, eps) : admit_positive(lambda);
    }
    double value(double x) const { return std::pow(x, p); }
    double difference(double x, double y, double fx, double fy) const {
        if (y == 0) {  // p > 0 here: x^p / x, or p 0^(p-1) = f'(0)
            if (x == 0) return p * std::pow(0.0, p - 1);
            return p >= 0.5 ? std::pow(x, p - 1) : fx / x;
        }
        const LogGap g = log_gap(x, y);
        const double decay = exp_decay(std::fabs(p) * g.delta);
        // For p >= 1/2, p - 1 is exact and x^(p-1) (x log[x, y]) neither overflows nor underflows
        // where the result does not; x log[x, y] = (ln x - ln y) x / (x - y) lies in [1, delta + 1].
        if (p >= 0.5) return p * std::pow(x, p - 1) * (x * g.slope) * decay;
        return p * g.slope * (p > 0 ? fx : fy) * decay;
    }
    double scale() const { return 1; }
};

}  // namespace symeig::detail
