// The C++ library's matrix functions for the Python tests: reads raw matrices (nine numbers each,
// row by row) from standard input, then as many directions for a derivative, and writes the batch
// results as raw structs, so that the tests compare the gufuncs with the library to the bit.
//
// Usage: spectral_raw {sqrtm|logm|expm|powm}[_frechet] {f32|f64} [p] < matrices > results
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "symeig/spectral.hpp"

namespace {

template <class T>
std::vector<T> read_all() {
    std::vector<T> items;
    T item;
    while (std::fread(&item, sizeof item, 1, stdin) == 1) items.push_back(item);
    return items;
}

template <class Out>
int write_all(const std::vector<Out>& out) {
    return std::fwrite(out.data(), sizeof(Out), out.size(), stdout) == out.size() ? 0 : 1;
}

template <class Matrix, class Frechet, class T>
int run(std::string_view name, T p) {
    std::vector<Matrix> a = read_all<Matrix>();
    if (name.ends_with("_frechet")) {
        const std::size_t n = a.size() / 2;
        const std::vector<Matrix> e(a.begin() + static_cast<std::ptrdiff_t>(n), a.end());
        a.resize(n);
        std::vector<Frechet> out(n);
        if (name == "sqrtm_frechet") symeig::sqrtm_frechet(a, e, out);
        else if (name == "logm_frechet") symeig::logm_frechet(a, e, out);
        else if (name == "expm_frechet") symeig::expm_frechet(a, e, out);
        else if (name == "powm_frechet") symeig::powm_frechet(a, p, e, out);
        else return 2;
        return write_all(out);
    }
    std::vector<Matrix> out(a.size());
    if (name == "sqrtm") symeig::sqrtm(a, out);
    else if (name == "logm") symeig::logm(a, out);
    else if (name == "expm") symeig::expm(a, out);
    else if (name == "powm") symeig::powm(a, p, out);
    else return 2;
    return write_all(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) return 2;
    const std::string_view name = argv[1], type = argv[2];
    const double p = argc == 4 ? std::strtod(argv[3], nullptr) : 0;
    if (type == "f64") return run<symeig::Matrix3, symeig::Frechet>(name, p);
    if (type == "f32") return run<symeig::Matrix3f, symeig::Frechetf>(name, static_cast<float>(p));
    return 2;
}
