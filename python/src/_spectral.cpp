// The NumPy generalized ufuncs of the symeig package's matrix functions: a thin layer over the
// batch calls of <symeig/spectral.hpp>, one float32 and one float64 loop each.
//
//   sqrtm_lo, logm_lo, expm_lo                         (3,3)->(3,3)
//   powm_lo                                            (3,3),()->(3,3)
//   sqrtm_frechet_lo, logm_frechet_lo, expm_frechet_lo (3,3),(3,3)->(3,3),(3,3)
//   powm_frechet_lo                                    (3,3),(),(3,3)->(3,3),(3,3)
//
// and the same with _up, which read the upper triangle of a (and of e) instead of the lower one.
// The frechet forms give f(a) and the derivative D f(a)[e]. Each loop takes a block of matrices at
// a time: it gathers a (and e) from NumPy's strided operands into buffers on the stack
// (C-contiguous lower-triangle input is read in place), runs one batch call per block (per run of
// equal p within a block for powm), and writes the results to the strided outputs (in place when
// an output is C-contiguous and the call has one output). Each matrix is computed as by the
// library's own call, to the bit. NumPy releases the GIL around the loop.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfenv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <utility>

#include "symeig/spectral.hpp"
#include "gufuncs.hpp"

namespace {

// Matrices per batch call: a, e and both results of a block (about 37 KiB in double) stay in L1
// and L2's nearest lines.
constexpr npy_intp kBlock = 128;

enum class Fn { sqrt, log, exp, pow };

template <class T>
using Matrix = std::conditional_t<std::is_same_v<T, double>, symeig::Matrix3, symeig::Matrix3f>;
template <class T>
using Frechet = std::conditional_t<std::is_same_v<T, double>, symeig::Frechet, symeig::Frechetf>;

// f over a batch; p is read by powm only.
template <Fn F, class T>
void apply(std::span<const Matrix<T>> a, T p, std::span<Matrix<T>> out) {
    if constexpr (F == Fn::sqrt) {
        symeig::sqrtm(a, out);
    } else if constexpr (F == Fn::log) {
        symeig::logm(a, out);
    } else if constexpr (F == Fn::exp) {
        symeig::expm(a, out);
    } else {
        symeig::powm(a, p, out);
    }
}

template <Fn F, class T>
void apply(std::span<const Matrix<T>> a, T p, std::span<const Matrix<T>> e, std::span<Frechet<T>> out) {
    if constexpr (F == Fn::sqrt) {
        symeig::sqrtm_frechet(a, e, out);
    } else if constexpr (F == Fn::log) {
        symeig::logm_frechet(a, e, out);
    } else if constexpr (F == Fn::exp) {
        symeig::expm_frechet(a, e, out);
    } else {
        symeig::powm_frechet(a, p, e, out);
    }
}

// A strided operand of 3x3 matrices: its base, the step between matrices and between rows and
// columns. 'U' reads the lower triangle of the transpose: the row and column strides swap.
struct Operand {
    char* base;
    npy_intp step, row, column;

