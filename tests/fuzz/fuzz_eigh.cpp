// Any bytes as lower triangles for symeig::eigh: six doubles a matrix (or, when the first byte is
// odd, six floats), up to 17 matrices a run, so that batches of every remainder are met.
// Every matrix is solved alone and in the batch, which must agree to the bit. A non-finite entry
// gives NaN everywhere; a finite matrix whose exact eigenvalues (the quad-precision reference's,
// of a wider exponent range) are all finite meets the accuracy contract against that reference.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <vector>

#include "eigh/measure.hpp"
#include "support/same_bits.hpp"
#include "symeig/eigh.hpp"

namespace {

template <class T>
void fail(const char* what, const std::array<std::array<T, 3>, 3>& a) {
    std::fprintf(stderr, "%s for the lower triangle\n", what);
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j <= i; ++j) std::fprintf(stderr, " %a", static_cast<double>(a[i][j]));
        std::fprintf(stderr, "\n");
    }
    std::abort();
}

template <class T, class System>
void check(const uint8_t* data, size_t size) {
    using Matrix = std::array<std::array<T, 3>, 3>;
    std::vector<Matrix> batch;
    for (; size >= 6 * sizeof(T) && batch.size() < 17; data += 6 * sizeof(T), size -= 6 * sizeof(T)) {
        T e[6];
        std::memcpy(e, data, sizeof e);
        // The upper triangle holds what the lower does not, to show it is never read.
        batch.push_back({{{e[0], e[5], -e[4]}, {e[1], e[2], e[0]}, {e[3], e[4], e[5]}}});
    }
    std::vector<System> out(batch.size());
    symeig::eigh(std::span<const Matrix>(batch), std::span(out));
    for (size_t i = 0; i < batch.size(); ++i) {
        const Matrix& a = batch[i];
        const System one = symeig::eigh(a);
        if (!symeig::testing::same_bits(one, out[i])) fail("batch and scalar differ", a);
        bool finite = true;
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c <= r; ++c) finite = finite && std::isfinite(a[r][c]);
        }
        if (!finite) {
            for (int k = 0; k < 3; ++k) {
                bool nan = std::isnan(one.values[k]);
                for (T x : one.vectors[k]) nan = nan && std::isnan(x);
                if (!nan) fail("a non-finite entry without NaN", a);
            }
            continue;
        }
        const symeig::testing::QuadEigensystem exact = symeig::testing::quad_eigh(a);
        if (symeig::testing::quad_norm(exact) > static_cast<symeig::testing::Quad>(std::numeric_limits<T>::max())) continue;
        const symeig::testing::Errors e = symeig::testing::measure<T>(a, one, exact);
        if (!(e.worst() <= 1)) {
            std::fprintf(stderr, "errors over their bounds: value %g residual %g orthogonality %g unit %g angle %g handedness %g\n",
                         e.value, e.residual, e.orthogonality, e.unit, e.angle, e.handedness);
            fail("the accuracy contract broken", a);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        check<float, symeig::Eigensystemf>(data + 1, size - 1);
    } else {
        check<double, symeig::Eigensystem>(data + 1, size - 1);
    }
    return 0;
}
