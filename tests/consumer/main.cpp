// Solves diag(1, 2, 3) through the installed package; exits 0 when it gets 1, 3 and 2.
#include <cstdio>

#include <symeig/solver.hpp>

int main() {
    const symeig::Matrix3 a = {{{1, 0, 0}, {0, 2, 0}, {0, 0, 3}}};
    symeig::EigenvalueSet ev;
    symeig::solve_eigenvalues(symeig::make_row_list(a), ev);
    std::printf("eigenvalues of diag(1, 2, 3): %g %g %g\n", ev[0], ev[2], ev[4]);
    return ev[0] == 1 && ev[2] == 3 && ev[4] == 2 ? 0 : 1;
}
