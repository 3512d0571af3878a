"""symeig on Dask arrays: lazy, chunk by chunk, on a two-process cluster on the loopback."""

import tempfile

import numpy as np
import pytest

import symeig
from conftest import same_bits, symmetric

da = pytest.importorskip("dask.array")
distributed = pytest.importorskip("distributed")


@pytest.fixture(scope="module")
def client():
    # Every server on the loopback (the dashboards too, which dashboard_address=None does not stop
    # in distributed 2022.12); the workers' dask-worker-space in a folder removed at the end.
    with tempfile.TemporaryDirectory() as spill, \
            distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=True, host="127.0.0.1",
                                     dashboard_address="127.0.0.1:0", worker_dashboard_address="127.0.0.1:0",
                                     local_directory=spill) as cluster, \
            distributed.Client(cluster) as client:
        yield client


def test_the_cluster_listens_on_the_loopback_only(client):
    psutil = pytest.importorskip("psutil")
    me = psutil.Process()
    listening = [(p.pid, c.laddr) for p in [me] + me.children(recursive=True) for c in p.connections("inet")
                 if c.status == psutil.CONN_LISTEN]
    assert len(listening) >= 4  # scheduler, its dashboard, and each worker's
    assert all(address.ip in ("127.0.0.1", "::1") for _, address in listening), listening


def test_lazy_with_the_right_dtypes_and_shapes(rng):
    with pytest.raises(TypeError, match="out="):
        symeig.eigvalsh(da.ones((4, 3, 3)), out=np.empty((4, 3)))
    a = symmetric(rng, (1000, 2))
    x = da.from_array(a, chunks=(300, 1, 2, 3))  # core dimensions split: rechunked
    cases = [
        (symeig.eigh(x), symeig.eigh(a)),
        (symeig.eigh(x.astype(np.float32), "U"), symeig.eigh(a.astype(np.float32), "U")),
        ((symeig.eigvalsh(x.astype(np.int32)),), (symeig.eigvalsh(a.astype(np.int32)),)),
        (symeig.eigh_packed(da.from_array(a[..., [0, 0, 0, 1, 1, 2], [0, 1, 2, 1, 2, 2]], chunks=(300, 1, 4))),
         symeig.eigh(a)),
        # Non-native byte order: native results, as in memory.
        (symeig.eigh(x.astype(">f8"), "u"), symeig.eigh(a, "U")),
        ((symeig.eigvalsh(x.astype(">f4")),), (symeig.eigvalsh(a.astype(np.float32)),)),
    ]
    for lazy, want in cases:
        for got, expected in zip(lazy, want):
            assert isinstance(got, da.Array)
            assert (got.shape, got.dtype) == (expected.shape, expected.dtype)
            same_bits(got.compute(scheduler="threads"), expected)


def test_cluster_gives_the_in_memory_bits(rng, client):
    a = symmetric(rng, (100000,))
    x = da.from_array(a, chunks=(12500, 3, 3))
    want_w, want_v = symeig.eigh(a)

    w, v = client.compute(symeig.eigh(x), sync=True)
    same_bits(w, want_w)
    same_bits(v, want_v)

    # The gufunc itself, through dask's own wrapper, with the outputs described: as its docstring
    # says, Dask's dtype probe (on 1x1 matrices) fails without them.
    with pytest.raises(ValueError, match="output_dtypes"):
        symeig.eigh_lo(x)
    w, v = da.apply_gufunc(symeig.eigh_lo, "(i,j)->(i),(i,j)", x, output_dtypes=(float, float))
    w, v = client.compute([w, v], sync=True)
    same_bits(w, want_w)
    same_bits(v, want_v)

    values = client.compute(symeig.eigvalsh(x.astype(np.float32), "U"), sync=True)
    same_bits(values, symeig.eigvalsh(a.astype(np.float32), "U"))
