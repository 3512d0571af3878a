// The NumPy generalized ufuncs of the symeig package: a thin layer over the batch calls of
// symeig::eigh, one float32 and one float64 loop each.
//
//   eigh_lo, eigh_up          (3,3)->(3),(3,3)   the lower or the upper triangle is read
//   eigvalsh_lo, eigvalsh_up  (3,3)->(3)
//   eigh_packed               (6)->(3),(3,3)     a00 a01 a02 a11 a12 a22
//   eigvalsh_packed           (6)->(3)
//
// Each loop takes a block of matrices at a time: it gathers them from NumPy's strided operand into
// a buffer on the stack (C-contiguous lower-triangle input is read in place), solves the block
// with one batch call, and scatters values and vectors to the strided outputs; vectors[k] of the
// library becomes column k of NumPy's v; a dense output of more than 1 MiB is written with stores
// that bypass the caches. Each matrix is solved as by the library's own call, to the bit. NumPy releases the GIL around the loop itself (no operand is an object array), so the
// loop never touches the interpreter.
#define PY_SSIZE_T_CLEAN
#include <Python.h>
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>
#include <numpy/ufuncobject.h>

#include <algorithm>
#include <array>
#include <cfenv>
#include <cstddef>
#include <cstring>
#include <span>
#include <string>
#include <type_traits>

#include "symeig/eigh.hpp"
#include "gufuncs.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// Matrices per batch call: the block's input and output (about 21 KiB in double) stay in L1.
constexpr npy_intp kBlock = 128;
// Output bytes above which one loop call streams its dense outputs past the caches.
constexpr npy_intp kStreamBytes = npy_intp{1} << 20;

enum class Read { lower, upper, packed };

template <class T>
using Matrix = std::conditional_t<std::is_same_v<T, double>, symeig::Matrix3, symeig::Matrix3f>;
template <class T>
using System = std::conditional_t<std::is_same_v<T, double>, symeig::Eigensystem, symeig::Eigensystemf>;

template <class T>
T at(const char* p, npy_intp offset) {
    return *reinterpret_cast<const T*>(p + offset);
}

template <class T>
void put(char* p, npy_intp offset, T x) {
    *reinterpret_cast<T*>(p + offset) = x;
}

// A store that bypasses the caches where the processor has one (x86-64's movnti): a large dense
// output is not read back soon, and a plain store first reads each line it writes, a third more
// memory traffic, which is what limits a call split over many threads.
template <class T>
void put_stream(char* p, npy_intp offset, T x) {
#if defined(__x86_64__)
    if constexpr (sizeof(T) == 8) {
        long long bits;
        std::memcpy(&bits, &x, sizeof bits);
        _mm_stream_si64(reinterpret_cast<long long*>(p + offset), bits);
    } else {
        int bits;
        std::memcpy(&bits, &x, sizeof bits);
        _mm_stream_si32(reinterpret_cast<int*>(p + offset), bits);
    }
#else
    put(p, offset, x);
#endif
}

// The read triangle into the lower one of m, mirrored into the upper one so that the buffer holds
// a symmetric matrix. 'U' is the lower triangle of the transpose: rows and columns swap strides.
// Packed input (the upper triangle row by row) holds the same six numbers.
template <Read R, class T>
[[gnu::always_inline]] inline void gather(const char* p, const npy_intp* core, Matrix<T>& m) {
    T a10, a20, a21, a00, a11, a22;
    if constexpr (R == Read::packed) {
        const npy_intp s = core[0];
        a00 = at<T>(p, 0), a10 = at<T>(p, s), a20 = at<T>(p, 2 * s);
        a11 = at<T>(p, 3 * s), a21 = at<T>(p, 4 * s), a22 = at<T>(p, 5 * s);
    } else {
        const npy_intp si = R == Read::lower ? core[0] : core[1];
        const npy_intp sj = R == Read::lower ? core[1] : core[0];
        a00 = at<T>(p, 0), a11 = at<T>(p, si + sj), a22 = at<T>(p, 2 * (si + sj));
        a10 = at<T>(p, si), a20 = at<T>(p, 2 * si), a21 = at<T>(p, (2 * si) + sj);
    }
    m = {{{a00, a10, a20}, {a10, a11, a21}, {a20, a21, a22}}};
}

