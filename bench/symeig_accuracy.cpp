// Accuracy of our closed-form solver next to Eigen's and LAPACK's, against an independent
// high-precision reference (cyclic Jacobi in __float128 on the stored double matrix), class by
// class: the program's own matrices, uniform ones, and the hard ones (repeated, close and clustered
// eigenvalues, rank one, graded, subnormal and extreme scales).
//
// usage: symeig_accuracy [--count N] [--markdown FILE] [--csv FILE]
//   --count N     matrices in each large class (default 1000000; the others have N/10)
//   --markdown F  the table as Markdown (default: standard output)
//   --csv F       maximum relative eigenvalue error against the gap g, for the plot
#include <lapacke.h>

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "pool.hpp"
#include "support/quad_reference.hpp"
#include "symeig/solver.hpp"

namespace {

using symeig::Matrix3;
using LongMatrix = Eigen::Matrix<long double, 3, 3>;

// Eigenvalues ascending, with the unit eigenvector of each in the matching column.
struct Solution {
    std::array<double, 3> values;
    Eigen::Matrix3d vectors;
};

Eigen::Matrix3d to_eigen(const Matrix3& a) {
    Eigen::Matrix3d m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i, j) = a[i][j];
    return m;
}

Solution sorted(std::array<double, 3> values, const Eigen::Matrix3d& vectors) {
    std::array<int, 3> order = {0, 1, 2};
    std::sort(order.begin(), order.end(), [&](int i, int j) { return values[i] < values[j]; });
    Solution s;
    for (int k = 0; k < 3; ++k) {
        s.values[k] = values[order[k]];
        s.vectors.col(k) = vectors.col(order[k]);
    }
    return s;
}

Solution solve_symeig(const Matrix3& a) {
    const symeig::RowList rows = symeig::make_row_list(a);
    symeig::EigenvalueSet ev;
    symeig::solve_eigenvalues(rows, ev);
    std::array<symeig::Vector3, 3> v;
    symeig::solve_eigenvectors(rows, ev, v);
    Eigen::Matrix3d vectors;
    for (int k = 0; k < 3; ++k) vectors.col(k) = Eigen::Vector3d(v[k][0], v[k][1], v[k][2]);
    return sorted({ev[0], ev[2], ev[4]}, vectors);
}

Solution solve_eigen_direct(const Matrix3& a) {
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver;
    solver.computeDirect(to_eigen(a));
    const auto& e = solver.eigenvalues();
    return sorted({e[0], e[1], e[2]}, solver.eigenvectors());
}

Solution solve_eigen_iterative(const Matrix3& a) {
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver(to_eigen(a));
    const auto& e = solver.eigenvalues();
    return sorted({e[0], e[1], e[2]}, solver.eigenvectors());
}

Solution solve_dsyevd(const Matrix3& a) {
    double m[9], w[3], work[64];
    lapack_int iwork[32];
    std::memcpy(m, &a[0][0], sizeof m);  // symmetric: row- and column-major alike
    LAPACKE_dsyevd_work(LAPACK_COL_MAJOR, 'V', 'U', 3, m, 3, w, work, 64, iwork, 32);
    Eigen::Matrix3d vectors;
    for (int k = 0; k < 3; ++k) vectors.col(k) = Eigen::Vector3d(m[3 * k], m[3 * k + 1], m[3 * k + 2]);
    return sorted({w[0], w[1], w[2]}, vectors);
}

struct Solver {
    const char* name;
    Solution (*solve)(const Matrix3&);
};

const Solver solvers[] = {
    {"symeig (closed form)", solve_symeig},
    {"Eigen computeDirect", solve_eigen_direct},
    {"Eigen compute", solve_eigen_iterative},
    {"LAPACK dsyevd", solve_dsyevd},
};
constexpr int solver_count = sizeof solvers / sizeof solvers[0];

// What one solver did on one class, every error relative to eps ||A|| with ||A|| = max |lambda|.
struct Tally {
    std::vector<double> errors;  // per matrix: max |delta lambda| over the sorted eigenvalues
    double worst_residual = 0, worst_orthogonality = 0, worst_unit = 0;
    long failures = 0, non_finite = 0;
};

using symeig::testing::Quad;
using symeig::testing::QuadEigensystem;

constexpr double epsilon = std::numeric_limits<double>::epsilon();

