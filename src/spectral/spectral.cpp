// The matrix functions composed over the batch eigen-decomposition: a chunk of matrices is
// decomposed by one batch call, then each matrix is composed on its own. A scalar call composes
// the scalar decomposition, which is a batch of one, by the same code: both agree to the bit.
// The float versions compose the float decomposition in double and round once at the end.
#include "symeig/spectral.hpp"

#include <algorithm>
#include <cfloat>
#include <limits>
#include <stdexcept>

#include "divided_differences.hpp"

namespace symeig {
namespace {

using Real3 = std::array<double, 3>;
using RealMatrix = std::array<Real3, 3>;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr std::size_t chunk = 64;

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

// Lower triangle of sum_k d_k v_k v_k^T.
RealMatrix outer(const RealMatrix& v, const Real3& d) {
    RealMatrix x{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j) x[i][j] = d[0] * v[0][i] * v[0][j] + d[1] * v[1][i] * v[1][j] + d[2] * v[2][i] * v[2][j];
    return x;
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

// Lower triangle of V N V^T = sum_kl N_kl v_k v_l^T, N symmetric given by its lower triangle:
// X_ij = sum_k v_k[i] w_k[j] with w_k = sum_l N_kl v_l.
RealMatrix unproject(const RealMatrix& v, const RealMatrix& n) {
    RealMatrix w;
    for (int k = 0; k < 3; ++k) {
        const double n0 = n[k][0];
        const double n1 = k >= 1 ? n[k][1] : n[1][k];
        const double n2 = n[2][k];
        for (int j = 0; j < 3; ++j) w[k][j] = n0 * v[0][j] + n1 * v[1][j] + n2 * v[2][j];
    }
    RealMatrix x{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j) x[i][j] = v[0][i] * w[0][j] + v[1][i] * w[1][j] + v[2][i] * w[2][j];
    return x;
}

// x e^m as (x e^(m/2)) e^(m/2); an exact zero stays zero where e^(m/2) overflows.
double scaled(double x, double half) { return x == 0 ? x : x * half * half; }

// The lower triangle x, multiplied by the function's scale, rounded to the output and mirrored.
template <class Matrix, class Fn>
Matrix finish(const RealMatrix& x, const Fn& fn) {
    using T = typename Matrix::value_type::value_type;
    const double half = fn.scale();
    Matrix out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j <= i; ++j) out[i][j] = out[j][i] = static_cast<T>(half == 1 ? x[i][j] : scaled(x[i][j], half));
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

template <class Matrix, class Fn>
Matrix value_of(Fn fn, Spectrum s) {
    if (!fn.admit(s.lambda, epsilon<Matrix>())) return filled<Matrix>(nan);
    Real3 f;
    for (int k = 0; k < 3; ++k) f[k] = fn.value(s.lambda[k]);
    return finish<Matrix>(outer(s.v, f), fn);
}

template <class Matrix, class Result, class Fn>
Result frechet_of(Fn fn, Spectrum s, const Matrix& e) {
    if (!fn.admit(s.lambda, epsilon<Matrix>())) return {filled<Matrix>(nan), filled<Matrix>(nan)};
    Real3 f;
    for (int k = 0; k < 3; ++k) f[k] = fn.value(s.lambda[k]);
    Result r;
    r.value = finish<Matrix>(outer(s.v, f), fn);
    if (!finite_lower(e)) {
        r.derivative = filled<Matrix>(nan);
        return r;
    }
    RealMatrix n = project(s.v, e);
    for (int k = 0; k < 3; ++k)
        for (int l = 0; l <= k; ++l) n[k][l] *= fn.difference(s.lambda[k], s.lambda[l], f[k], f[l]);
    r.derivative = finish<Matrix>(unproject(s.v, n), fn);
    return r;
}

template <class Matrix>
using SystemOf = std::conditional_t<std::is_same_v<Matrix, Matrix3>, Eigensystem, Eigensystemf>;
template <class Matrix>
using FrechetOf = std::conditional_t<std::is_same_v<Matrix, Matrix3>, Frechet, Frechetf>;

template <class Matrix, class Fn>
Matrix value_one(const Matrix& a, Fn fn) {
    return value_of<Matrix>(fn, widen(eigh(a)));
}

template <class Matrix, class Fn>
FrechetOf<Matrix> frechet_one(const Matrix& a, const Matrix& e, Fn fn) {
    return frechet_of<Matrix, FrechetOf<Matrix>>(fn, widen(eigh(a)), e);
}

template <class Matrix, class Fn>
void value_batch(const char* name, std::span<const Matrix> a, std::span<Matrix> out, Fn fn) {
    if (a.size() != out.size())
        throw std::invalid_argument(std::string("symeig::") + name + ": output size differs from input size");
    SystemOf<Matrix> systems[chunk];
    for (std::size_t i = 0; i < a.size(); i += chunk) {
        const std::size_t m = std::min(chunk, a.size() - i);
        eigh(a.subspan(i, m), std::span(systems, m));
        for (std::size_t j = 0; j < m; ++j) out[i + j] = value_of<Matrix>(fn, widen(systems[j]));
    }
}

template <class Matrix, class Fn>
void frechet_batch(const char* name, std::span<const Matrix> a, std::span<const Matrix> e,
                   std::span<FrechetOf<Matrix>> out, Fn fn) {
    if (e.size() != a.size())
        throw std::invalid_argument(std::string("symeig::") + name + ": direction size differs from input size");
    if (out.size() != a.size())
        throw std::invalid_argument(std::string("symeig::") + name + ": output size differs from input size");
    SystemOf<Matrix> systems[chunk];
    for (std::size_t i = 0; i < a.size(); i += chunk) {
        const std::size_t m = std::min(chunk, a.size() - i);
        eigh(a.subspan(i, m), std::span(systems, m));
        for (std::size_t j = 0; j < m; ++j)
            out[i + j] = frechet_of<Matrix, FrechetOf<Matrix>>(fn, widen(systems[j]), e[i + j]);
    }
}

}  // namespace

using detail::Exp;
using detail::Log;
using detail::Pow;
using detail::Sqrt;

Matrix3 sqrtm(const Matrix3& a) { return value_one(a, Sqrt{}); }
Matrix3f sqrtm(const Matrix3f& a) { return value_one(a, Sqrt{}); }
Matrix3 logm(const Matrix3& a) { return value_one(a, Log{}); }
Matrix3f logm(const Matrix3f& a) { return value_one(a, Log{}); }
Matrix3 expm(const Matrix3& a) { return value_one(a, Exp{}); }
Matrix3f expm(const Matrix3f& a) { return value_one(a, Exp{}); }
Matrix3 powm(const Matrix3& a, double p) { return value_one(a, Pow{p}); }
Matrix3f powm(const Matrix3f& a, float p) { return value_one(a, Pow{p}); }

Frechet sqrtm_frechet(const Matrix3& a, const Matrix3& e) { return frechet_one(a, e, Sqrt{}); }
Frechetf sqrtm_frechet(const Matrix3f& a, const Matrix3f& e) { return frechet_one(a, e, Sqrt{}); }
Frechet logm_frechet(const Matrix3& a, const Matrix3& e) { return frechet_one(a, e, Log{}); }
Frechetf logm_frechet(const Matrix3f& a, const Matrix3f& e) { return frechet_one(a, e, Log{}); }
Frechet expm_frechet(const Matrix3& a, const Matrix3& e) { return frechet_one(a, e, Exp{}); }
Frechetf expm_frechet(const Matrix3f& a, const Matrix3f& e) { return frechet_one(a, e, Exp{}); }
Frechet powm_frechet(const Matrix3& a, double p, const Matrix3& e) { return frechet_one(a, e, Pow{p}); }
Frechetf powm_frechet(const Matrix3f& a, float p, const Matrix3f& e) { return frechet_one(a, e, Pow{p}); }

void sqrtm(std::span<const Matrix3> a, std::span<Matrix3> out) { value_batch("sqrtm", a, out, Sqrt{}); }
void sqrtm(std::span<const Matrix3f> a, std::span<Matrix3f> out) { value_batch("sqrtm", a, out, Sqrt{}); }
void logm(std::span<const Matrix3> a, std::span<Matrix3> out) { value_batch("logm", a, out, Log{}); }
void logm(std::span<const Matrix3f> a, std::span<Matrix3f> out) { value_batch("logm", a, out, Log{}); }
void expm(std::span<const Matrix3> a, std::span<Matrix3> out) { value_batch("expm", a, out, Exp{}); }
void expm(std::span<const Matrix3f> a, std::span<Matrix3f> out) { value_batch("expm", a, out, Exp{}); }
void powm(std::span<const Matrix3> a, double p, std::span<Matrix3> out) { value_batch("powm", a, out, Pow{p}); }
void powm(std::span<const Matrix3f> a, float p, std::span<Matrix3f> out) { value_batch("powm", a, out, Pow{p}); }

void sqrtm_frechet(std::span<const Matrix3> a, std::span<const Matrix3> e, std::span<Frechet> out) {
    frechet_batch("sqrtm_frechet", a, e, out, Sqrt{});
}
void sqrtm_frechet(std::span<const Matrix3f> a, std::span<const Matrix3f> e, std::span<Frechetf> out) {
    frechet_batch("sqrtm_frechet", a, e, out, Sqrt{});
}
void logm_frechet(std::span<const Matrix3> a, std::span<const Matrix3> e, std::span<Frechet> out) {
    frechet_batch("logm_frechet", a, e, out, Log{});
}
void logm_frechet(std::span<const Matrix3f> a, std::span<const Matrix3f> e, std::span<Frechetf> out) {
    frechet_batch("logm_frechet", a, e, out, Log{});
}
void expm_frechet(std::span<const Matrix3> a, std::span<const Matrix3> e, std::span<Frechet> out) {
    frechet_batch("expm_frechet", a, e, out, Exp{});
}
void expm_frechet(std::span<const Matrix3f> a, std::span<const Matrix3f> e, std::span<Frechetf> out) {
    frechet_batch("expm_frechet", a, e, out, Exp{});
}
void powm_frechet(std::span<const Matrix3> a, double p, std::span<const Matrix3> e, std::span<Frechet> out) {
    frechet_batch("powm_frechet", a, e, out, Pow{p});
}
void powm_frechet(std::span<const Matrix3f> a, float p, std::span<const Matrix3f> e, std::span<Frechetf> out) {
    frechet_batch("powm_frechet", a, e, out, Pow{p});
}

}  // namespace symeig
