// Eigenvectors from 2x2 minors of A - lambda*I, and their normalisation.
#pragma once
#include <cmath>
#include <cstdint>
#include <utility>

#include "symeig/detail/orthogonalize.hpp"
#include "symeig/detail/residual.hpp"
#include "symeig/detail/scaling.hpp"
#include "symeig/solver.hpp"

namespace symeig {
namespace detail {

// A 2x2 minor (B[p] * B[q]) - (B[r] * B[s]) of B = A - lambda*I, each entry named by its row and
// column digits: 12 is b(1, 2) (00, 01 and 02 are octal literals, equal to their decimal reading).
// The order of the two products and of their factors is part of the result: it fixes the sign of
// an exact zero.
struct Minor {
    std::uint8_t p, q, r, s;
};

// One case: the pivot, then x, y, z; the component fixed to 1 is marked by `one`, {0, 0, 0, 0}.
struct Case {
    Minor pivot;
    Minor component[3];
};

constexpr Minor one = {0, 0, 0, 0};

// Cramer's rule on two rows of B with one component fixed to 1: row pair (0, 1), then (0, 2),
// then (1, 2); within a pair z fixed first, then y, then x. The numerator of z in the third case
// of a pair is the pivot of its first.
constexpr Case cases[9] = {
    //  pivot d                x                      y                      z
    {{11, 00, 10, 01}, {{01, 12, 11, 02}, {02, 10, 00, 12}, one}},
    {{12, 00, 10, 02}, {{02, 11, 01, 12}, one, {10, 01, 11, 00}}},
    {{12, 01, 11, 02}, {one, {10, 02, 12, 00}, {11, 00, 10, 01}}},
    {{21, 00, 20, 01}, {{01, 22, 21, 02}, {02, 20, 00, 22}, one}},
    {{00, 22, 20, 02}, {{02, 21, 01, 22}, one, {20, 01, 21, 00}}},
    {{01, 22, 02, 21}, {one, {20, 02, 00, 22}, {21, 00, 20, 01}}},
    {{21, 10, 20, 11}, {{11, 22, 21, 12}, {12, 20, 22, 10}, one}},
    {{22, 10, 20, 12}, {{21, 12, 22, 11}, one, {20, 11, 21, 10}}},
    {{22, 11, 21, 12}, {one, {20, 12, 22, 10}, {21, 10, 20, 11}}},
};

// Entry ij of B, stored as a 3x3 array.
constexpr double entry(const double (&b)[3][3], std::uint8_t ij) { return b[ij / 10][ij % 10]; }

constexpr bool is_one(const Minor& m) { return m.p == 0 && m.q == 0 && m.r == 0 && m.s == 0; }

// Minor m of the table, its four entries named by template arguments so that they are constants.
template <Minor m>
double minor_value(const double (&b)[3][3]) {
    return (entry(b, m.p) * entry(b, m.q)) - (entry(b, m.r) * entry(b, m.s));
}

// Component i of case c over the pivot d: its numerator / d, or 1 for the fixed component.
template <std::size_t c, std::size_t i>
double component(const double (&b)[3][3], double d) {
    if constexpr (is_one(cases[c].component[i])) {
        return 1.0;
    } else {
        return minor_value<cases[c].component[i]>(b) / d;
    }
}

// Case c of the table: writes dest and returns true when its pivot is not exactly zero.
template <std::size_t c>
bool apply_case(const double (&b)[3][3], Vector3& dest) {
    const double d = minor_value<cases[c].pivot>(b);
    if (d == 0.0) {
        return false;
    }
    dest = {component<c, 0>(b, d), component<c, 1>(b, d), component<c, 2>(b, d)};
    return true;
}

// The cases in table order; the first that applies ends the search.
template <std::size_t... c>
bool apply_first_case(const double (&b)[3][3], Vector3& dest, std::index_sequence<c...>) {
    return (apply_case<c>(b, dest) || ...);
}

// The case whose pivot is largest in magnitude, Cramer's rule with complete pivoting: the nine
// pivots are the components of the cross products of the three pairs of rows, so this is the
// longest cross product to within sqrt(3), the best-conditioned null vector the minors give.
// Every component is at most 1 in magnitude. Returns false when every pivot is zero (or NaN).
template <std::size_t... c>
bool apply_largest_case(const double (&b)[3][3], Vector3& dest, std::index_sequence<c...>) {
    const double pivots[] = {std::fabs(minor_value<cases[c].pivot>(b))...};
    std::size_t best = 0;
    for (std::size_t i = 1; i < sizeof...(c); ++i) {
        best = pivots[i] > pivots[best] ? i : best;
    }
    return pivots[best] > 0.0 && ((c == best && apply_case<c>(b, dest)) || ...);
}

// The null vector of B when every 2x2 minor is zero, B of rank one or zero: the row with the
// largest entry is taken and v is that row's largest component swapped with a neighbour and
// negated, which is exactly orthogonal to the row and has a component of at least the largest
// entry's size; the x axis when B is zero.
inline void degenerate_of(const double (&b)[3][3], Vector3& dest) {
    int row = 0;
    int col = 0;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            if (std::fabs(b[i][j]) > std::fabs(b[row][col])) {
                row = i;
                col = j;
            }
        }
    }
    if (b[row][col] == 0.0) {
        dest = {1.0, 0.0, 0.0};
        return;
    }
    const double* r = b[row];
    dest = col == 2 ? Vector3{0.0, -r[2], r[1]} : Vector3{-r[1], r[0], 0.0};
}