void score(const Matrix3& a, const QuadEigensystem& reference, const Solution& s, Tally& t) {
    // eps ||A||, with ||A|| at least the smallest normal number: below it every result lies on the
    // subnormal grid, whose spacing is eps 2^-1022.
    const Quad norm = std::max(symeig::testing::quad_norm(reference), static_cast<Quad>(0x1p-1022));
    const Quad unit = norm * static_cast<Quad>(epsilon);
    bool finite = true;
    for (int k = 0; k < 3; ++k) {
        finite = finite && std::isfinite(s.values[k]) && s.vectors.col(k).allFinite();
    }
    if (!finite) {
        ++t.non_finite;
        ++t.failures;
        t.errors.push_back(std::numeric_limits<double>::infinity());
        return;
    }
    Quad error = 0, residual = 0, orthogonality = 0, length = 0;
    for (int k = 0; k < 3; ++k) {
        const Eigen::Vector3d v = s.vectors.col(k);
        const Eigen::Vector3d next = s.vectors.col((k + 1) % 3);
        error = std::max(error, symeig::testing::quad_abs(s.values[k] - reference.values[k]));
        residual = std::max(residual, symeig::testing::quad_residual(a, s.values[k], v));
        Quad dot = 0, n2 = 0;
        for (int i = 0; i < 3; ++i) {
            dot += static_cast<Quad>(v[i]) * next[i];
            n2 += static_cast<Quad>(v[i]) * v[i];
        }
        orthogonality = std::max(orthogonality, symeig::testing::quad_abs(dot));
        length = std::max(length, symeig::testing::quad_abs(sqrtq(n2) - 1));
    }
    using symeig::testing::to_double;
    t.errors.push_back(to_double(error / unit));
    t.worst_residual = std::max(t.worst_residual, to_double(residual / unit));
    t.worst_orthogonality = std::max(t.worst_orthogonality, to_double(orthogonality));
    t.worst_unit = std::max(t.worst_unit, to_double(length));
    if (residual > 10 * unit) ++t.failures;
}

// A class of test matrices: a name, the matrices, and for the classes with a gap g between two
// eigenvalues, g and which of the two families (0: 1 and 1 + g, 1: 2 and 2 + g) it belongs to.
struct MatrixClass {
    std::string name;
    std::vector<Matrix3> matrices;
    double gap = 0;
    int family = 0;
};

// A random rotation from a uniformly random unit quaternion.
LongMatrix random_rotation(std::mt19937_64& rng) {
    std::normal_distribution<long double> normal;
    Eigen::Quaternion<long double> q(normal(rng), normal(rng), normal(rng), normal(rng));
    q.normalize();
    return q.toRotationMatrix();
}

// R diag(d) R^T in long double, rounded to double and exactly symmetric.
Matrix3 rotated(const std::array<long double, 3>& d, const LongMatrix& r) {
    const LongMatrix m = r * Eigen::Matrix<long double, 3, 1>(d[0], d[1], d[2]).asDiagonal() * r.transpose();
    Matrix3 a;
    for (int i = 0; i < 3; ++i)
        for (int j = i; j < 3; ++j) a[i][j] = a[j][i] = static_cast<double>(m(i, j));
    return a;
}

// Generators of the classes: each draws one matrix. The exact ones are built from few-bit
// numbers, so that the stored matrix has exactly the stated eigenvalues.
struct Draw {
    std::mt19937_64& rng;
    std::uniform_real_distribution<double> unit{-1.0, 1.0};

