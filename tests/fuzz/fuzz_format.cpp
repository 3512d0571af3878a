// Arbitrary doubles for the number conversions, against exact decimal arithmetic.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "format.hpp"
#include "support/exact_decimal.hpp"

namespace {

void expect(const std::string& got, const std::string& want, double v, const char* what) {
    if (got != want) {
        // %a writes a finite double exactly, in hexadecimal, so the failing value can be rebuilt
        // from the message.
        std::fprintf(stderr, "%s of %a: got \"%s\", want \"%s\"\n", what, v, got.c_str(), want.c_str());
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    double v = 0.0;
    // Fewer than eight bytes overwrite only the first bytes of 0.0, and the rest stay zero.
    std::memcpy(&v, data, size < sizeof v ? size : sizeof v);
    // The ninth byte, if there is one, picks 0 to 19 places: 47 gives 7. Shorter inputs use 14.
    const int places = size > sizeof v ? data[sizeof v] % 20 : 14;
    std::string fixed, scientific;
    symeig::append_fixed(fixed, v, places);
    symeig::append_scientific(scientific, v);
    expect(fixed, symeig::testing::reference_fixed(v, places), v, "fixed");
    expect(scientific, symeig::testing::reference_scientific(v), v, "scientific");
    return 0;
}
