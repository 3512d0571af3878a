// Accuracy of the program's closed-form solver and of the library solver symeig::eigh next to
// Eigen's and LAPACK's, against an independent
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
#include <limits>
#include <string>
#include <vector>

#include "pool.hpp"
#include "support/matrix_classes.hpp"
#include "support/quad_reference.hpp"
#include "symeig/eigh.hpp"
#include "symeig/solver.hpp"

namespace {

using symeig::Matrix3;

// Eigenvalues ascending, with the unit eigenvector of each in the matching column, and imaginary
// parts where a solver gives them (an error: the matrices are symmetric).
struct Solution {
    std::array<double, 3> values;
    Eigen::Matrix3d vectors;
    std::array<double, 3> imaginary{};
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
    Solution s = sorted({ev[0], ev[2], ev[4]}, vectors);
    // sorted keeps equal real parts in their order only by chance, so the imaginary parts are
    // matched by value: the largest magnitude is what counts.
    const double im = std::max({std::fabs(ev[1]), std::fabs(ev[3]), std::fabs(ev[5])});
    s.imaginary = {im, im, im};
    return s;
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

Solution solve_eigh(const Matrix3& a) {
    const symeig::Eigensystem e = symeig::eigh(a);
    Solution s;
    s.values = e.values;
    for (int k = 0; k < 3; ++k) s.vectors.col(k) = Eigen::Vector3d(e.vectors[k][0], e.vectors[k][1], e.vectors[k][2]);
    return s;
}

// dsyevr with its work arrays at the sizes LAPACK asks for at n = 3 (26 n and 10 n).
Solution solve_dsyevr(const Matrix3& a) {
    double m[9], w[3], z[9], work[78];
    lapack_int iwork[30], support[6], found = 0;
    std::memcpy(m, &a[0][0], sizeof m);
    LAPACKE_dsyevr_work(LAPACK_COL_MAJOR, 'V', 'A', 'U', 3, m, 3, 0, 0, 0, 0, 0, &found, w, z, 3, support,
                        work, 78, iwork, 30);
    Eigen::Matrix3d vectors;
    for (int k = 0; k < 3; ++k) vectors.col(k) = Eigen::Vector3d(z[3 * k], z[3 * k + 1], z[3 * k + 2]);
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
    {"LAPACK dsyevr", solve_dsyevr},
    {"symeig::eigh", solve_eigh},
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
        const Quad re = s.values[k] - reference.values[k], im = s.imaginary[k];
        error = std::max(error, sqrtq(re * re + im * im));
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

// A class with its matrices drawn.
struct DrawnClass {
    symeig::testing::MatrixClass kind;
    std::vector<Matrix3> matrices;
};

// The program's own matrices, then every class of matrix_classes.hpp: the large ones with count
// matrices, the others with a tenth of that.
std::vector<DrawnClass> matrix_classes(std::size_t count) {
    using symeig::testing::ClassSize;
    std::vector<DrawnClass> classes;
    classes.push_back({{"program's generator", {}, ClassSize::large},
                       symeig::bench::program_matrices(count, 1)});
    symeig::testing::Rng rng(20261222);
    for (const symeig::testing::MatrixClass& c : symeig::testing::matrix_classes()) {
        const std::size_t n = c.size == ClassSize::large   ? count
                              : c.size == ClassSize::small ? std::max<std::size_t>(count / 10, 1)
                                                           : 1;
        DrawnClass drawn{c, {}};
        drawn.matrices.reserve(n);
        for (std::size_t i = 0; i < n; ++i) drawn.matrices.push_back(c.draw(rng));
        classes.push_back(std::move(drawn));
    }
    return classes;
}

// Positive definite D H D, D = diag(10^e) with e uniform in [-8, 8] and H of unit diagonal with
// off-diagonal entries in [-0.3, 0.3] (kappa(H) <= 4): a Jacobi method gives every eigenvalue to
// a small multiple of eps kappa(H) relative to itself, however small (Demmel and Veselic). The
// largest relative error of any eigenvalue, in eps, for each solver.
void relative_accuracy_table(std::FILE* md, std::size_t count) {
    symeig::testing::Rng rng(5);
    std::vector<Matrix3> matrices(count);
    for (Matrix3& a : matrices) {
        double d[3];
        for (double& x : d) x = std::pow(10.0, 8 * symeig::testing::uniform(rng));
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j <= i; ++j) {
                const double h = i == j ? 1 : 0.3 * symeig::testing::uniform(rng);
                a[i][j] = a[j][i] = d[i] * h * d[j];
            }
        }
    }
    std::fprintf(md, "\n| D H D, d_i = 10^e with e uniform in [-8, 8] (%zu) | max relative eigenvalue error (ε) |\n|---|---|\n", count);
    for (const Solver& solver : solvers) {
        double worst = 0;
        for (const Matrix3& a : matrices) {
            const QuadEigensystem r = symeig::testing::quad_eigh(a);
            const Solution s = solver.solve(a);
            for (int k = 0; k < 3; ++k) {
                const double rel = symeig::testing::to_double(symeig::testing::quad_abs((s.values[k] - r.values[k]) / r.values[k]));
                worst = std::max(worst, std::isnan(rel) ? std::numeric_limits<double>::infinity() : rel / epsilon);
            }
        }
        std::fprintf(md, "| %s | %.2g |\n", solver.name, worst);
    }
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
    for (const DrawnClass& c : matrix_classes(count)) {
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
                         c.kind.name.c_str(), c.matrices.size(), solver.name, worst, median(t.errors),
                         t.worst_residual, t.worst_orthogonality, t.worst_unit,
                         100.0 * static_cast<double>(t.failures) / static_cast<double>(c.matrices.size()),
                         t.non_finite);
            if (c.kind.gap > 0) {
                if (gaps.empty() || gaps.back() != c.kind.gap) {
                    gaps.push_back(c.kind.gap);
                    gap_errors.emplace_back();
                }
                gap_errors.back()[c.kind.family * solver_count + (&solver - solvers)] = worst * epsilon;
            }
        }
    }
    relative_accuracy_table(md, std::max<std::size_t>(count / 10, 1));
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