// Strides of the outputs: values (outer, k), vectors (outer, row, column).
struct OutSteps {
    npy_intp w, wk, v, vi, vk;
};

// Values to w[k]; vectors[k][i] of the library to row i of column k of NumPy's v.
template <class T, bool kStream = false, class Out>
[[gnu::always_inline]] inline void scatter(const Out* out, npy_intp count, char* w, char* v, const OutSteps& s) {
    constexpr auto store = kStream ? &put_stream<T> : &put<T>;
    for (npy_intp b = 0; b < count; ++b) {
        const T* values;
        if constexpr (std::is_same_v<Out, System<T>>) {
            values = out[b].values.data();
            char* vb = v + (b * s.v);
            for (int k = 0; k < 3; ++k) {
                for (int i = 0; i < 3; ++i) store(vb, (i * s.vi) + (k * s.vk), out[b].vectors[k][i]);
            }
        } else {
            values = out[b].data();
        }
        char* wb = w + (b * s.w);
        for (int k = 0; k < 3; ++k) store(wb, k * s.wk, values[k]);
    }
}

// The inner loop. args: input, values[, vectors]; steps: their outer strides, then the core
// strides of each operand in order (input: two, or one when packed; values: one; vectors: two).
// C-contiguous lower-triangle input goes to the solver in place; other C-contiguous input is
// gathered, and C-contiguous output written, with strides known at compile time; any other
// layout goes through the same copies with NumPy's strides.
// The solver's floating-point flags are its own business (it runs padded lanes and signals on
// NaN compares): the caller's flags are restored so that NumPy reports none of them.
template <class T, Read R, bool kVectors>
void loop(char** args, const npy_intp* dimensions, const npy_intp* steps, void*) {
    std::fexcept_t flags;
    std::fegetexceptflag(&flags, FE_ALL_EXCEPT);

    constexpr npy_intp t = sizeof(T);
    constexpr int kOut = kVectors ? 2 : 1;
    const npy_intp n = dimensions[0];
    const npy_intp* core = steps + 1 + kOut;
    const npy_intp* values_core = core + (R == Read::packed ? 1 : 2);
    const OutSteps out_steps = {steps[1], values_core[0], kVectors ? steps[2] : 0, kVectors ? values_core[1] : 0,
                                kVectors ? values_core[2] : 0};
    constexpr OutSteps dense = {3 * t, t, 9 * t, 3 * t, t};
    // Dense input: C-contiguous matrices, or packed rows of six.
    static constexpr npy_intp dense_step = (R == Read::packed ? 6 : 9) * t;
    static constexpr npy_intp dense_core[2] = {R == Read::packed ? t : 3 * t, t};
    const bool dense_in = steps[0] == dense_step && core[0] == dense_core[0] &&
                          (R == Read::packed || core[1] == dense_core[1]);
    const bool dense_out = out_steps.w == dense.w && out_steps.wk == dense.wk &&
                           (!kVectors || (out_steps.v == dense.v && out_steps.vi == dense.vi && out_steps.vk == dense.vk));

    // Outputs larger than a core's share of the last-level cache bypass the caches.
    const bool stream = n * (kVectors ? 12 : 3) * t > kStreamBytes;

    using Out = std::conditional_t<kVectors, System<T>, std::array<T, 3>>;
    std::array<Matrix<T>, kBlock> in;
    std::array<Out, kBlock> out;
    for (npy_intp start = 0; start < n; start += kBlock) {
        const npy_intp count = std::min(kBlock, n - start);
        const Matrix<T>* a = in.data();
        const char* first = args[0] + (start * steps[0]);
        if (R == Read::lower && dense_in) {
            a = reinterpret_cast<const Matrix<T>*>(first);
        } else if (dense_in) {
            for (npy_intp b = 0; b < count; ++b) gather<R, T>(first + (b * dense_step), dense_core, in[b]);
        } else {
            for (npy_intp b = 0; b < count; ++b) gather<R, T>(first + (b * steps[0]), core, in[b]);
        }

        const auto size = static_cast<std::size_t>(count);
        if constexpr (kVectors) {
            symeig::eigh(std::span<const Matrix<T>>(a, size), std::span<Out>(out.data(), size));
        } else {
            symeig::eigvalsh(std::span<const Matrix<T>>(a, size), std::span<Out>(out.data(), size));
        }

        char* w = args[1] + (start * steps[1]);
        char* v = kVectors ? args[2] + (start * steps[2]) : nullptr;
        if (dense_out && stream) {
            scatter<T, true>(out.data(), count, w, v, dense);
        } else if (dense_out) {
            scatter<T>(out.data(), count, w, v, dense);
        } else {
            scatter<T>(out.data(), count, w, v, out_steps);
        }
    }
#if defined(__x86_64__)
    if (stream) _mm_sfence();  // the streamed stores complete before NumPy reads the outputs
#endif
    std::fesetexceptflag(&flags, FE_ALL_EXCEPT);
}

