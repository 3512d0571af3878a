// Solves diag(1, 2, 3) through the installed package with both solvers; exits 0 when the program's
// solver gets 1, 3 and 2 (its own order) and symeig::eigh gets 1, 2, 3 with the unit axes, and the
// program's solver gives the README's example to the bit (which a build that contracts a * b + c to
// a fused multiply-add does not: the last value becomes 2.9999999999999996).
#include <cstdio>

#include <symeig/eigh.hpp>
#include <symeig/solver.hpp>

int main() {
    const symeig::Matrix3 a = {{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}};
    symeig::EigenvalueSet ev;
    symeig::solve_eigenvalues(symeig::make_row_list(a), ev);
    std::printf("eigenvalues of diag(1, 2, 3): %g %g %g\n", ev[0], ev[2], ev[4]);
    const symeig::Eigensystem e = symeig::eigh(a);
    std::printf("symeig::eigh on %s: %g %g %g\n", symeig::eigh_target(), e.values[0], e.values[1], e.values[2]);
    bool axes = true;
    for (int k = 0; k < 3; ++k)
        for (int i = 0; i < 3; ++i) axes = axes && e.vectors[k][i] == (i == k ? 1 : 0);
    const symeig::Matrix3 readme = {{{2, 1, 0}, {1, 2, 0}, {0, 0, 5}}};
    symeig::EigenvalueSet rv;
    symeig::solve_eigenvalues(symeig::make_row_list(readme), rv);
    std::printf("eigenvalues of the README's example: %a %a %a\n", rv[0], rv[2], rv[4]);
    const bool solver_ok = ev[0] == 1 && ev[2] == 3 && ev[4] == 2 && rv[0] == 1 && rv[2] == 5 &&
                           rv[4] == 0x1.8000000000001p+1;
    const bool eigh_ok = e.values[0] == 1 && e.values[1] == 2 && e.values[2] == 3 && axes;
    return solver_ok && eigh_ok ? 0 : 1;
}
