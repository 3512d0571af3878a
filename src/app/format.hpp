// The report's number conversions: fixed-point ("%.14f", "%f") and scientific ("%e").
#pragma once

#include <string>

namespace symeig {

// Appends value with `places` digits after the decimal point (places >= 0), as "%.<places>f"
// would, but from 17 significant digits rounded half away from zero; places past the 17th
// significant digit are 0. A minus sign for every value with the sign bit set, -0.0 included.
// Non-finite values are written "nan", "inf" and "-inf".
void append_fixed(std::string& out, double value, int places);

// Appends value as d.dddddd, 'e', the exponent's sign and at least three exponent digits
// (1.5e-16 is "1.500000e-016"), from the same 17 digits with the same rounding and signs.
void append_scientific(std::string& out, double value);

}  // namespace symeig
