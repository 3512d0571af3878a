"""The gufuncs under xarray.apply_ufunc, in memory and on Dask chunks."""

import numpy as np
import pytest

import symeig
from conftest import same_bits, symmetric

xr = pytest.importorskip("xarray")


@pytest.mark.parametrize("chunked", [False, True])
def test_apply_ufunc_over_named_dimensions(rng, chunked):
    a = symmetric(rng, (4, 50))
    tensors = xr.DataArray(a, dims=("t", "x", "i", "j"), coords={"x": np.arange(50)})
    kwargs = {}
    if chunked:
        pytest.importorskip("dask.array")
        tensors = tensors.chunk({"x": 20})
        kwargs = dict(dask="parallelized", output_dtypes=[a.dtype, a.dtype],
                      dask_gufunc_kwargs={"output_sizes": {"k": 3}})
    w, v = xr.apply_ufunc(symeig.eigh_lo, tensors, input_core_dims=[["i", "j"]],
                          output_core_dims=[["k"], ["i", "k"]], **kwargs)
    assert w.dims == ("t", "x", "k") and v.dims == ("t", "x", "i", "k")
    assert (w.x == tensors.x).all()
    want_w, want_v = symeig.eigh(a)
    same_bits(w.values, want_w)
    same_bits(v.values, want_v)

    values = xr.apply_ufunc(symeig.eigvalsh_up, tensors, input_core_dims=[["i", "j"]],
                            output_core_dims=[["k"]], **{**kwargs, "output_dtypes": [a.dtype]} if chunked else {})
    same_bits(values.values, symeig.eigvalsh(a, "U"))
