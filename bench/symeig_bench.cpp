// ns per matrix for our closed-form solver and for Eigen's and LAPACK's symmetric eigen-solvers,
// on one fixed pool of the program's matrices. Each solve is independent of the last; the results
// go to storage whose address has escaped, so the compiler cannot drop the work.
#include <benchmark/benchmark.h>
#include <lapacke.h>

#include <Eigen/Eigenvalues>
#include <array>
#include <vector>

#include "pool.hpp"
#include "report.hpp"
#include "symeig/solver.hpp"

namespace {

using symeig::EigenvalueSet;
using symeig::Matrix3;
using symeig::Vector3;

constexpr std::size_t pool_size = 4096;  // a power of two: the index wraps with a mask

const std::vector<Matrix3>& pool() {
    static const std::vector<Matrix3> matrices = symeig::bench::program_matrices(pool_size, 1);
    return matrices;
}

const std::vector<Eigen::Matrix3d>& eigen_pool() {
    static const std::vector<Eigen::Matrix3d> matrices = [] {
        std::vector<Eigen::Matrix3d> out;
        for (const Matrix3& a : pool()) {
            Eigen::Matrix3d m;
            for (int i = 0; i < 3; ++i)
                for (int j = 0; j < 3; ++j) m(i, j) = a[i][j];
            out.push_back(m);
        }
        return out;
    }();
    return matrices;
}

// The timed loop every benchmark shares: solve(i) for matrix i of the pool, round and round, with
// its stores forced out after each solve.
template <class Solve>
void over_pool(benchmark::State& state, Solve solve) {
    std::size_t i = 0;
    for (auto _ : state) {
        solve(i);
        benchmark::ClobberMemory();
        i = (i + 1) & (pool_size - 1);
    }
}

void BM_symeig_values(benchmark::State& state) {
    const auto& matrices = pool();
    std::vector<EigenvalueSet> out(pool_size);
    benchmark::DoNotOptimize(out.data());
    over_pool(state, [&](std::size_t i) {
        symeig::solve_eigenvalues(symeig::make_row_list(matrices[i]), out[i]);
    });
}
BENCHMARK(BM_symeig_values);

// The program's timed work: eigenvalues, three eigenvectors, three normalisations.
void BM_symeig_values_vectors(benchmark::State& state) {
    const auto& matrices = pool();
    std::vector<EigenvalueSet> values(pool_size);
    std::vector<std::array<Vector3, 3>> vectors(pool_size);
    benchmark::DoNotOptimize(values.data());
    benchmark::DoNotOptimize(vectors.data());
    over_pool(state, [&](std::size_t i) {
        const symeig::RowList rows = symeig::make_row_list(matrices[i]);
        symeig::solve_eigenvalues(rows, values[i]);
        symeig::solve_eigenvectors(rows, values[i], vectors[i]);
    });
}
BENCHMARK(BM_symeig_values_vectors);

template <int Options, bool Direct>
void eigen_solver(benchmark::State& state) {
    const auto& matrices = eigen_pool();
    std::vector<Eigen::Vector3d> values(pool_size);
    std::vector<Eigen::Matrix3d> vectors(pool_size);
    benchmark::DoNotOptimize(values.data());
    benchmark::DoNotOptimize(vectors.data());
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver;
    over_pool(state, [&](std::size_t i) {
        if constexpr (Direct) {
            solver.computeDirect(matrices[i], Options);
        } else {
            solver.compute(matrices[i], Options);
        }
        values[i] = solver.eigenvalues();
        if constexpr (Options == Eigen::ComputeEigenvectors) {
            vectors[i] = solver.eigenvectors();
        }
    });
}

void BM_eigen_direct_values(benchmark::State& state) {
    eigen_solver<Eigen::EigenvaluesOnly, true>(state);
}
BENCHMARK(BM_eigen_direct_values);

void BM_eigen_direct_values_vectors(benchmark::State& state) {
    eigen_solver<Eigen::ComputeEigenvectors, true>(state);
}
BENCHMARK(BM_eigen_direct_values_vectors);

void BM_eigen_iterative_values_vectors(benchmark::State& state) {
    eigen_solver<Eigen::ComputeEigenvectors, false>(state);
}
BENCHMARK(BM_eigen_iterative_values_vectors);

// LAPACK overwrites its matrix with the vectors: each solve starts from a fresh copy, in the
// column-major order LAPACK reads (the matrices are symmetric, so it is the same array).
struct LapackOutput {
    double vectors[9];
    double values[3];
};

void BM_lapack_dsyevd(benchmark::State& state) {
    const auto& matrices = pool();
    std::vector<LapackOutput> out(pool_size);
    benchmark::DoNotOptimize(out.data());
    double work_size = 0;
    lapack_int iwork_size = 0;
    double query[9] = {};
    LAPACKE_dsyevd_work(LAPACK_COL_MAJOR, 'V', 'U', 3, query, 3, query, &work_size, -1, &iwork_size, -1);
    std::vector<double> work(static_cast<std::size_t>(work_size));
    std::vector<lapack_int> iwork(static_cast<std::size_t>(iwork_size));
    over_pool(state, [&](std::size_t i) {
        LapackOutput& o = out[i];
        std::copy(&matrices[i][0][0], &matrices[i][0][0] + 9, o.vectors);
        LAPACKE_dsyevd_work(LAPACK_COL_MAJOR, 'V', 'U', 3, o.vectors, 3, o.values, work.data(),
                            static_cast<lapack_int>(work.size()), iwork.data(),
                            static_cast<lapack_int>(iwork.size()));
    });
}
BENCHMARK(BM_lapack_dsyevd);

void BM_lapack_dsyevr(benchmark::State& state) {
    const auto& matrices = pool();
    std::vector<LapackOutput> out(pool_size);
    benchmark::DoNotOptimize(out.data());
    double a[9];
    double work_size = 0;
    lapack_int iwork_size = 0, found = 0;
    lapack_int support[6];
    LAPACKE_dsyevr_work(LAPACK_COL_MAJOR, 'V', 'A', 'U', 3, a, 3, 0, 0, 0, 0, 0.0, &found, a, a, 3,
                        support, &work_size, -1, &iwork_size, -1);
    std::vector<double> work(static_cast<std::size_t>(work_size));
    std::vector<lapack_int> iwork(static_cast<std::size_t>(iwork_size));
    over_pool(state, [&](std::size_t i) {
        LapackOutput& o = out[i];
        std::copy(&matrices[i][0][0], &matrices[i][0][0] + 9, a);
        LAPACKE_dsyevr_work(LAPACK_COL_MAJOR, 'V', 'A', 'U', 3, a, 3, 0, 0, 0, 0, 0.0, &found,
                            o.values, o.vectors, 3, support, work.data(),
                            static_cast<lapack_int>(work.size()), iwork.data(),
                            static_cast<lapack_int>(iwork.size()));
    });
}
BENCHMARK(BM_lapack_dsyevr);

}  // namespace

BENCHMARK_MAIN();