// solve_eigenvector on a matrix inside the safe range, with norm an estimate of ||A|| (at least
// its largest entry). The first non-zero case is kept while its residual keeps the promise
// (within_promise). Otherwise its pivot was noise (an eigenvalue that is not exact makes a minor
// that should vanish a few units of rounding instead), and the vector with the least residual of
// three is taken: the first case's, the largest pivot's, and that of degenerate_of, which is the
// right one where B is of rank one to rounding (a double eigenvalue) and every minor is noise.
// A first case whose residual is NaN (a subnormal pivot under a large numerator overflows a
// component to infinity) yields to any candidate with a residual that is a number.
inline bool eigenvector_in_range(const RowList& rows, double norm, double lambda, Vector3& dest) {
    double b[3][3];
    shifted(rows, lambda, b);
    if (!apply_first_case(b, dest, std::make_index_sequence<9>())) {
        return false;
    }
    if (within_promise(b, dest, norm)) [[likely]] {
        return true;
    }
    double residual = relative_residual(b, dest);
    Vector3 candidates[2];
    if (!apply_largest_case(b, candidates[0], std::make_index_sequence<9>())) {
        return true;  // a NaN pivot: NaN in, NaN out
    }
    degenerate_of(b, candidates[1]);
    for (const Vector3& v : candidates) {
        const double r = relative_residual(b, v);
        if (r < residual || (std::isnan(residual) && !std::isnan(r))) {
            residual = r;
            dest = v;
        }
    }
    return true;
}

// degenerate_eigenvector on a matrix inside the safe range.
inline void degenerate_in_range(const RowList& rows, double lambda, Vector3& dest) {
    double b[3][3];
    shifted(rows, lambda, b);
    degenerate_of(b, dest);
}

// normalize_vector for a v whose squares overflow or vanish: an infinite component becomes +-1
// and the finite ones 0 (the direction in the limit); otherwise v is first scaled by the power of
// two that puts its largest component in [0.5, 1), exactly. A NaN vector gives NaN, and so does
// a zero one.
inline void normalize_extreme(Vector3& v) {
    double m = 0.0;
    bool infinite = false;
    for (double c : v) {
        infinite = infinite || std::isinf(c);
        m = std::fabs(c) > m ? std::fabs(c) : m;
    }
    for (double& c : v) {
        if (infinite) {
            c = std::isinf(c) ? std::copysign(1.0, c) : 0.0;
        } else if (m > 0.0 && std::isfinite(m)) {
            int e = 0;
            std::frexp(m, &e);
            c = std::ldexp(c, -e);
        }
    }
    const double n = std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
    v[0] = v[0] / n;
    v[1] = v[1] / n;
    v[2] = v[2] / n;
}

}  // namespace detail