    double uniform() { return unit(rng); }
    int integer(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); }

    Matrix3 symmetric_uniform(double scale) {
        Matrix3 a;
        for (int i = 0; i < 3; ++i)
            for (int j = i; j < 3; ++j) a[i][j] = a[j][i] = uniform() * scale;
        return a;
    }
    // diag with one or two values repeated: small integers over 8, in a random order.
    Matrix3 diagonal_repeated() {
        double d[3] = {integer(-16, 16) / 8.0, integer(-16, 16) / 8.0, 0};
        d[2] = d[integer(0, 1)];
        std::shuffle(d, d + 3, rng);
        return {{{d[0], 0, 0}, {0, d[1], 0}, {0, 0, d[2]}}};
    }
    // c I + s w w^T with integer w and dyadic c, s: eigenvalues c, c and c + s |w|^2, exactly.
    Matrix3 exact_double() {
        const double w[3] = {1.0 * integer(-8, 8), 1.0 * integer(-8, 8), 1.0 * integer(1, 8)};
        const double c = integer(-64, 64) / 16.0, s = integer(1, 64) / 64.0 * (integer(0, 1) ? 1 : -1);
        Matrix3 a;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a[i][j] = s * w[i] * w[j] + (i == j ? c : 0.0);
        return a;
    }
    // s v v^T with v of 20-bit integers over 2^20: the stored matrix has rank one exactly.
    Matrix3 exact_rank_one() {
        double v[3];
        for (double& x : v) x = integer(-(1 << 20), 1 << 20) * 0x1p-20;
        const double s = uniform();
        Matrix3 a;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a[i][j] = s * (v[i] * v[j]);
        return a;
    }
    // D S D with S uniform and D = diag(10^e), e uniform in [-75, 75]: entries from 1e-150 to 1e150.
    Matrix3 graded() {
        double d[3];
        for (double& x : d) x = std::pow(10.0, 75 * uniform());
        Matrix3 a = symmetric_uniform(1);
        for (int i = 0; i < 3; ++i)
            for (int j = i; j < 3; ++j) a[i][j] = a[j][i] = d[i] * a[i][j] * d[j];
        return a;
    }
};

std::vector<MatrixClass> matrix_classes(std::size_t count) {
    std::vector<MatrixClass> classes;
    std::mt19937_64 rng(20261222);
    Draw draw{rng};
    const std::size_t small = std::max<std::size_t>(count / 10, 1);
    // A class of n matrices from one generator.
    const auto add = [&](std::string name, std::size_t n, const std::function<Matrix3()>& f) {
        MatrixClass c{std::move(name), {}};
        c.matrices.reserve(n);
        for (std::size_t i = 0; i < n; ++i) c.matrices.push_back(f());
        classes.push_back(std::move(c));
    };

    classes.push_back({"program's generator", symeig::bench::program_matrices(count, 1)});
    add("uniform entries in [-1, 1]", count, [&] { return draw.symmetric_uniform(1); });
    add("Q diag(d) Q^T, d uniform in [-1, 1]", small,
        [&] { return rotated({draw.uniform(), draw.uniform(), draw.uniform()}, random_rotation(rng)); });
    add("diagonal, a value repeated", small, [&] { return draw.diagonal_repeated(); });
    add("c I + s w w^T (exact double)", small, [&] { return draw.exact_double(); });
    add("Q diag(1, 1, 2) Q^T", small, [&] { return rotated({1, 1, 2}, random_rotation(rng)); });
    for (double g : {1e-4, 1e-6, 1e-8, 1e-10, 1e-12, 1e-15}) {
        char name[64];
        const long double lg = g;
        std::snprintf(name, sizeof name, "Q diag(1, 1+g, 2) Q^T, g = %g", g);
        add(name, small, [&] { return rotated({1, 1 + lg, 2}, random_rotation(rng)); });
        classes.back().gap = g;
        std::snprintf(name, sizeof name, "Q diag(1, 2, 2+g) Q^T, g = %g", g);
        add(name, small, [&] { return rotated({1, 2, 2 + lg}, random_rotation(rng)); });
        classes.back().gap = g;
        classes.back().family = 1;
    }
    add("Q diag(1, 1+g1, 1+g2) Q^T, g1, g2 in [1e-12, 1e-4] (near-triple)", small, [&] {
        const long double g1 = std::pow(10.0L, -8 + 4 * draw.uniform());
        const long double g2 = std::pow(10.0L, -8 + 4 * draw.uniform());
        return rotated({1, 1 + g1, 1 + g2}, random_rotation(rng));
    });
    add("s v v^T, exactly rank one", small, [&] { return draw.exact_rank_one(); });
    add("v v^T, v uniform (rounded)", small, [&] {
        const double v[3] = {draw.uniform(), draw.uniform(), draw.uniform()};
        Matrix3 a;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a[i][j] = v[i] * v[j];
        return a;
    });
    add("graded D S D, entries 1e-150 to 1e150", small, [&] { return draw.graded(); });
    add("uniform entries x 2^-1070 (subnormal)", small, [&] { return draw.symmetric_uniform(0x1p-1070); });
    add("uniform entries x 2^k, k in [-1070, 1000]", small,
        [&] { return draw.symmetric_uniform(std::ldexp(1.0, draw.integer(-1070, 1000))); });
    add("c I, c uniform in [-4, 4]", small, [&] {
        const double c = 4 * draw.uniform();
        return Matrix3{{{c, 0, 0}, {0, c, 0}, {0, 0, c}}};
    });
    add("zero", 1, [] { return Matrix3{}; });
    return classes;
}

