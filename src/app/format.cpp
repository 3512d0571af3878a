// Decimal conversion with half-up rounding of the 17-significant-digit string.
//
// The shortest exact digits are a solved problem (std::to_chars); what the report needs on top of
// them is rounding the 17-digit string half up rather than rounding the binary value half to even,
// so 2^-15 = 0.000030517578125 prints as 0.00003051757813.
#include "format.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace symeig {
namespace {

constexpr int significant = 17;

// digits[1..17] are the significant digits of the magnitude, digits[1] standing at 10^exponent;
// digits[0] is a spare '0' one place higher, where a rounding carry out of the top digit lands.
struct Decimal {
    char digits[significant + 1];
    int exponent;
};

// The 17 significant digits of a finite magnitude (std::to_chars, scientific, precision 16:
// "d.dddddddddddddddde+XX"). Zero gives seventeen zeros at exponent 0.
Decimal decimal_digits(double magnitude) {
    char text[32];
    const auto result =
        std::to_chars(text, text + sizeof text, magnitude, std::chars_format::scientific, 16);
    Decimal d{};
    d.digits[0] = '0';
    d.digits[1] = text[0];
    for (int i = 1; i < significant; ++i) {
        d.digits[i + 1] = text[i + 1];  // skip the decimal point
    }
    // Then 'e', the exponent's sign and at least two digits.
    const char* sign = text + significant + 2;
    int exponent = 0;
    for (const char* p = sign + 1; p < result.ptr; ++p) {
        exponent = exponent * 10 + (*p - '0');
    }
    d.exponent = *sign == '-' ? -exponent : exponent;
    return d;
}

// Adds one to digits[0..last], carrying leftwards; digits[0] starts as '0', so it absorbs the carry.
void increment_digits(char* digits, int last) {
    for (int i = last; i >= 0; --i) {
        if (digits[i] != '9') {
            ++digits[i];
            return;
        }
        digits[i] = '0';
    }
}

// Keeps digits[0..last] (last from -1 to 17), rounded half up on digits[last + 1]; the rest
// become '0'. last = -1 keeps nothing: everything rounds to zero.
void round_half_up(Decimal& d, int last) {
    if (last >= significant) {
        return;
    }
    if (last >= 0 && d.digits[last + 1] >= '5') {
        increment_digits(d.digits, last);
    }
    for (int i = last < 0 ? 0 : last + 1; i <= significant; ++i) {
        d.digits[i] = '0';
    }
}

// The digit at decimal position p (10^p) of the rounded number.
char digit_at(const Decimal& d, int p) {
    const int i = d.exponent - p + 1;
    return i >= 0 && i <= significant ? d.digits[i] : '0';
}

// Writes the sign and returns true when the value is finite; otherwise writes its name.
bool sign_or_name(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "nan";
        return false;
    }
    if (std::signbit(value)) {
        out += '-';
    }
    if (std::isinf(value)) {
        out += "inf";
        return false;
    }
    return true;
}

}  // namespace

void append_fixed(std::string& out, double value, int places) {
    if (!sign_or_name(out, value)) {
        return;
    }
    Decimal d = decimal_digits(std::fabs(value));
    // digits[k] stands at 10^(exponent + 1 - k); the last kept one at 10^-places. A value below
    // half a unit of the last place gives last < 0.
    const int last = d.exponent + 1 + places;
    round_half_up(d, last < -1 ? -1 : last);

    const int top = d.exponent + 1;  // the spare digit's place, possibly 1 after a carry
    bool leading = true;
    for (int p = top; p >= 0; --p) {
        const char c = digit_at(d, p);
        if (leading && c == '0' && p > 0) {
            continue;
        }
        leading = false;
        out += c;
    }
    if (leading) {
        out += '0';
    }
    if (places > 0) {
        out += '.';
        for (int p = -1; p >= -places; --p) {
            out += digit_at(d, p);
        }
    }
}

void append_scientific(std::string& out, double value) {
    if (!sign_or_name(out, value)) {
        return;
    }
    Decimal d = decimal_digits(std::fabs(value));
    round_half_up(d, 7);  // the spare digit and seven significant ones
    // A carry out of the top digit (9.9999995 -> 10.000000) moves the first digit to the spare.
    const int first = d.digits[0] == '0' ? 1 : 0;
    const int exponent = d.exponent + (1 - first);
    out += d.digits[first];
    out += '.';
    out.append(d.digits + first + 1, 6);
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    const int magnitude = std::abs(exponent);
    out += static_cast<char>('0' + magnitude / 100);
    out += static_cast<char>('0' + magnitude / 10 % 10);
    out += static_cast<char>('0' + magnitude % 10);
}

}  // namespace symeig
