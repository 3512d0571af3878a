// Accuracy of our closed-form solver next to Eigen's and LAPACK's, against a long double
// reference (Eigen's iterative solver in long double), over classes of symmetric matrices from the
// easy (the program's own) to the hard (close and repeated eigenvalues).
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

// What one solver did on one class.
struct Tally {
    std::vector<double> errors;  // per matrix: max |delta lambda| / max |lambda|
    double worst_orthogonality = 0, worst_residual = 0;
    long failures = 0, non_finite = 0;
};

constexpr double epsilon = std::numeric_limits<double>::epsilon();

void score(const Matrix3& a, const std::array<long double, 3>& reference, const Solution& s,
           Tally& t) {
    const long double scale = std::max(std::fabs(reference[0]), std::fabs(reference[2]));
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
    long double error = 0, residual = 0, orthogonality = 0;
    for (int k = 0; k < 3; ++k) {
        error = std::max(error, std::fabs(s.values[k] - reference[k]) / scale);
        long double r2 = 0;
        for (int i = 0; i < 3; ++i) {
            long double r = -static_cast<long double>(s.values[k]) * s.vectors(i, k);
            for (int j = 0; j < 3; ++j) r += static_cast<long double>(a[i][j]) * s.vectors(j, k);
            r2 += r * r;
        }
        residual = std::max(residual, std::sqrt(r2) / scale);
        const int l = (k + 1) % 3;
        long double dot = 0;
        for (int i = 0; i < 3; ++i) dot += static_cast<long double>(s.vectors(i, k)) * s.vectors(i, l);
        orthogonality = std::max(orthogonality, std::fabs(dot));
    }
    t.errors.push_back(static_cast<double>(error));
    t.worst_residual = std::max(t.worst_residual, static_cast<double>(residual));
    t.worst_orthogonality = std::max(t.worst_orthogonality, static_cast<double>(orthogonality));
    if (residual > 10 * epsilon) ++t.failures;
}

std::array<long double, 3> reference_eigenvalues(const Matrix3& a) {
    LongMatrix m;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) m(i, j) = a[i][j];
    Eigen::SelfAdjointEigenSolver<LongMatrix> solver(m, Eigen::EigenvaluesOnly);
    const auto& e = solver.eigenvalues();
    return {e[0], e[1], e[2]};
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

std::vector<MatrixClass> matrix_classes(std::size_t count) {
    std::vector<MatrixClass> classes;
    std::mt19937_64 rng(20261222);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    const std::size_t small = std::max<std::size_t>(count / 10, 1);

    classes.push_back({"program's generator", symeig::bench::program_matrices(count, 1)});

    MatrixClass uniform{"uniform entries in [-1, 1]", {}};
    for (std::size_t n = 0; n < count; ++n) {
        Matrix3 a;
        for (int i = 0; i < 3; ++i)
            for (int j = i; j < 3; ++j) a[i][j] = a[j][i] = unit(rng);
        uniform.matrices.push_back(a);
    }
    classes.push_back(std::move(uniform));

    for (double g : {1e-4, 1e-8, 1e-12}) {
        char name[64];
        std::snprintf(name, sizeof name, "Q diag(1, 1+g, 2) Q^T, g = %g", g);
        MatrixClass low{name, {}, g, 0};
        std::snprintf(name, sizeof name, "Q diag(1, 2, 2+g) Q^T, g = %g", g);
        MatrixClass high{name, {}, g, 1};
        for (std::size_t n = 0; n < small; ++n) {
            low.matrices.push_back(rotated({1, 1 + static_cast<long double>(g), 2}, random_rotation(rng)));
            high.matrices.push_back(rotated({1, 2, 2 + static_cast<long double>(g)}, random_rotation(rng)));
        }
        classes.push_back(std::move(low));
        classes.push_back(std::move(high));
    }

    MatrixClass identity{"c I", {}}, repeated{"Q diag(1, 1, 2) Q^T", {}}, rank_one{"v v^T", {}};
    for (std::size_t n = 0; n < small; ++n) {
        const double c = unit(rng) * 4;
        identity.matrices.push_back({{{c, 0, 0}, {0, c, 0}, {0, 0, c}}});
        repeated.matrices.push_back(rotated({1, 1, 2}, random_rotation(rng)));
        const double v[3] = {unit(rng), unit(rng), unit(rng)};
        Matrix3 a;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) a[i][j] = v[i] * v[j];
        rank_one.matrices.push_back(a);
    }
    classes.push_back(std::move(identity));
    classes.push_back(std::move(repeated));
    classes.push_back(std::move(rank_one));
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
                 "| matrices | solver | max rel. error | median rel. error | max \\|vi·vj\\| | "
                 "max residual | residual > 10ε | non-finite |\n"
                 "|---|---|---|---|---|---|---|---|\n");
    for (const MatrixClass& c : matrix_classes(count)) {
        std::vector<std::array<long double, 3>> reference;
        reference.reserve(c.matrices.size());
        for (const Matrix3& a : c.matrices) reference.push_back(reference_eigenvalues(a));
        for (const Solver& solver : solvers) {
            Tally t;
            t.errors.reserve(c.matrices.size());
            for (std::size_t n = 0; n < c.matrices.size(); ++n) {
                score(c.matrices[n], reference[n], solver.solve(c.matrices[n]), t);
            }
            const double worst = *std::max_element(t.errors.begin(), t.errors.end());
            std::fprintf(md, "| %s (%zu) | %s | %.2e | %.2e | %.2e | %.2e | %.3f %% | %ld |\n",
                         c.name.c_str(), c.matrices.size(), solver.name, worst, median(t.errors),
                         t.worst_orthogonality, t.worst_residual,
                         100.0 * static_cast<double>(t.failures) / static_cast<double>(c.matrices.size()),
                         t.non_finite);
            if (c.gap > 0) {
                if (gaps.empty() || gaps.back() != c.gap) {
                    gaps.push_back(c.gap);
                    gap_errors.emplace_back();
                }
                gap_errors.back()[c.family * solver_count + (&solver - solvers)] = worst;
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
