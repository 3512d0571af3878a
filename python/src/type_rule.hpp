// The Python package's one dtype rule for its gufuncs, in place of NumPy's "first loop the
// inputs cast to safely" (which would take float32 for float16, int8, int16, uint8 and bool).
// Include after NumPy's headers; set it as a gufunc's type_resolver.
#pragma once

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

}  // namespace
