// The matrix functions composed over the batch eigen-decomposition: a chunk of matrices is
// decomposed by one batch call, then each matrix is composed on its own. A scalar call composes
// the scalar decomposition, which is a batch of one, by the same code: both agree to the bit.
// The float versions compose the float decomposition in double and round once at the end.
#include "symeig/spectral.hpp"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "divided_differences-inl.h"
#include "lanes.hpp"

namespace symeig {
namespace {

using Real3 = std::array<double, 3>;
using RealMatrix = std::array<Real3, 3>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
using detail::Chunk;
using detail::chunk;
using detail::Function;

// The ascending eigenvalues and the eigenvectors v[k], widened to double.
struct Spectrum {
    Real3 lambda;
    RealMatrix v;
};

template <class System>
Spectrum widen(const System& s) {
    Spectrum w;
    for (int k = 0; k < 3; ++k) {
        w.lambda[k] = s.values[k];
        for (int i = 0; i < 3; ++i) w.v[k][i] = s.vectors[k][i];
    }
    return w;
}

template <class Matrix>
constexpr double epsilon() {
    return std::is_same_v<Matrix, Matrix3> ? DBL_EPSILON : FLT_EPSILON;
}

// Lower triangle of M = V^T E V, M_kl = v_k . (E v_l), E given by its lower triangle.
template <class Matrix>
RealMatrix project(const RealMatrix& v, const Matrix& e) {
    double s[3][3];
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) s[i][j] = i >= j ? e[i][j] : e[j][i];
    RealMatrix ev;  // ev[l] = E v_l
    for (int l = 0; l < 3; ++l)
        for (int i = 0; i < 3; ++i) ev[l][i] = s[i][0] * v[l][0] + s[i][1] * v[l][1] + s[i][2] * v[l][2];
    RealMatrix m{};
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l <= k; ++l) m[k][l] = v[k][0] * ev[l][0] + v[k][1] * ev[l][1] + v[k][2] * ev[l][2];
    return m;
}

// The lower triangle x rounded to the output and mirrored.
template <class Matrix, class Real>
Matrix finish(const std::array<std::array<Real, 3>, 3>& x) {
    using T = typename Matrix::value_type::value_type;
    Matrix out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j) out[i][j] = out[j][i] = static_cast<T>(x[i][j]);
    return out;
}

// The chunk's order of a lower triangle: 00, 10, 11, 20, 21, 22.
constexpr int lower_row[6] = {0, 1, 1, 2, 2, 2};
constexpr int lower_column[6] = {0, 0, 1, 0, 1, 2};

// Matrix j of a chunk's lower triangles, rounded to the output and mirrored.
template <class Matrix>
Matrix from_lanes(const double (&x)[6][chunk], std::size_t j) {
    using T = typename Matrix::value_type::value_type;
    Matrix out;
    for (int q = 0; q < 6; ++q) out[lower_row[q]][lower_column[q]] = out[lower_column[q]][lower_row[q]] = static_cast<T>(x[q][j]);
    return out;
}

template <class Matrix>
Matrix filled(double value) {
    using T = typename Matrix::value_type::value_type;
    Matrix out;
    for (auto& row : out) row.fill(static_cast<T>(value));
    return out;
}

template <class Matrix>
bool finite_lower(const Matrix& e) {
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j)
            if (!std::isfinite(e[i][j])) return false;
    return true;
}

// Eigenvalues in [-4 eps ||A||, 0) are rounding errors of zero ones: moved to 0.
bool admit_semidefinite(Real3& lambda, double eps) {
    const double norm = std::fmax(std::fabs(lambda[0]), std::fabs(lambda[2]));
    if (!(lambda[0] >= -4 * eps * norm)) return false;  // NaN too
    for (double& l : lambda) l = std::fmax(l, 0.0);
    return true;
}

struct Call {
    Function fn;
    double p;
};

enum class Route : unsigned char { lanes, outside, wide };

