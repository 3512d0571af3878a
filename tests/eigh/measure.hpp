// The accuracy of one computed eigen-system against the quad-precision reference, in the units of
// the contract: each field is the error divided by its allowed bound, so 1 is the limit.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "support/quad_reference.hpp"

namespace symeig::testing {

// The kernel's own claim for the length of every vector, | ||v|| - 1 | <= 1.25 eps: what one Newton
// step leaves (the squared length's three roundings, half of them in the length, and each
// component's own). Measured worst: 0.80 eps.
constexpr double kUnitLength = 1.25;

struct Errors {
    double value = 0;          // |values[k] - lambda_k| / (4 eps ||A|| + unit)
    double residual = 0;       // ||A v - values[k] v|| / (8 eps ||A|| + unit)
    double orthogonality = 0;  // |vi . vj| / (8 eps)
    double unit = 0;           // | ||v|| - 1 | / (kUnitLength eps)
    double angle = 0;          // sin angle(v, exact) / (8 eps ||A|| / gap)
    double handedness = 0;     // ||v2 - v0 x v1|| / (32 eps)

    double worst() const { return std::max({value, residual, orthogonality, unit, angle, handedness}); }
};

struct Bound {
    const char* name;
    double Errors::*field;
};
constexpr std::array<Bound, 6> kBounds = {{{"value", &Errors::value},
                                           {"residual", &Errors::residual},
                                           {"orthogonality", &Errors::orthogonality},
                                           {"unit", &Errors::unit},
                                           {"angle", &Errors::angle},
                                           {"handedness", &Errors::handedness}}};

template <class T, class Matrix, class System>
Errors measure(const Matrix& a, const System& got, const QuadEigensystem& ref) {
    const Quad eps = std::numeric_limits<T>::epsilon();
    const Quad unit = std::numeric_limits<T>::denorm_min();
    const Quad norm = quad_norm(ref);
    Errors e;
    // A NaN ratio (a NaN result for a finite matrix) counts as infinitely wrong.
    auto raise = [](double& field, Quad ratio) {
        const double r = to_double(ratio);
        field = std::isnan(r) ? std::numeric_limits<double>::infinity() : std::max(field, r);
    };
    for (int k = 0; k < 3; ++k) {
        const auto& v = got.vectors[k];
        raise(e.value, quad_abs(static_cast<Quad>(got.values[k]) - ref.values[k]) / (4 * eps * norm + unit));
        raise(e.residual, quad_residual(a, got.values[k], v) / (8 * eps * norm + unit));
        const Quad n2 = static_cast<Quad>(v[0]) * v[0] + static_cast<Quad>(v[1]) * v[1] + static_cast<Quad>(v[2]) * v[2];
        raise(e.unit, quad_abs(sqrtq(n2) - 1) / (static_cast<Quad>(kUnitLength) * eps));
        const auto& w = got.vectors[(k + 1) % 3];
        raise(e.orthogonality, quad_abs(static_cast<Quad>(v[0]) * w[0] + static_cast<Quad>(v[1]) * w[1] +
                                        static_cast<Quad>(v[2]) * w[2]) / (8 * eps));
        const Quad gap = quad_gap(ref, k);
        if (norm > 0 && gap > 0) raise(e.angle, quad_angle(v, ref.vectors[k]) / (8 * eps * norm / gap));
    }
    const auto& v0 = got.vectors[0];
    const auto& v1 = got.vectors[1];
    const auto& v2 = got.vectors[2];
    const Quad c[3] = {static_cast<Quad>(v0[1]) * v1[2] - static_cast<Quad>(v0[2]) * v1[1],
                       static_cast<Quad>(v0[2]) * v1[0] - static_cast<Quad>(v0[0]) * v1[2],
                       static_cast<Quad>(v0[0]) * v1[1] - static_cast<Quad>(v0[1]) * v1[0]};
    Quad d2 = 0;
    for (int i = 0; i < 3; ++i) d2 += (v2[i] - c[i]) * (v2[i] - c[i]);
    raise(e.handedness, sqrtq(d2) / (32 * eps));
    return e;
}

}  // namespace symeig::testing