// What every gufunc's docstring ends with: the dtype rule, and what to call on Dask arrays (Dask's
// own call of a gufunc first probes it on 1x1 matrices to learn the output types, which a fixed
// (3,3) or (6) signature refuses, so it needs them given).
constexpr const char* kNotes =
    "\n\nfloat32 input is solved in float32, float64, integer and bool input in float64; float16, long double, "
    "complex and object input is refused (TypeError). On a Dask array, call symeig.eigh, eigvalsh, eigh_packed or "
    "eigvalsh_packed (lazy); dask.array.apply_gufunc and xarray.apply_ufunc(dask='parallelized') need "
    "output_dtypes= (float64 for integer input), and a direct call of the gufunc on a Dask array raises Dask's "
    "ValueError for the same reason.";

template <Read R, bool kVectors>
Gufunc make(const char* name, const char* signature, const char* summary) {
    std::string doc = std::string(summary) + kNotes;
    if constexpr (kVectors) {
        return {name, signature, doc, 1, 2, {&loop<float, R, true>, &loop<double, R, true>},
                {NPY_FLOAT, NPY_FLOAT, NPY_FLOAT, NPY_DOUBLE, NPY_DOUBLE, NPY_DOUBLE}};
    } else {
        return {name, signature, doc, 1, 1, {&loop<float, R, false>, &loop<double, R, false>},
                {NPY_FLOAT, NPY_FLOAT, NPY_DOUBLE, NPY_DOUBLE}};
    }
}

// NumPy keeps pointers to the loops and types: they live as long as the program.
Gufunc gufuncs[] = {
    make<Read::lower, true>("eigh_lo", "(3,3)->(3),(3,3)",
                            "Eigenvalues (ascending) and unit eigenvectors (columns) of symmetric 3x3 "
                            "matrices, reading the lower triangle."),
    make<Read::upper, true>("eigh_up", "(3,3)->(3),(3,3)",
                            "Eigenvalues (ascending) and unit eigenvectors (columns) of symmetric 3x3 "
                            "matrices, reading the upper triangle."),
    make<Read::lower, false>("eigvalsh_lo", "(3,3)->(3)",
                             "Eigenvalues (ascending) of symmetric 3x3 matrices, reading the lower "
                             "triangle."),
    make<Read::upper, false>("eigvalsh_up", "(3,3)->(3)",
                             "Eigenvalues (ascending) of symmetric 3x3 matrices, reading the upper "
                             "triangle."),
    make<Read::packed, true>("eigh_packed", "(6)->(3),(3,3)",
                             "Eigenvalues (ascending) and unit eigenvectors (columns) of symmetric 3x3 "
                             "matrices given as a00, a01, a02, a11, a12, a22."),
    make<Read::packed, false>("eigvalsh_packed", "(6)->(3)",
                              "Eigenvalues (ascending) of symmetric 3x3 matrices given as a00, a01, a02, "
                              "a11, a12, a22."),
};

PyObject* simd_target(PyObject*, PyObject*) { return PyUnicode_FromString(symeig::eigh_target()); }

PyMethodDef methods[] = {
    {"simd_target", simd_target, METH_NOARGS, "The SIMD target the solver runs on this machine."},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_symeig", "Generalized ufuncs over symeig::eigh.", -1, methods,
    nullptr, nullptr, nullptr, nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit__symeig() {
    import_array1(nullptr);
    import_umath1(nullptr);
    PyObject* module = PyModule_Create(&module_def);
    if (module == nullptr) return nullptr;
    return add_gufuncs(module, gufuncs);
}