// The domain check on the ascending eigenvalues (NaN fails every test), and where exp goes.
Route admit(const Call& call, double eps, Real3& lambda) {
    auto check = [](bool in) { return in ? Route::lanes : Route::outside; };
    switch (call.fn) {
        case Function::sqrt: return check(admit_semidefinite(lambda, eps));
        case Function::log: return check(lambda[0] > 0);
        case Function::exp:
            if (!(std::isfinite(lambda[0]) && std::isfinite(lambda[2]))) return Route::outside;
            return lambda[2] > detail::exp_lanes_limit ? Route::wide : Route::lanes;
        case Function::pow:
            if (!std::isfinite(call.p)) return Route::outside;
            return check(call.p > 0 ? admit_semidefinite(lambda, eps) : lambda[0] > 0);
    }
    return Route::outside;
}

// exp where e^lambda_max may overflow double: composed in long double (its range reaches e^11356
// where long double is wider than double), with every product of an exact zero taken as zero, so
// that an entry is inf only where its exact value overflows and a zero entry of an exactly
// block-diagonal matrix stays zero.
using Wide = long double;
using WideMatrix = std::array<std::array<Wide, 3>, 3>;

Wide times(Wide a, Wide b) { return a == 0 || b == 0 ? 0 : a * b; }

template <class Matrix, class Out>
void exp_wide(const Spectrum& s, const Matrix* e, Out& o) {
    const Wide f[3] = {std::exp(Wide(s.lambda[0])), std::exp(Wide(s.lambda[1])), std::exp(Wide(s.lambda[2]))};
    WideMatrix x{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j)
            for (int k = 0; k < 3; ++k) x[i][j] += times(f[k], Wide(s.v[k][i] * s.v[k][j]));
    if constexpr (std::is_same_v<Out, Matrix>) {
        o = finish<Matrix>(x);
    } else {
        o.value = finish<Matrix>(x);
        if (!finite_lower(*e)) {
            o.derivative = filled<Matrix>(nan);
            return;
        }
        const RealMatrix m = project(s.v, *e);
        WideMatrix n, w{}, l{};
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j <= k; ++j)
                n[k][j] = n[j][k] = times(m[k][j], detail::exp_difference_wide(s.lambda[k], s.lambda[j], f[k]));
        for (int k = 0; k < 3; ++k)
            for (int j = 0; j < 3; ++j)
                for (int q = 0; q < 3; ++q) w[k][j] += times(n[k][q], s.v[q][j]);
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j)
                for (int k = 0; k < 3; ++k) l[i][j] += times(s.v[k][i], w[k][j]);
        o.derivative = finish<Matrix>(l);
    }
}

template <class Matrix>
using SystemOf = std::conditional_t<std::is_same_v<Matrix, Matrix3>, Eigensystem, Eigensystemf>;
template <class Matrix>
using FrechetOf = std::conditional_t<std::is_same_v<Matrix, Matrix3>, Frechet, Frechetf>;