    char* at(npy_intp b) const { return base + (b * step); }
    template <class T>
    bool dense() const {
        return step == 9 * static_cast<npy_intp>(sizeof(T)) && row == 3 * static_cast<npy_intp>(sizeof(T)) &&
               column == static_cast<npy_intp>(sizeof(T));
    }
};

template <class T>
T load(const char* p, npy_intp offset) {
    return *reinterpret_cast<const T*>(p + offset);
}

// The lower triangle as read, mirrored: the library reads the lower one only, and a symmetric
// buffer makes no other assumption.
template <class T>
void gather(const char* p, npy_intp row, npy_intp column, Matrix<T>& m) {
    const T a00 = load<T>(p, 0), a11 = load<T>(p, row + column), a22 = load<T>(p, 2 * (row + column));
    const T a10 = load<T>(p, row), a20 = load<T>(p, 2 * row), a21 = load<T>(p, (2 * row) + column);
    m = {{{a00, a10, a20}, {a10, a11, a21}, {a20, a21, a22}}};
}

template <class T>
void scatter(const Matrix<T>& m, char* p, npy_intp row, npy_intp column) {
    for (npy_intp i = 0; i < 3; ++i) {
        for (npy_intp j = 0; j < 3; ++j) *reinterpret_cast<T*>(p + (i * row) + (j * column)) = m[i][j];
    }
}

// The block's matrices [start, start + count) of an input: in place when it is C-contiguous and
// the lower triangle is read, else copied into buffer.
template <class T, bool kUpper>
const Matrix<T>* read(const Operand& x, npy_intp start, npy_intp count, Matrix<T>* buffer) {
    if (!kUpper && x.dense<T>()) return reinterpret_cast<const Matrix<T>*>(x.at(start));
    const npy_intp row = kUpper ? x.column : x.row, column = kUpper ? x.row : x.column;
    for (npy_intp b = 0; b < count; ++b) gather<T>(x.at(start + b), row, column, buffer[b]);
    return buffer;
}

template <class T>
void write(const Matrix<T>& m, const Operand& y, npy_intp b) {
    scatter<T>(m, y.at(b), y.row, y.column);
}

// The block's byte ranges of two operands overlap: NumPy may hand over an output that is the
// input itself (out=a), and the library's batch calls take no aliased spans.
template <class T>
bool overlap(const Operand& x, const Operand& y, npy_intp start, npy_intp count) {
    const auto range = [&](const Operand& o) {
        const char* first = std::min(o.at(start), o.at(start + count - 1));
        const char* last = std::max(o.at(start), o.at(start + count - 1));
        const npy_intp low = 2 * (std::min<npy_intp>(o.row, 0) + std::min<npy_intp>(o.column, 0));
        const npy_intp high = 2 * (std::max<npy_intp>(o.row, 0) + std::max<npy_intp>(o.column, 0));
        return std::pair{first + low, last + high + static_cast<npy_intp>(sizeof(T))};
    };
    const auto [x0, x1] = range(x);
    const auto [y0, y1] = range(y);
    return x0 < y1 && y0 < x1;
}

// The inner loop. args: a, [p,] [e,] then f(a) [and D f(a)[e]]; steps: their outer steps, then
// the core strides of every operand in order (two per matrix, none for p).
// The library's floating-point flags are its own business (padded lanes, NaN compares, exp's
// overflow where the contract asks for inf): the caller's flags are restored so that NumPy
// reports none of them.
template <class T, Fn F, bool kUpper, bool kFrechet>
void loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void*) {
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);

    constexpr bool kPower = F == Fn::pow;
    constexpr int kIn = 1 + (kPower ? 1 : 0) + (kFrechet ? 1 : 0);
    constexpr int kOut = kFrechet ? 2 : 1;
    const npy_intp n = dimensions[0];
    const npy_intp* core = steps + kIn + kOut;
    int arg = 0;
    int core_arg = 0;
    const auto next_matrix = [&] {
        const Operand o = {args[arg], steps[arg], core[core_arg], core[core_arg + 1]};
        ++arg;
        core_arg += 2;
        return o;
    };
    const Operand a = next_matrix();
    const char* p = nullptr;
    npy_intp p_step = 0;
    if constexpr (kPower) {
        p = args[arg];
        p_step = steps[arg];
        ++arg;
    }
    Operand e = {};
    if constexpr (kFrechet) e = next_matrix();
    const Operand value = next_matrix();
    Operand derivative = {};
    if constexpr (kFrechet) derivative = next_matrix();

    std::array<Matrix<T>, kBlock> a_buffer;
    std::array<Matrix<T>, kFrechet ? kBlock : 1> e_buffer;
    using Out = std::conditional_t<kFrechet, Frechet<T>, Matrix<T>>;
    std::array<Out, kBlock> out;
    for (npy_intp start = 0; start < n; start += kBlock) {
        const npy_intp count = std::min(kBlock, n - start);
        const Matrix<T>* am = read<T, kUpper>(a, start, count, a_buffer.data());
        const Matrix<T>* em = nullptr;
        if constexpr (kFrechet) em = read<T, kUpper>(e, start, count, e_buffer.data());

        // f(a) straight into a C-contiguous output that aliases no input.
        Out* result = out.data();
        bool in_place = false;
        if constexpr (!kFrechet) {
            in_place = value.dense<T>() && !overlap<T>(a, value, start, count);
            if (in_place) result = reinterpret_cast<Out*>(value.at(start));
        }

        // One batch call per run of p equal to the bit (one run a block when p is a scalar).
        for (npy_intp first = 0; first < count;) {
            T power = 0;
            npy_intp last = count;
            if constexpr (kPower) {
                using Bits = std::conditional_t<sizeof(T) == 8, std::uint64_t, std::uint32_t>;
                power = load<T>(p, (start + first) * p_step);
                last = first + 1;
                while (last < count && std::bit_cast<Bits>(load<T>(p, (start + last) * p_step)) ==
                                           std::bit_cast<Bits>(power)) {
                    ++last;
                }
            }
            const auto size = static_cast<std::size_t>(last - first);
            const std::span<const Matrix<T>> in(am + first, size);
            if constexpr (kFrechet) {
                apply<F, T>(in, power, std::span<const Matrix<T>>(em + first, size),
                            std::span<Out>(result + first, size));
            } else {
                apply<F, T>(in, power, std::span<Out>(result + first, size));
            }
            first = last;
        }

        if (in_place) continue;
        for (npy_intp b = 0; b < count; ++b) {
            if constexpr (kFrechet) {
                write<T>(out[b].value, value, start + b);
                write<T>(out[b].derivative, derivative, start + b);
            } else {
                write<T>(out[b], value, start + b);
            }
        }
    }
    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
}

