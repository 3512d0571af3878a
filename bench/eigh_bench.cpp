// ns per matrix for the library solver symeig::eigh and for Eigen's and LAPACK's symmetric
// eigen-solvers, on two pools in the same run: uniform random entries, and the same with one matrix
// in ten replaced by a near-degenerate one. Every timed iteration solves a whole pool; the results
// go to storage whose address has escaped, so the compiler cannot drop the work. The counter
// per_matrix is the CPU time of an iteration over the number of matrices it solved (seconds in
// the JSON output, with an SI prefix on the console).
#include <benchmark/benchmark.h>
#include <lapacke.h>

#include <Eigen/Eigenvalues>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "choose_target.hpp"
#include "splitmix.hpp"
#include "symeig/eigh.hpp"

namespace {

using symeig::Matrix3;
using symeig::Matrix3f;
using symeig::bench::Random;

constexpr std::size_t pool_size = 4096;

Matrix3 uniform_matrix(Random& g) {
    Matrix3 a{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j <= i; ++j) a[i][j] = a[j][i] = g.symmetric();
    }
    return a;
}

// Q diag(l, l + gap, m) Q^T with Q a uniformly random rotation (from a unit quaternion drawn in the
// ball) and gap = g ||diag|| for a relative gap g log-uniform in [1e-15, 1e-8]; one in eight is an
// exactly repeated pair before rounding (g = 0).
Matrix3 near_degenerate_matrix(Random& g, std::size_t k) {
    double w, x, y, z, n2;
    do {
        w = g.symmetric(), x = g.symmetric(), y = g.symmetric(), z = g.symmetric();
        n2 = w * w + x * x + y * y + z * z;
    } while (n2 > 1.0 || n2 < 1e-6);
    const double s = 1.0 / std::sqrt(n2);
    w *= s, x *= s, y *= s, z *= s;
    const double q[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    const double l = g.symmetric(), m = g.symmetric();
    const double relative_gap = (k % 8 == 0) ? 0.0 : std::pow(10.0, -8.0 - 7.0 * g.unit());
    const double lambda[3] = {l, l + relative_gap * std::max(std::abs(l), std::abs(m)), m};
    Matrix3 a{};
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j <= i; ++j) {
            double sum = 0;
            for (int c = 0; c < 3; ++c) sum += q[i][c] * lambda[c] * q[j][c];
            a[i][j] = a[j][i] = sum;
        }
    }
    return a;
}

enum class PoolKind { uniform, near_degenerate };

// count matrices with uniform entries from the seed; with near_degenerate, the same matrices with
// every tenth one replaced, from a stream of its own.
std::vector<Matrix3> make_pool(std::size_t count, PoolKind kind, std::uint64_t seed) {
    Random g{seed}, replacements{~seed};
    std::vector<Matrix3> pool(count);
    for (std::size_t i = 0; i < count; ++i) {
        pool[i] = uniform_matrix(g);
        if (kind == PoolKind::near_degenerate && i % 10 == 0) pool[i] = near_degenerate_matrix(replacements, i / 10);
    }
    return pool;
}

// One pool in the three layouts the solvers read.
struct Pool {
    std::vector<Matrix3> f64;
    std::vector<Matrix3f> f32;
    std::vector<Eigen::Matrix3d> eigen;
};

Pool make_layouts(std::vector<Matrix3> matrices) {
    Pool p;
    p.f64 = std::move(matrices);
    for (const Matrix3& a : p.f64) {
        Matrix3f af;
        Eigen::Matrix3d ae;
        for (int i = 0; i < 3; ++i) {
            for (int j = 0; j < 3; ++j) {
                af[i][j] = static_cast<float>(a[i][j]);
                ae(i, j) = a[i][j];
            }
        }
        p.f32.push_back(af);
        p.eigen.push_back(ae);
    }
    return p;
}

const Pool& pool(PoolKind kind) {
    static const Pool uniform = make_layouts(make_pool(pool_size, PoolKind::uniform, 1));
    static const Pool near_degenerate = make_layouts(make_pool(pool_size, PoolKind::near_degenerate, 1));
    return kind == PoolKind::uniform ? uniform : near_degenerate;
}

