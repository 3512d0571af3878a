// The public calls: a scalar call is a batch of one, so that both take the same lanes and agree
// to the bit; a batch checks its sizes before it writes anything.
#include "symeig/eigh.hpp"

#include <stdexcept>

#include "dispatch.hpp"

namespace symeig {
namespace {

template <class In, class Out>
void solve_checked(std::span<const In> a, std::span<Out> out) {
    if (a.size() != out.size()) throw std::invalid_argument("symeig::eigh: output size differs from input size");
    detail::solve(a.data(), out.data(), a.size());
}

template <class Out, class In>
Out solve_one(const In& a) {
    Out out;
    detail::solve(&a, &out, 1);
    return out;
}

}  // namespace

Eigensystem eigh(const Matrix3& a) { return solve_one<Eigensystem>(a); }
Eigensystemf eigh(const Matrix3f& a) { return solve_one<Eigensystemf>(a); }
std::array<double, 3> eigvalsh(const Matrix3& a) { return solve_one<std::array<double, 3>>(a); }
std::array<float, 3> eigvalsh(const Matrix3f& a) { return solve_one<std::array<float, 3>>(a); }

void eigh(std::span<const Matrix3> a, std::span<Eigensystem> out) { solve_checked(a, out); }
void eigh(std::span<const Matrix3f> a, std::span<Eigensystemf> out) { solve_checked(a, out); }
void eigvalsh(std::span<const Matrix3> a, std::span<std::array<double, 3>> out) { solve_checked(a, out); }
void eigvalsh(std::span<const Matrix3f> a, std::span<std::array<float, 3>> out) { solve_checked(a, out); }

const char* eigh_target() { return detail::target(); }

}  // namespace symeig