// out[i] = f(a[i]), or with e the Frechet pair, for n matrices, a chunk at a time: one batch
// eigh, the domain checks, the function and its differences in lanes, then each matrix composed.
template <class Matrix, class Out>
void run(const Call& call, const Matrix* a, const Matrix* e, Out* out, std::size_t n) {
    constexpr bool with_derivative = !std::is_same_v<Out, Matrix>;
    SystemOf<Matrix> systems[chunk];
    Chunk c;
    Route route[chunk];
    for (std::size_t i = 0; i < n; i += chunk) {
        const std::size_t m = std::min(chunk, n - i);
        eigh(std::span(a + i, m), std::span(systems, m));
        for (std::size_t j = 0; j < m; ++j) {
            Spectrum s = widen(systems[j]);
            route[j] = admit(call, epsilon<Matrix>(), s.lambda);
            if (route[j] != Route::lanes) s.lambda = {1, 1, 1};  // a point of every domain, results unused
            for (int k = 0; k < 3; ++k) {
                c.lambda[k][j] = s.lambda[k];
                for (int q = 0; q < 3; ++q) c.v[k][q][j] = s.v[k][q];
            }
            if constexpr (with_derivative) {
                const bool finite = finite_lower(e[i + j]);
                for (int q = 0; q < 6; ++q) c.e[q][j] = finite ? static_cast<double>(e[i + j][lower_row[q]][lower_column[q]]) : 0.0;
            }
        }
        // The lanes past m that a vector reaches are evaluated too.
        constexpr std::size_t widest = HWY_MAX_BYTES / sizeof(double);
        for (std::size_t j = m; j < std::min(chunk, (m + widest - 1) / widest * widest); ++j) {
            for (int k = 0; k < 3; ++k) {
                c.lambda[k][j] = 1;
                for (int q = 0; q < 3; ++q) c.v[k][q][j] = k == q;
            }
            for (int q = 0; q < 6; ++q) c.e[q][j] = 0;
        }
        detail::evaluate(call.fn, call.p, c, m, with_derivative);
        for (std::size_t j = 0; j < m; ++j) {
            Out& o = out[i + j];
            const Matrix* ej = with_derivative ? e + i + j : nullptr;
            if (route[j] == Route::outside) {
                if constexpr (with_derivative) o = {filled<Matrix>(nan), filled<Matrix>(nan)};
                else o = filled<Matrix>(nan);
                continue;
            }
            if (route[j] == Route::wide) {
                exp_wide(widen(systems[j]), ej, o);
                continue;
            }
            if constexpr (!with_derivative) {
                o = from_lanes<Matrix>(c.value, j);
            } else {
                o.value = from_lanes<Matrix>(c.value, j);
                o.derivative = finite_lower(*ej) ? from_lanes<Matrix>(c.derivative, j) : filled<Matrix>(nan);
            }
        }
    }
}

template <class Matrix>
Matrix value_one(const Matrix& a, Call call) {
    Matrix out;
    run(call, &a, static_cast<const Matrix*>(nullptr), &out, 1);
    return out;
}

template <class Matrix>
FrechetOf<Matrix> frechet_one(const Matrix& a, const Matrix& e, Call call) {
    FrechetOf<Matrix> out;
    run(call, &a, &e, &out, 1);
    return out;
}

template <class Matrix>
void value_batch(const char* name, std::span<const Matrix> a, std::span<Matrix> out, Call call) {
    if (a.size() != out.size())
        throw std::invalid_argument(std::string("symeig::") + name + ": output size differs from input size");
    run(call, a.data(), static_cast<const Matrix*>(nullptr), out.data(), a.size());
}

template <class Matrix>
void frechet_batch(const char* name, std::span<const Matrix> a, std::span<const Matrix> e,
                   std::span<FrechetOf<Matrix>> out, Call call) {
    if (e.size() != a.size())
        throw std::invalid_argument(std::string("symeig::") + name + ": direction size differs from input size");
    if (out.size() != a.size())
        throw std::invalid_argument(std::string("symeig::") + name + ": output size differs from input size");
    run(call, a.data(), e.data(), out.data(), a.size());
}

constexpr Call sqrt_call{Function::sqrt, 0}, log_call{Function::log, 0}, exp_call{Function::exp, 0};
Call pow_call(double p) { return {Function::pow, p}; }

}  // namespace

Matrix3 sqrtm(const Matrix3& a) { return value_one(a, sqrt_call); }
Matrix3f sqrtm(const Matrix3f& a) { return value_one(a, sqrt_call); }
Matrix3 logm(const Matrix3& a) { return value_one(a, log_call); }
Matrix3f logm(const Matrix3f& a) { return value_one(a, log_call); }
Matrix3 expm(const Matrix3& a) { return value_one(a, exp_call); }
Matrix3f expm(const Matrix3f& a) { return value_one(a, exp_call); }
Matrix3 powm(const Matrix3& a, double p) { return value_one(a, pow_call(p)); }
Matrix3f powm(const Matrix3f& a, float p) { return value_one(a, pow_call(p)); }