// The timed loop every benchmark shares: solve_all() solves count matrices, and its stores are
// forced out after each call.
template <class SolveAll>
void timed(benchmark::State& state, std::size_t count, SolveAll solve_all) {
    for (auto _ : state) {
        solve_all();
        benchmark::ClobberMemory();
    }
    const auto matrices = static_cast<double>(state.iterations()) * static_cast<double>(count);
    state.SetItemsProcessed(static_cast<std::int64_t>(matrices));
    state.counters["per_matrix"] =
        benchmark::Counter(matrices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Out>
std::vector<Out> escaped_output(std::size_t n) {
    std::vector<Out> out(n);
    benchmark::DoNotOptimize(out.data());
    return out;
}

void batch_eigh_f64(benchmark::State& state, PoolKind kind) {
    const auto& a = pool(kind).f64;
    auto out = escaped_output<symeig::Eigensystem>(a.size());
    timed(state, a.size(), [&] { symeig::eigh(std::span(a), std::span(out)); });
}

void batch_eigh_f32(benchmark::State& state, PoolKind kind) {
    const auto& a = pool(kind).f32;
    auto out = escaped_output<symeig::Eigensystemf>(a.size());
    timed(state, a.size(), [&] { symeig::eigh(std::span(a), std::span(out)); });
}

void batch_eigvalsh_f64(benchmark::State& state, PoolKind kind) {
    const auto& a = pool(kind).f64;
    auto out = escaped_output<std::array<double, 3>>(a.size());
    timed(state, a.size(), [&] { symeig::eigvalsh(std::span(a), std::span(out)); });
}

void batch_eigvalsh_f32(benchmark::State& state, PoolKind kind) {
    const auto& a = pool(kind).f32;
    auto out = escaped_output<std::array<float, 3>>(a.size());
    timed(state, a.size(), [&] { symeig::eigvalsh(std::span(a), std::span(out)); });
}

void scalar_eigh_f64(benchmark::State& state, PoolKind kind) {
    const auto& a = pool(kind).f64;
    auto out = escaped_output<symeig::Eigensystem>(a.size());
    timed(state, a.size(), [&] {
        for (std::size_t i = 0; i < a.size(); ++i) out[i] = symeig::eigh(a[i]);
    });
}

template <int Options, bool Direct>
void eigen_solver(benchmark::State& state, PoolKind kind) {
    const auto& a = pool(kind).eigen;
    auto values = escaped_output<Eigen::Vector3d>(a.size());
    auto vectors = escaped_output<Eigen::Matrix3d>(a.size());
    Eigen::SelfAdjointEigenSolver<Eigen::Matrix3d> solver;
    timed(state, a.size(), [&] {
        for (std::size_t i = 0; i < a.size(); ++i) {
            if constexpr (Direct) {
                solver.computeDirect(a[i], Options);
            } else {
                solver.compute(a[i], Options);
            }
            values[i] = solver.eigenvalues();
            if constexpr (Options == Eigen::ComputeEigenvectors) vectors[i] = solver.eigenvectors();
        }
    });
}

// LAPACK overwrites its matrix: each solve starts from a fresh copy of the (symmetric, so equally
// column-major) matrix. The work arrays are sized by a query (lwork = -1) and allocated once.
struct LapackOutput {
    double vectors[9];
    double values[3];
};

void lapack_dsyevd(benchmark::State& state, PoolKind kind) {
    const auto& a = pool(kind).f64;
    auto out = escaped_output<LapackOutput>(a.size());
    double query[9] = {}, work_size = 0;
    lapack_int iwork_size = 0;
    LAPACKE_dsyevd_work(LAPACK_COL_MAJOR, 'V', 'L', 3, query, 3, query, &work_size, -1, &iwork_size, -1);
    std::vector<double> work(static_cast<std::size_t>(work_size));
    std::vector<lapack_int> iwork(static_cast<std::size_t>(iwork_size));
    timed(state, a.size(), [&] {
        for (std::size_t i = 0; i < a.size(); ++i) {
            LapackOutput& o = out[i];
            std::copy(&a[i][0][0], &a[i][0][0] + 9, o.vectors);
            LAPACKE_dsyevd_work(LAPACK_COL_MAJOR, 'V', 'L', 3, o.vectors, 3, o.values, work.data(),
                                static_cast<lapack_int>(work.size()), iwork.data(),
                                static_cast<lapack_int>(iwork.size()));
        }
    });
}

void lapack_dsyevr(benchmark::State& state, PoolKind kind) {
    const auto& a = pool(kind).f64;
    auto out = escaped_output<LapackOutput>(a.size());
    double m[9] = {}, work_size = 0;
    lapack_int iwork_size = 0, found = 0;
    lapack_int support[6];
    LAPACKE_dsyevr_work(LAPACK_COL_MAJOR, 'V', 'A', 'L', 3, m, 3, 0, 0, 0, 0, 0.0, &found, m, m, 3, support,
                        &work_size, -1, &iwork_size, -1);
    std::vector<double> work(static_cast<std::size_t>(work_size));
    std::vector<lapack_int> iwork(static_cast<std::size_t>(iwork_size));
    timed(state, a.size(), [&] {
        for (std::size_t i = 0; i < a.size(); ++i) {
            LapackOutput& o = out[i];
            std::copy(&a[i][0][0], &a[i][0][0] + 9, m);
            LAPACKE_dsyevr_work(LAPACK_COL_MAJOR, 'V', 'A', 'L', 3, m, 3, 0, 0, 0, 0, 0.0, &found, o.values,
                                o.vectors, 3, support, work.data(), static_cast<lapack_int>(work.size()),
                                iwork.data(), static_cast<lapack_int>(iwork.size()));
        }
    });
}

// The cost per matrix of one batch call on n matrices, from a batch that stays in L1 to one that
// streams from memory (10^6 matrices: 72 MB in, 96 MB out). Uniform entries; the largest batch
// has its own pool, the others are the start of the uniform pool.
void batch_size_eigh_f64(benchmark::State& state) {
    const auto n = static_cast<std::size_t>(state.range(0));
    static const std::vector<Matrix3> large = make_pool(1000000, PoolKind::uniform, 2);
    const std::vector<Matrix3>& source = n <= pool_size ? pool(PoolKind::uniform).f64 : large;
    const std::span a(source.data(), n);
    auto out = escaped_output<symeig::Eigensystem>(n);
    timed(state, n, [&] { symeig::eigh(a, std::span(out)); });
}

using PoolBenchmark = void (*)(benchmark::State&, PoolKind);

struct Entry {
    const char* name;
    PoolBenchmark run;
};

// The table of benchmarks run on both pools; the names are those of docs/benchmarks.md.
constexpr Entry pool_benchmarks[] = {
    {"eigh_batch_f64", batch_eigh_f64},
    {"eigh_batch_f32", batch_eigh_f32},
    {"eigvalsh_batch_f64", batch_eigvalsh_f64},
    {"eigvalsh_batch_f32", batch_eigvalsh_f32},
    {"eigh_scalar_f64", scalar_eigh_f64},
    {"eigen_direct_values_vectors", eigen_solver<Eigen::ComputeEigenvectors, true>},
    {"eigen_direct_values", eigen_solver<Eigen::EigenvaluesOnly, true>},
    {"eigen_iterative_values_vectors", eigen_solver<Eigen::ComputeEigenvectors, false>},
    {"lapack_dsyevd", lapack_dsyevd},
    {"lapack_dsyevr", lapack_dsyevr},
};

}  // namespace

// Flags beside Google Benchmark's: --target=NAME runs the library on that SIMD target (e.g. AVX2)
// instead of the best of this machine.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.starts_with("--target=")) {
            if (!symeig::bench::choose_target(arg.substr(9), "eigh_bench")) return 1;
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("eigh_target", symeig::eigh_target());
    for (const auto& [kind, pool_name] : {std::pair{PoolKind::uniform, "uniform"},
                                          std::pair{PoolKind::near_degenerate, "near_degenerate"}}) {
        for (const Entry& e : pool_benchmarks) {
            const std::string name = std::string(e.name) + "/" + pool_name;
            benchmark::RegisterBenchmark(name.c_str(), [run = e.run, kind = kind](benchmark::State& s) { run(s, kind); });
        }
    }
    benchmark::RegisterBenchmark("eigh_batch_size_f64", batch_size_eigh_f64)
        ->ArgName("n")
        ->Arg(1)
        ->Arg(8)
        ->Arg(64)
        ->Arg(1000)
        ->Arg(1000000);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
