// The C++ library's answer for the Python tests: reads raw matrices (nine numbers each, row by row)
// from standard input and writes the batch results of symeig::eigh or symeig::eigvalsh as raw
// structs, so that the tests compare the gufuncs with the library to the bit.
//
// Usage: eigh_raw {eigh|eigvalsh} {f32|f64} < matrices > results
#include <cstdio>
#include <string_view>
#include <vector>

#include "symeig/eigh.hpp"

namespace {

template <class T>
std::vector<T> read_all() {
    std::vector<T> items;
    T item;
    while (std::fread(&item, sizeof item, 1, stdin) == 1) items.push_back(item);
    return items;
}

template <class Out, class Matrix>
int solve() {
    const std::vector<Matrix> a = read_all<Matrix>();
    std::vector<Out> out(a.size());
    if constexpr (requires(Out o) { o.vectors; }) {
        symeig::eigh(a, out);
    } else {
        symeig::eigvalsh(a, out);
    }
    return std::fwrite(out.data(), sizeof(Out), out.size(), stdout) == out.size() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const std::string_view what = argv[1], type = argv[2];
    if (what == "eigh" && type == "f64") return solve<symeig::Eigensystem, symeig::Matrix3>();
    if (what == "eigh" && type == "f32") return solve<symeig::Eigensystemf, symeig::Matrix3f>();
    if (what == "eigvalsh" && type == "f64") return solve<std::array<double, 3>, symeig::Matrix3>();
    if (what == "eigvalsh" && type == "f32") return solve<std::array<float, 3>, symeig::Matrix3f>();
    return 2;
}
