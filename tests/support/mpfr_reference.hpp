// A 256-bit reference for functions of symmetric 3x3 matrices: cyclic Jacobi on the exact input
// in MPFR, then f(A) = V diag(f(lambda)) V^T and the Frechet derivative V (F o V^T E V) V^T with
// the divided differences taken in the same precision. Independent of the library's formulas:
// the differences are the plain quotients (f(x) - f(y)) / (x - y), and f'((x + y) / 2) where f
// changes by less than 2^-100 of itself over the gap (the quotient error there is far below 2^-53).
#pragma once

#include <mpfr.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <utility>

namespace symeig::testing {

constexpr mpfr_prec_t reference_bits = 256;

// A 256-bit MPFR number with value semantics, rounded to nearest.
class Big {
public:
    Big() { mpfr_init2(v_, reference_bits), mpfr_set_zero(v_, 1); }
    Big(double x) { mpfr_init2(v_, reference_bits), mpfr_set_d(v_, x, MPFR_RNDN); }  // exact
    Big(const Big& o) { mpfr_init2(v_, reference_bits), mpfr_set(v_, o.v_, MPFR_RNDN); }
    Big& operator=(const Big& o) {
        mpfr_set(v_, o.v_, MPFR_RNDN);
        return *this;
    }
    ~Big() { mpfr_clear(v_); }
    mpfr_ptr get() { return v_; }
    mpfr_srcptr get() const { return v_; }
    double to_double() const { return mpfr_get_d(v_, MPFR_RNDN); }

private:
    mpfr_t v_;
};

using BigFunction2 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_srcptr, mpfr_rnd_t);
using BigFunction1 = int (*)(mpfr_ptr, mpfr_srcptr, mpfr_rnd_t);

inline Big apply(BigFunction2 f, const Big& a, const Big& b) {
    Big r;
    f(r.get(), a.get(), b.get(), MPFR_RNDN);
    return r;
}
inline Big apply(BigFunction1 f, const Big& a) {
    Big r;
    f(r.get(), a.get(), MPFR_RNDN);
    return r;
}
inline Big operator+(const Big& a, const Big& b) { return apply(mpfr_add, a, b); }
inline Big operator-(const Big& a, const Big& b) { return apply(mpfr_sub, a, b); }
inline Big operator*(const Big& a, const Big& b) { return apply(mpfr_mul, a, b); }
inline Big operator/(const Big& a, const Big& b) { return apply(mpfr_div, a, b); }
inline Big operator-(const Big& a) { return apply(mpfr_neg, a); }
inline bool operator<(const Big& a, const Big& b) { return mpfr_less_p(a.get(), b.get()); }
inline bool operator<=(const Big& a, const Big& b) { return mpfr_lessequal_p(a.get(), b.get()); }
inline Big abs(const Big& a) { return apply(mpfr_abs, a); }
inline Big sqrt(const Big& a) { return apply(mpfr_sqrt, a); }
inline Big log(const Big& a) { return apply(mpfr_log, a); }
inline Big exp(const Big& a) { return apply(mpfr_exp, a); }
inline Big pow(const Big& a, double p) { return apply(mpfr_pow, a, Big(p)); }
inline bool is_zero(const Big& a) { return mpfr_zero_p(a.get()); }

using BigMatrix = std::array<std::array<Big, 3>, 3>;

struct BigEigensystem {
    std::array<Big, 3> values;                  // ascending
    std::array<std::array<Big, 3>, 3> vectors;  // vectors[k] belongs to values[k]
};

