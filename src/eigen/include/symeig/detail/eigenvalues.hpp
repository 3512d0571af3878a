// Eigenvalues of a 3x3 matrix from its characteristic cubic, without iteration.
#pragma once
#include <cmath>
#include <utility>

#include "symeig/detail/close_pair.hpp"
#include "symeig/detail/scaling.hpp"
#include "symeig/solver.hpp"

namespace symeig {
namespace detail {

// The two complex cube roots of unity, (real, imaginary).
constexpr double omega1[2] = {-0.5, 0.8660254037844386};
constexpr double omega2[2] = {-0.5, -0.8660254037844386};

// One Newton step on p(x) = -x^3 + T x^2 + M x + D, taken only when it stays well inside the
// interval around x that holds no other root estimate: |step| must be less than half the distance
// to each of the others (half1, half2). Near a multiple root p'(x) is rounding noise (0/0 at an
// exact one) and the step would throw x towards a neighbour; such a step is skipped, and so is a
// NaN or infinite one, which no comparison lets through while the halves are finite. An estimate
// of exactly zero is left as it is.
inline double refine_root(double x, double half1, double half2, double T, double M, double D) {
    if (x == 0.0) {
        return x;
    }
    const double x2 = x * x;
    const double x3 = x2 * x;
    const double step = (((x2 * T - x3) + x * M) + D) / ((((T + T) * x) - x2 * 3) + M);
    const double size = std::fabs(step);
    return size < half1 && size < half2 ? x - step : x;
}

// Cardano's form for Q >= 0, or a Q that is not a number: u and v are the real cube roots of
// w = R - 12 sqrt(Q) and w' = R + 12 sqrt(Q). For w >= 0 (its angle exactly 0) u is the modulus of
// w's polar cube root; a negative real w (or -0.0, angle pi/3) needs its negative real root, as
// does w' then. A NaN Q takes the complex radicand (R, -12 sqrt(-Q)), whose angle is NaN: u and v
// are both its modulus, and the NaN goes through.
inline void cardano_roots(double T, double Q, double R, EigenvalueSet& ev) {
    double w[2];
    double w_companion;
    if (std::isnan(Q)) {
        w[0] = R;
        w[1] = (std::sqrt(-Q) * 12) * (-1);
        w_companion = R;
    } else {
        const double s = (std::sqrt(Q) * 12) * (-1);
        w[0] = R + s;
        w[1] = +0.0;
        w_companion = R - s;
    }
    PolarRoot root;
    polar_cube_root(&root, w);
    double u = root.modulus;
    double v = root.modulus;
    if (root.angle == 0) {
        v = cube_root(w_companion);
    } else if (Q >= 0) {
        u = cube_root(w[0]);
        v = cube_root(w_companion);
    }
    ev[0] = ((u - (T + T)) + v) * (-0.16666666666666666);
    ev[1] = +0.0;
    ev[2] = ((omega2[0] * v) + ((omega1[0] * u) + (T * (-2)))) * (-0.16666666666666666);
    ev[3] = ((omega1[1] * u) + (omega2[1] * v)) * (-0.16666666666666666);
    ev[4] = ((omega1[0] * v) + ((T * (-2)) + (omega2[0] * u))) * (-0.16666666666666666);
    ev[5] = ((omega1[1] * v) + (omega2[1] * u)) * (-0.16666666666666666);
}

// Method: the coefficients T (trace), M (minus the sum of the principal 2x2 minors) and D
// (determinant) of p(x) = det(A - xI); Q = -3 * discriminant and R = -4(2T^3 + 9TM + 27D).
// Q < 0: three distinct real roots, T/3 - (r/3) cos(theta + 2k pi/3) from the polar cube root
// (r, theta) of w = R - 12i sqrt(-Q). Otherwise Cardano's form with the two real cube roots u, v of
// R - 12 sqrt(Q) and R + 12 sqrt(Q) (cardano_roots), which the program's matrices never reach.
// Then each real root gets one guarded Newton step (refine_root); imaginary parts are never
// refined, as a real step on p means nothing for a complex root.
inline void closed_form(const RowList& rows, EigenvalueSet& ev) {
    const double a00 = rows[0][0], a01 = rows[0][1], a02 = rows[0][2];
    const double a10 = rows[1][0], a11 = rows[1][1], a12 = rows[1][2];
    const double a20 = rows[2][0], a21 = rows[2][1], a22 = rows[2][2];

    // The grouping below fixes the results to the bit; do not simplify it.
    const double T = (a11 + a00) + a22;
    const double M = ((((a01 * a10) - ((a11 * a00) + (a22 * a00))) + (a20 * a02)) - (a22 * a11)) +
                     (a21 * a12);
    const double D = ((a21 * (a10 * a02)) +
                      (((a12 * a01) * a20) +
                       ((((a11 * a00) * a22) - ((a00 * a12) * a21)) - (a22 * (a01 * a10))))) -
                     (a20 * (a02 * a11));
    const double Q = (((D * (((4 * T) * T) * T)) +
                       ((((27 * D) * D) - (((T * (-18)) * M) * D)) - (((M * 4) * M) * M))) -
                      (M * ((T * T) * M))) *
                     3;
    const double R = ((((T * (-9)) * M) - (27 * D)) - (T * ((T + T) * T))) * 4;

    if (Q < 0) {
        // Three distinct real roots from the polar cube root (r, theta) of w = (R, -12 sqrt(-Q)).
        const double w[2] = {R, (std::sqrt(-Q) * 12) * (-1)};
        PolarRoot root;
        polar_cube_root(&root, w);
        const double r = root.modulus;
        const double c = std::cos(root.angle);
        const double s = std::sqrt(1 - c * c);  // |sin theta|
        ev[0] = ((r * c) - T) * (-0.3333333333333333);
        ev[2] = ((((c * omega1[0]) - (s * omega1[1])) * r) - T) * (-0.3333333333333333);
        ev[4] = ((r * ((s * omega1[1]) + (c * omega1[0]))) - T) * (-0.3333333333333333);
        ev[1] = ev[3] = ev[5] = +0.0;
    } else [[unlikely]] {
        cardano_roots(T, Q, R, ev);
    }

    // Every step is measured against the estimates as they were before any refinement; the
    // distance between two of them serves both, and the test for a close pair as well.
    const double x0 = ev[0], x1 = ev[2], x2 = ev[4];
    const double half01 = std::fabs(x0 - x1) * 0.5;
    const double half02 = std::fabs(x0 - x2) * 0.5;
    const double half12 = std::fabs(x1 - x2) * 0.5;
    ev[0] = refine_root(x0, half01, half02, T, M, D);
    ev[2] = refine_root(x1, half01, half12, T, M, D);
    ev[4] = refine_root(x2, half02, half12, T, M, D);
    const double closest = larger(larger(half01, half02), half12) * pair_candidate_gap;
    if (half01 < closest || half02 < closest || half12 < closest) [[unlikely]] {
        refine_close_pair(rows, ev);
    }
}

// The closed form on A - mu I, with the eigenvalues shifted back.
inline void shifted_closed_form(const RowList& rows, double mu, EigenvalueSet& ev) {
    Matrix3 shifted;
    for (int i = 0; i < 3; ++i) {
        shifted[i] = {rows[i][0], rows[i][1], rows[i][2]};
        shifted[i][i] = rows[i][i] - mu;
    }
    closed_form(make_row_list(shifted), ev);
    ev[0] += mu;
    ev[2] += mu;
    ev[4] += mu;
}

// The three values of ev sorted by real part: real parts, then the magnitudes of the imaginary
// parts in the same order.
inline void sorted_parts(const EigenvalueSet& ev, double (&re)[3], double (&im)[3]) {
    int order[3] = {0, 1, 2};
    for (int a = 0; a < 2; ++a) {
        for (int b = a + 1; b < 3; ++b) {
            if (ev[2 * order[b]] < ev[2 * order[a]]) std::swap(order[a], order[b]);
        }
    }
    for (int k = 0; k < 3; ++k) {
        re[k] = ev[2 * order[k]];
        im[k] = std::fabs(ev[2 * order[k] + 1]);
    }
}

// All three eigenvalues within a few per cent of their mean mu (a matrix whose spread is below
// 2^-3 |mu| but not below 2^-7): the cubic loses digits in proportion to the cube of mu over the
// spread, hundreds of millions of eps at 2^-7, so A - mu I, whose closed form is accurate to eps
// of the spread, checks it. Its results replace the cubic's where any eigenvalue differs by more
// than 2^-28 max|lambda| (as for a close pair, close_pair.hpp), which the program's random
// matrices, none of which comes within 2^-3, never reach.
inline void check_against_shifted(const RowList& rows, double mu, EigenvalueSet& ev) {
    EigenvalueSet shifted;
    shifted_closed_form(rows, mu, shifted);
    double re[3], im[3], re_shifted[3], im_shifted[3];
    sorted_parts(ev, re, im);
    sorted_parts(shifted, re_shifted, im_shifted);
    double error = 0.0, norm = 0.0;
    for (int k = 0; k < 3; ++k) {
        error = std::fmax(error, std::fmax(std::fabs(re[k] - re_shifted[k]), std::fabs(im[k] - im_shifted[k])));
        norm = std::fmax(norm, std::fabs(re[k]));
    }
    if (error > pair_kept_error * norm) {
        ev = shifted;
    }
}

// The closed form where it is accurate. A matrix outside the safe range of scaling.hpp is solved
// scaled by a power of two. A cluster of all three eigenvalues within 2^-7 of their mean mu is
// solved on A - mu I: there w, which holds the cube of their spread, is lost in the rounding of
// terms of the size of mu^3, and the roots would come out with an error near eps^(1/6) |mu|
// (about 3e-3 |mu| for c I); A - mu I has entries of the size of the spread and costs only the
// rounding of the shift. mu need not be the exact mean, so it is a product, not a division. The
// off-diagonal scan serves both tests. A scaled matrix has its largest entry in [0.5, 1), so the
// second call goes no deeper.
inline void eigenvalues_in_range(const RowList& rows, EigenvalueSet& ev) {
    const double mu = ((rows[0][0] + rows[1][1]) + rows[2][2]) * (1.0 / 3);
    const double off_diagonal = largest_off_diagonal(rows);
    const double largest = larger(off_diagonal, largest_diagonal(rows, 0.0));
    const double spread = larger(off_diagonal, largest_diagonal(rows, mu));
    if (needs_scaling(largest)) [[unlikely]] {
        const int s = scale_exponent(largest);
        Matrix3 a;
        scaled_matrix(rows, s, a);
        eigenvalues_in_range(make_row_list(a), ev);
        for (double& x : ev) {
            x = std::ldexp(x, s);
        }
        return;
    }
    if (spread < 0x1p-7 * std::fabs(mu)) [[unlikely]] {
        shifted_closed_form(rows, mu, ev);
        return;
    }
    closed_form(rows, ev);
    if (spread < 0x1p-3 * std::fabs(mu)) [[unlikely]] {
        check_against_shifted(rows, mu, ev);
    }
}

}  // namespace detail

// Method: the closed form of detail::closed_form, on the matrix scaled by a power of two when its
// largest entry lies outside [2^-100, 2^100] (the eigenvalues are scaled back, exactly), and on
// A - mu I when all three eigenvalues cluster around their mean mu; a close pair and a loose
// cluster are checked against sound constructions (close_pair.hpp, check_against_shifted).
// Accuracy: a few units in the last place of max|lambda| for well separated eigenvalues, and for
// a symmetric matrix within 2^-28 max|lambda| (1.7e7 eps) plus roundoff everywhere else.
// NaN or infinite entries give NaN eigenvalues, with no trap or UB.
inline void solve_eigenvalues(const RowList& rows, EigenvalueSet& ev) {
    detail::eigenvalues_in_range(rows, ev);
}

}  // namespace symeig