Frechet sqrtm_frechet(const Matrix3& a, const Matrix3& e) { return frechet_one(a, e, sqrt_call); }
Frechetf sqrtm_frechet(const Matrix3f& a, const Matrix3f& e) { return frechet_one(a, e, sqrt_call); }
Frechet logm_frechet(const Matrix3& a, const Matrix3& e) { return frechet_one(a, e, log_call); }
Frechetf logm_frechet(const Matrix3f& a, const Matrix3f& e) { return frechet_one(a, e, log_call); }
Frechet expm_frechet(const Matrix3& a, const Matrix3& e) { return frechet_one(a, e, exp_call); }
Frechetf expm_frechet(const Matrix3f& a, const Matrix3f& e) { return frechet_one(a, e, exp_call); }
Frechet powm_frechet(const Matrix3& a, double p, const Matrix3& e) { return frechet_one(a, e, pow_call(p)); }
Frechetf powm_frechet(const Matrix3f& a, float p, const Matrix3f& e) { return frechet_one(a, e, pow_call(p)); }

void sqrtm(std::span<const Matrix3> a, std::span<Matrix3> out) { value_batch("sqrtm", a, out, sqrt_call); }
void sqrtm(std::span<const Matrix3f> a, std::span<Matrix3f> out) { value_batch("sqrtm", a, out, sqrt_call); }
void logm(std::span<const Matrix3> a, std::span<Matrix3> out) { value_batch("logm", a, out, log_call); }
void logm(std::span<const Matrix3f> a, std::span<Matrix3f> out) { value_batch("logm", a, out, log_call); }
void expm(std::span<const Matrix3> a, std::span<Matrix3> out) { value_batch("expm", a, out, exp_call); }
void expm(std::span<const Matrix3f> a, std::span<Matrix3f> out) { value_batch("expm", a, out, exp_call); }
void powm(std::span<const Matrix3> a, double p, std::span<Matrix3> out) { value_batch("powm", a, out, pow_call(p)); }
void powm(std::span<const Matrix3f> a, float p, std::span<Matrix3f> out) { value_batch("powm", a, out, pow_call(p)); }

void sqrtm_frechet(std::span<const Matrix3> a, std::span<const Matrix3> e, std::span<Frechet> out) {
    frechet_batch("sqrtm_frechet", a, e, out, sqrt_call);
}
void sqrtm_frechet(std::span<const Matrix3f> a, std::span<const Matrix3f> e, std::span<Frechetf> out) {
    frechet_batch("sqrtm_frechet", a, e, out, sqrt_call);
}
void logm_frechet(std::span<const Matrix3> a, std::span<const Matrix3> e, std::span<Frechet> out) {
    frechet_batch("logm_frechet", a, e, out, log_call);
}
void logm_frechet(std::span<const Matrix3f> a, std::span<const Matrix3f> e, std::span<Frechetf> out) {
    frechet_batch("logm_frechet", a, e, out, log_call);
}
void expm_frechet(std::span<const Matrix3> a, std::span<const Matrix3> e, std::span<Frechet> out) {
    frechet_batch("expm_frechet", a, e, out, exp_call);
}
void expm_frechet(std::span<const Matrix3f> a, std::span<const Matrix3f> e, std::span<Frechetf> out) {
    frechet_batch("expm_frechet", a, e, out, exp_call);
}
void powm_frechet(std::span<const Matrix3> a, double p, std::span<const Matrix3> e, std::span<Frechet> out) {
    frechet_batch("powm_frechet", a, e, out, pow_call(p));
}
void powm_frechet(std::span<const Matrix3f> a, float p, std::span<const Matrix3f> e, std::span<Frechetf> out) {
    frechet_batch("powm_frechet", a, e, out, pow_call(p));
}

}  // namespace symeig
