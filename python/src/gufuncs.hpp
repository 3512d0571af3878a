// The Python package's gufuncs as NumPy objects: each has a float32 and a float64 loop, and the
// package's one dtype rule chooses between them, in place of NumPy's "first loop the inputs cast
// to safely" (which would take float32 for float16, int8, int16, uint8 and bool).
// Include after NumPy's headers, in the one file of a module that imports NumPy's C API.
#pragma once

#include <array>
#include <span>
#include <string>

namespace {

// Over every input with core dimensions: float32 if all of them are float32, float64 if they are
// float64, integers or bool (as numpy.linalg solves them), and a TypeError naming the type for
// anything else (float16, long double, complex, object). An input without core dimensions (powm's
// exponent) is any real number, rounded to that type. An explicit dtype= or signature= goes to
// NumPy's own resolution.
int resolve_types(PyUFuncObject* ufunc, NPY_CASTING casting, PyArrayObject** operands, PyObject* type_tup,
                  PyArray_Descr** out_dtypes) {
    if (type_tup != nullptr) return PyUFunc_DefaultTypeResolver(ufunc, casting, operands, type_tup, out_dtypes);
    int type = NPY_FLOAT;
    for (int i = 0; i < ufunc->nin; ++i) {
        PyArray_Descr* in = PyArray_DESCR(operands[i]);
        const bool real = PyTypeNum_ISBOOL(in->type_num) || PyTypeNum_ISINTEGER(in->type_num);
        if (ufunc->core_num_dims[i] == 0) {
            if (real || PyTypeNum_ISFLOAT(in->type_num)) continue;
            PyErr_Format(PyExc_TypeError, "the exponent p must be a real number, not of type %S",
                         reinterpret_cast<PyObject*>(in));
            return -1;
        }
        if (in->type_num == NPY_DOUBLE || real) {
            type = NPY_DOUBLE;
        } else if (in->type_num != NPY_FLOAT) {
            PyErr_Format(PyExc_TypeError,
                         "array type %S is unsupported in symeig (as in numpy.linalg): give float32, float64, integer "
                         "or bool input",
                         reinterpret_cast<PyObject*>(in));
            return -1;
        }
    }
    for (int i = 0; i < ufunc->nargs; ++i) out_dtypes[i] = PyArray_DescrFromType(type);
    if (PyUFunc_ValidateCasting(ufunc, casting, operands, out_dtypes) < 0) {
        for (int i = 0; i < ufunc->nargs; ++i) Py_CLEAR(out_dtypes[i]);
        return -1;
    }
    return 0;
}

// One gufunc: a float32 and a float64 loop, each of nin + nout operands of that type.
struct Gufunc {
    const char* name;
    const char* signature;
    std::string doc;
    int nin, nout;
    std::array<PyUFuncGenericFunction, 2> loops;
    std::array<char, 10> types;  // two loops of at most five operands
};

// The gufuncs made and added to module under their names, with resolve_types; the module, or
// nullptr with the Python error set (and the module released). NumPy keeps pointers to the loops
// and types: gufuncs must live as long as the program.
inline PyObject* add_gufuncs(PyObject* module, std::span<Gufunc> gufuncs) {
    static void* no_data[] = {nullptr, nullptr};
    for (Gufunc& g : gufuncs) {
        PyObject* ufunc = PyUFunc_FromFuncAndDataAndSignature(g.loops.data(), no_data, g.types.data(), 2, g.nin,
                                                              g.nout, PyUFunc_None, g.name, g.doc.c_str(), 0, g.signature);
        if (ufunc != nullptr) reinterpret_cast<PyUFuncObject*>(ufunc)->type_resolver = &resolve_types;
        if (ufunc == nullptr || PyModule_AddObject(module, g.name, ufunc) < 0) {
            Py_XDECREF(ufunc);
            Py_DECREF(module);
            return nullptr;
        }
    }
    return module;
}

}  // namespace