double median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + static_cast<long>(v.size() / 2), v.end());
    return v[v.size() / 2];
}

std::FILE* open_or_exit(const char* path) {
    std::FILE* f = std::fopen(path, "w");
    if (f == nullptr) {
        std::fprintf(stderr, "symeig_accuracy: cannot write %s\n", path);
        std::exit(1);
    }
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    std::size_t count = 1000000;
    const char* markdown_path = nullptr;
    const char* csv_path = nullptr;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 < argc && arg == "--count") {
            count = std::strtoull(argv[++i], nullptr, 10);
        } else if (i + 1 < argc && arg == "--markdown") {
            markdown_path = argv[++i];
        } else if (i + 1 < argc && arg == "--csv") {
            csv_path = argv[++i];
        } else {
            std::fprintf(stderr, "usage: symeig_accuracy [--count N] [--markdown FILE] [--csv FILE]\n");
            return 2;
        }
    }
    if (count == 0) {
        std::fprintf(stderr, "symeig_accuracy: --count must be a positive number\n");
        return 2;
    }

    std::FILE* md = markdown_path ? open_or_exit(markdown_path) : stdout;
    // The plot's data: for each gap g, the worst error of every solver in both families.
    std::vector<double> gaps;
    std::vector<std::array<double, 2 * solver_count>> gap_errors;

    std::fprintf(md,
                 "| matrices | solver | max error (ε‖A‖) | median error (ε‖A‖) | max residual (ε‖A‖) | "
                 "max \\|vi·vj\\| | max \\|‖v‖ − 1\\| | residual > 10ε‖A‖ | non-finite |\n"
                 "|---|---|---|---|---|---|---|---|---|\n");
    for (const MatrixClass& c : matrix_classes(count)) {
        std::vector<QuadEigensystem> reference;
        reference.reserve(c.matrices.size());
        for (const Matrix3& a : c.matrices) reference.push_back(symeig::testing::quad_eigh(a));
        for (const Solver& solver : solvers) {
            Tally t;
            t.errors.reserve(c.matrices.size());
            for (std::size_t n = 0; n < c.matrices.size(); ++n) {
                score(c.matrices[n], reference[n], solver.solve(c.matrices[n]), t);
            }
            const double worst = *std::max_element(t.errors.begin(), t.errors.end());
            std::fprintf(md, "| %s (%zu) | %s | %.2g | %.2g | %.2g | %.2g | %.2g | %.3f %% | %ld |\n",
                         c.name.c_str(), c.matrices.size(), solver.name, worst, median(t.errors),
                         t.worst_residual, t.worst_orthogonality, t.worst_unit,
                         100.0 * static_cast<double>(t.failures) / static_cast<double>(c.matrices.size()),
                         t.non_finite);
            if (c.gap > 0) {
                if (gaps.empty() || gaps.back() != c.gap) {
                    gaps.push_back(c.gap);
                    gap_errors.emplace_back();
                }
                gap_errors.back()[c.family * solver_count + (&solver - solvers)] = worst * epsilon;
            }
        }
    }
    if (csv_path) {
        std::FILE* csv = open_or_exit(csv_path);
        std::fprintf(csv, "g");
        for (const char* family : {"pair 1 and 1+g", "pair 2 and 2+g"}) {
            for (const Solver& solver : solvers) std::fprintf(csv, ",%s (%s)", solver.name, family);
        }
        std::fprintf(csv, "\n");
        for (std::size_t i = 0; i < gaps.size(); ++i) {
            std::fprintf(csv, "%g", gaps[i]);
            for (double e : gap_errors[i]) std::fprintf(csv, ",%.6e", e);
            std::fprintf(csv, "\n");
        }
        if (std::fclose(csv) != 0) {
            std::fprintf(stderr, "symeig_accuracy: cannot write %s\n", csv_path);
            return 1;
        }
    }
    if (md != stdout && std::fclose(md) != 0) {
        std::fprintf(stderr, "symeig_accuracy: cannot write %s\n", markdown_path);
        return 1;
    }
    return 0;
}