// Method: the first of nine 2x2 minors of B = A - lambda*I whose value is not exactly zero (a NaN
// pivot counts as non-zero) gives v by Cramer's rule with one component 1. That vector is kept when
// its residual |B v| is within 0x1.7p-26 (just under 1e8 eps) of the largest entry of A, which is
// every case where lambda is an eigenvalue to roundoff and the minor is not rounding noise;
// otherwise the case with the
// largest pivot or the rank-one construction of degenerate_eigenvector, whichever leaves the least
// residual, is taken (detail::eigenvector_in_range). A matrix outside the safe range of
// scaling.hpp is scaled by a power of two first, with lambda.
inline bool solve_eigenvector(const RowList& rows, double lambda, Vector3& dest) {
    const double m = detail::largest_entry(rows);
    if (detail::needs_scaling(m)) [[unlikely]] {
        const int s = detail::scale_exponent(m);
        Matrix3 a;
        detail::scaled_matrix(rows, s, a);
        return detail::eigenvector_in_range(make_row_list(a), std::ldexp(m, -s),
                                            std::ldexp(lambda, -s), dest);
    }
    return detail::eigenvector_in_range(rows, m, lambda, dest);
}

// Every 2x2 minor of B being zero, B has rank one or zero and its null space is the plane
// orthogonal to any non-zero row (or everything).
inline void degenerate_eigenvector(const RowList& rows, double lambda, Vector3& dest) {
    const int s = detail::scale_exponent(rows);
    if (s != 0) [[unlikely]] {
        Matrix3 a;
        detail::scaled_matrix(rows, s, a);
        detail::degenerate_in_range(make_row_list(a), std::ldexp(lambda, -s), dest);
        return;
    }
    detail::degenerate_in_range(rows, lambda, dest);
}

// n = sqrt((x*x + y*y) + z*z), then three divisions (not a reciprocal and three products). A
// vector from solve_eigenvector has a component of 1, so n >= 1 there; where n is out of
// [2^-500, 2^500] the vector is first rescaled exactly (normalize_extreme), so huge, tiny and
// infinite components still give a unit vector. A zero or NaN vector gives NaN.
inline void normalize_vector(Vector3& v) {
    const double n = std::sqrt((v[0] * v[0] + v[1] * v[1]) + v[2] * v[2]);
    if (!(n >= 0x1p-500 && n <= 0x1p500)) [[unlikely]] {
        detail::normalize_extreme(v);
        return;
    }
    v[0] = v[0] / n;
    v[1] = v[1] / n;
    v[2] = v[2] / n;
}

inline void solve_eigenvectors(const RowList& rows, const EigenvalueSet& ev,
                               std::array<Vector3, 3>& vectors) {
    double lambda[3] = {ev[0], ev[2], ev[4]};
    RowList in_range = rows;
    Matrix3 a;
    double m = detail::largest_entry(rows);
    if (detail::needs_scaling(m)) [[unlikely]] {
        const int s = detail::scale_exponent(m);
        detail::scaled_matrix(rows, s, a);
        in_range = make_row_list(a);
        m = std::ldexp(m, -s);
        for (double& l : lambda) {
            l = std::ldexp(l, -s);
        }
    }
    // ||A|| = max|lambda|, at least the largest entry (which it is for a symmetric matrix); a NaN
    // lambda leaves the entry.
    const double norm = detail::larger(
        detail::larger(detail::larger(std::fabs(lambda[0]), std::fabs(lambda[1])), std::fabs(lambda[2])), m);
    for (int k = 0; k < 3; ++k) {
        if (!detail::eigenvector_in_range(in_range, norm, lambda[k], vectors[k])) {
            detail::degenerate_in_range(in_range, lambda[k], vectors[k]);
        }
    }
    for (Vector3& v : vectors) {
        normalize_vector(v);
    }
    detail::orthogonalize(in_range, lambda, vectors);
}

}  // namespace symeig