// What every gufunc's docstring ends with: the dtype rule, and what to call on Dask arrays (Dask's
// own call of a gufunc first probes it on 1x1 matrices to learn the output types, which the fixed
// (3,3) signatures refuse, so it needs them given).
constexpr const char* kNotes =
    "\n\nComputed in float32 when every matrix operand is float32, in float64 when they are float64, integer or "
    "bool; float16, long double, complex and object input is refused (TypeError); p is rounded to that type. On "
    "a Dask array, call symeig.sqrtm, logm, expm, powm or their _frechet forms (lazy); dask.array.apply_gufunc "
    "and xarray.apply_ufunc(dask='parallelized') need output_dtypes= (float64 for integer input), and a direct "
    "call of the gufunc on a Dask array raises Dask's ValueError for the same reason.";

template <Fn F, bool kUpper, bool kFrechet>
Gufunc make(const char* name, const char* summary) {
    constexpr bool kPower = F == Fn::pow;
    const char* signature = kFrechet ? (kPower ? "(3,3),(),(3,3)->(3,3),(3,3)" : "(3,3),(3,3)->(3,3),(3,3)")
                                     : (kPower ? "(3,3),()->(3,3)" : "(3,3)->(3,3)");
    const int nin = 1 + (kPower ? 1 : 0) + (kFrechet ? 1 : 0);
    const int nout = kFrechet ? 2 : 1;
    Gufunc g = {name,
                signature,
                std::string(summary) + kNotes,
                nin,
                nout,
                {&loop<float, F, kUpper, kFrechet>, &loop<double, F, kUpper, kFrechet>},
                {}};
    for (int k = 0; k < nin + nout; ++k) {
        g.types[k] = NPY_FLOAT;
        g.types[nin + nout + k] = NPY_DOUBLE;
    }
    return g;
}

// NumPy keeps pointers to the loops and types: they live as long as the program.
Gufunc gufuncs[] = {
    make<Fn::sqrt, false, false>("sqrtm_lo", "Square roots of symmetric positive semi-definite 3x3 matrices, "
                                             "reading the lower triangle."),
    make<Fn::sqrt, true, false>("sqrtm_up", "Square roots of symmetric positive semi-definite 3x3 matrices, "
                                            "reading the upper triangle."),
    make<Fn::log, false, false>("logm_lo", "Logarithms of symmetric positive definite 3x3 matrices, reading "
                                           "the lower triangle."),
    make<Fn::log, true, false>("logm_up", "Logarithms of symmetric positive definite 3x3 matrices, reading "
                                          "the upper triangle."),
    make<Fn::exp, false, false>("expm_lo", "Exponentials of symmetric 3x3 matrices, reading the lower triangle."),
    make<Fn::exp, true, false>("expm_up", "Exponentials of symmetric 3x3 matrices, reading the upper triangle."),
    make<Fn::pow, false, false>("powm_lo", "Real powers a**p of symmetric positive definite 3x3 matrices, "
                                           "reading the lower triangle."),
    make<Fn::pow, true, false>("powm_up", "Real powers a**p of symmetric positive definite 3x3 matrices, "
                                          "reading the upper triangle."),
    make<Fn::sqrt, false, true>("sqrtm_frechet_lo", "sqrtm(a) and its derivative at a in direction e, "
                                                    "reading the lower triangles."),
    make<Fn::sqrt, true, true>("sqrtm_frechet_up", "sqrtm(a) and its derivative at a in direction e, "
                                                   "reading the upper triangles."),
    make<Fn::log, false, true>("logm_frechet_lo", "logm(a) and its derivative at a in direction e, "
                                                  "reading the lower triangles."),
    make<Fn::log, true, true>("logm_frechet_up", "logm(a) and its derivative at a in direction e, "
                                                 "reading the upper triangles."),
    make<Fn::exp, false, true>("expm_frechet_lo", "expm(a) and its derivative at a in direction e, "
                                                  "reading the lower triangles."),
    make<Fn::exp, true, true>("expm_frechet_up", "expm(a) and its derivative at a in direction e, "
                                                 "reading the upper triangles."),
    make<Fn::pow, false, true>("powm_frechet_lo", "powm(a, p) and its derivative at a in direction e, "
                                                  "reading the lower triangles."),
    make<Fn::pow, true, true>("powm_frechet_up", "powm(a, p) and its derivative at a in direction e, "
                                                 "reading the upper triangles."),
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_spectral", "Generalized ufuncs over the matrix functions of symeig.", -1, nullptr,
    nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__spectral() {
    import_array1(nullptr);
    import_umath1(nullptr);
    PyObject* module = PyModule_Create(&module_def);
    if (module == nullptr) return nullptr;
    return add_gufuncs(module, gufuncs);
}
