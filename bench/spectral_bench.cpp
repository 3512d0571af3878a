// ns per matrix for the batch matrix functions of symeig/spectral.hpp beside the batch eigh they
// are built on, in the same run and on the same pool: 4096 positive definite matrices, uniform
// random entries in (-1, 1) plus 3.5 I (eigenvalues in (0.5, 6.5)), and as many uniform symmetric
// directions E. The counter per_matrix is the CPU time of an iteration over the pool size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "splitmix.hpp"
#include "symeig/eigh.hpp"
#include "symeig/spectral.hpp"

namespace {

using symeig::Matrix3;
using symeig::Matrix3f;
using symeig::bench::Random;

constexpr std::size_t pool_size = 4096;

// Six draws fill each lower triangle in row order and are mirrored, so the matrix is exactly
// symmetric. The sum is formed in double and rounded last, so the float pool holds the double
// pool's matrices rounded. The shift goes on the diagonal alone: entries below 1 in size keep each
// row's absolute sum under 3, so with 3.5 the smallest eigenvalue stays above 3.5 - 3 = 0.5,
// inside the domain of the logarithm and of the real powers.
template <class Matrix>
std::vector<Matrix> make_pool(std::uint64_t seed, double shift) {
    Random g{seed};
    std::vector<Matrix> pool(pool_size);
    for (Matrix& a : pool)
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j <= i; ++j)
                a[i][j] = a[j][i] = static_cast<typename Matrix::value_type::value_type>(g.symmetric() + (i == j ? shift : 0));
    return pool;
}

// Built on the first call, once per matrix type, then shared by every benchmark of that type.
template <class Matrix>
const std::vector<Matrix>& matrices() {
    static const std::vector<Matrix> pool = make_pool<Matrix>(1, 3.5);
    return pool;
}

template <class Matrix>
const std::vector<Matrix>& directions() {
    // A seed other than that of the matrices keeps the two streams apart, so E is not simply A
    // minus its shift. A direction needs no shift, since it may be indefinite.
    static const std::vector<Matrix> pool = make_pool<Matrix>(2, 0);
    return pool;
}

// Out cannot be deduced from the callable, so each caller names it. The output is allocated once,
// ahead of the loop; its address must escape first, or ClobberMemory would not force the stores
// into it.
template <class Out, class Call>
void timed(benchmark::State& state, Call call) {
    std::vector<Out> out(pool_size);
    benchmark::DoNotOptimize(out.data());
    for (auto _ : state) {
        call(std::span<Out>(out));
        benchmark::ClobberMemory();
    }
    const auto n = static_cast<double>(state.iterations()) * static_cast<double>(pool_size);
    // kIsRate divides n by the CPU time and kInvert takes the reciprocal, leaving seconds per
    // matrix: 1000 iterations give n = 4096000, and 0.4096 s of CPU time then reads as 100 ns.
    state.counters["per_matrix"] = benchmark::Counter(n, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

template <class Matrix, class System>
void eigh(benchmark::State& state) {
    timed<System>(state, [](std::span<System> out) { symeig::eigh(std::span(matrices<Matrix>()), out); });
}

// A batch value function: fn(a, out).
template <class Matrix, auto fn>
void value(benchmark::State& state) {
    timed<Matrix>(state, [](std::span<Matrix> out) { fn(std::span(matrices<Matrix>()), out); });
}

template <class Matrix, class Result, auto fn>
void frechet(benchmark::State& state) {
    timed<Result>(state, [](std::span<Result> out) {
        fn(std::span(matrices<Matrix>()), std::span(directions<Matrix>()), out);
    });
}

using Values = void (*)(std::span<const Matrix3>, std::span<Matrix3>);
using Valuesf = void (*)(std::span<const Matrix3f>, std::span<Matrix3f>);
using Frechets = void (*)(std::span<const Matrix3>, std::span<const Matrix3>, std::span<symeig::Frechet>);
using Frechetsf = void (*)(std::span<const Matrix3f>, std::span<const Matrix3f>, std::span<symeig::Frechetf>);

// Binds the exponent 0.3, so that the call has the two-argument shape that value expects of fn.
void powm_half(std::span<const Matrix3> a, std::span<Matrix3> out) { symeig::powm(a, 0.3, out); }
void powm_half_frechet(std::span<const Matrix3> a, std::span<const Matrix3> e, std::span<symeig::Frechet> out) {
    symeig::powm_frechet(a, 0.3, e, out);
}

// One scalar call per matrix: a batch of one each.
void logm_scalar(benchmark::State& state) {
    // Same pool and output as the batch logm, so the difference between the two counters is the
    // cost of calling one matrix at a time.
    timed<Matrix3>(state, [](std::span<Matrix3> out) {
        const auto& a = matrices<Matrix3>();
        for (std::size_t i = 0; i < pool_size; ++i) out[i] = symeig::logm(a[i]);
    });
}

void logm_frechet_scalar(benchmark::State& state) {
    timed<symeig::Frechet>(state, [](std::span<symeig::Frechet> out) {
        const auto& a = matrices<Matrix3>();
        const auto& e = directions<Matrix3>();
        for (std::size_t i = 0; i < pool_size; ++i) out[i] = symeig::logm_frechet(a[i], e[i]);
    });
}

BENCHMARK(eigh<Matrix3, symeig::Eigensystem>)->Name("eigh/f64");
// The cast picks the batch double overload; an overloaded name alone cannot bind to an auto
// template parameter. The powm wrappers have a single signature and need none.
BENCHMARK(value<Matrix3, static_cast<Values>(symeig::logm)>)->Name("logm/f64");
BENCHMARK(frechet<Matrix3, symeig::Frechet, static_cast<Frechets>(symeig::logm_frechet)>)->Name("logm_frechet/f64");
BENCHMARK(value<Matrix3, static_cast<Values>(symeig::sqrtm)>)->Name("sqrtm/f64");
BENCHMARK(frechet<Matrix3, symeig::Frechet, static_cast<Frechets>(symeig::sqrtm_frechet)>)->Name("sqrtm_frechet/f64");
BENCHMARK(value<Matrix3, static_cast<Values>(symeig::expm)>)->Name("expm/f64");
BENCHMARK(frechet<Matrix3, symeig::Frechet, static_cast<Frechets>(symeig::expm_frechet)>)->Name("expm_frechet/f64");
BENCHMARK(value<Matrix3, powm_half>)->Name("powm_0.3/f64");
BENCHMARK(frechet<Matrix3, symeig::Frechet, powm_half_frechet>)->Name("powm_0.3_frechet/f64");
BENCHMARK(logm_scalar)->Name("logm_scalar/f64");
BENCHMARK(logm_frechet_scalar)->Name("logm_frechet_scalar/f64");
BENCHMARK(eigh<Matrix3f, symeig::Eigensystemf>)->Name("eigh/f32");
BENCHMARK(value<Matrix3f, static_cast<Valuesf>(symeig::logm)>)->Name("logm/f32");
BENCHMARK(frechet<Matrix3f, symeig::Frechetf, static_cast<Frechetsf>(symeig::logm_frechet)>)->Name("logm_frechet/f32");

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // Initialize has already removed the flags it knows from argv, so whatever remains is a
    // mistake and ends the run before anything is timed.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::AddCustomContext("eigh_target", symeig::eigh_target());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