// Cyclic Jacobi on the lower triangle of a, to an off-diagonal norm below 2^-240 of the matrix's.
template <class Matrix>
BigEigensystem big_eigh(const Matrix& a) {
    BigMatrix m, v;
    Big norm2;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            m[i][j] = Big(static_cast<double>(i >= j ? a[i][j] : a[j][i]));
            v[i][j] = Big(i == j ? 1.0 : 0.0);
            norm2 = norm2 + m[i][j] * m[i][j];
        }
    }
    const Big tiny = norm2 * Big(0x1p-480);
    for (int sweep = 0; sweep < 60; ++sweep) {
        const Big off = m[1][0] * m[1][0] + m[2][0] * m[2][0] + m[2][1] * m[2][1];
        if (off <= tiny) break;
        for (auto [p, q] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 2}}) {
            if (is_zero(m[p][q])) continue;
            // The rotation that zeroes m[p][q]: t = tan(phi), the smaller root of t^2 + 2 theta t = 1.
            const Big theta = (m[q][q] - m[p][p]) / (Big(2) * m[p][q]);
            Big t = Big(1) / (abs(theta) + sqrt(theta * theta + Big(1)));
            if (theta < Big(0)) t = -t;
            const Big c = Big(1) / sqrt(t * t + Big(1)), s = t * c;
            for (int k = 0; k < 3; ++k) {  // columns p, q of m, then rows
                const Big mkp = m[k][p], mkq = m[k][q];
                m[k][p] = c * mkp - s * mkq;
                m[k][q] = s * mkp + c * mkq;
            }
            for (int k = 0; k < 3; ++k) {
                const Big mpk = m[p][k], mqk = m[q][k];
                m[p][k] = c * mpk - s * mqk;
                m[q][k] = s * mpk + c * mqk;
            }
            for (int k = 0; k < 3; ++k) {
                const Big vkp = v[k][p], vkq = v[k][q];
                v[k][p] = c * vkp - s * vkq;
                v[k][q] = s * vkp + c * vkq;
            }
        }
    }
    std::array<int, 3> order = {0, 1, 2};
    std::sort(order.begin(), order.end(), [&](int x, int y) { return m[x][x] < m[y][y]; });
    BigEigensystem r;
    for (int k = 0; k < 3; ++k) {
        r.values[k] = m[order[k]][order[k]];
        for (int i = 0; i < 3; ++i) r.vectors[k][i] = v[i][order[k]];
    }
    return r;
}

// A scalar function with its first two derivatives.
struct BigScalarFunction {
    std::function<Big(const Big&)> f, df, d2f;
};

// f[x, y] in the reference's precision.
inline Big big_difference(const BigScalarFunction& fn, const Big& x, const Big& y) {
    const Big gap = x - y;
    // f changes by the relative amount gap f'/f: below 2^-100 the quotient would cancel more than
    // 100 of the 256 bits, and f' at the midpoint is off by f''' gap^2 / 24, far less.
    if (is_zero(gap) || abs(gap * fn.df(x)) <= abs(fn.f(x)) * Big(0x1p-100)) return fn.df((x + y) * Big(0.5));
    return (fn.f(x) - fn.f(y)) / gap;
}

// sum_kl n[k][l] v_k v_l^T for symmetric n.
inline BigMatrix big_unproject(const BigEigensystem& s, const BigMatrix& n) {
    BigMatrix x;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                for (int l = 0; l < 3; ++l) x[i][j] = x[i][j] + s.vectors[k][i] * n[k][l] * s.vectors[l][j];
    return x;
}

inline BigMatrix big_value(const BigScalarFunction& fn, const BigEigensystem& s) {
    BigMatrix n;
    for (int k = 0; k < 3; ++k) n[k][k] = fn.f(s.values[k]);
    return big_unproject(s, n);
}

// D f(A)[E] = V (F o (V^T E V)) V^T (Daleckii-Krein), E from its lower triangle.
template <class Matrix>
BigMatrix big_derivative(const BigScalarFunction& fn, const BigEigensystem& s, const Matrix& e) {
    BigMatrix es, n;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) es[i][j] = Big(static_cast<double>(i >= j ? e[i][j] : e[j][i]));
    for (int k = 0; k < 3; ++k) {
        for (int l = 0; l < 3; ++l) {
            Big m;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) m = m + s.vectors[k][i] * es[i][j] * s.vectors[l][j];
            n[k][l] = m * big_difference(fn, s.values[k], s.values[l]);
        }
    }
    return big_unproject(s, n);
}

// The Frobenius norm of x - y, y rounded or not.
template <class Matrix>
double big_distance(const BigMatrix& x, const Matrix& y) {
    Big sum;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const Big d = x[i][j] - Big(static_cast<double>(y[i][j]));
            sum = sum + d * d;
        }
    return sqrt(sum).to_double();
}

inline double big_norm(const BigMatrix& x) {
    Big sum;
    for (const auto& row : x)
        for (const Big& v : row) sum = sum + v * v;
    return sqrt(sum).to_double();
}

}  // namespace symeig::testing
