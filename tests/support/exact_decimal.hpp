// A reference for the report's number conversions, by exact decimal arithmetic: the exact decimal
// expansion of a double (it always terminates), rounded to 17 significant digits half to even as a
// correctly rounding conversion does, then rounded half up to the places asked for. Slow and plain
// on purpose; it shares no code with the conversion under test.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace symeig::testing {

// Decimal digits of the integer mant * 2^twos * 5^fives.
inline std::string integer_digits(std::uint64_t mant, int twos, int fives) {
    std::vector<std::uint32_t> limbs;  // base 10^9, least significant first
    limbs.push_back(static_cast<std::uint32_t>(mant % 1000000000u));
    limbs.push_back(static_cast<std::uint32_t>(mant / 1000000000u % 1000000000u));
    limbs.push_back(static_cast<std::uint32_t>(mant / 1000000000000000000u));
    auto multiply = [&limbs](std::uint32_t factor) {
        std::uint64_t carry = 0;
        for (std::uint32_t& limb : limbs) {
            const std::uint64_t product = static_cast<std::uint64_t>(limb) * factor + carry;
            limb = static_cast<std::uint32_t>(product % 1000000000u);
            carry = product / 1000000000u;
        }
        while (carry != 0) {
            limbs.push_back(static_cast<std::uint32_t>(carry % 1000000000u));
            carry /= 1000000000u;
        }
    };
    for (; twos >= 29; twos -= 29) multiply(1u << 29);
    multiply(1u << twos);
    for (; fives >= 13; fives -= 13) multiply(1220703125u);  // 5^13
    for (; fives > 0; --fives) multiply(5);
    std::string digits;
    for (auto it = limbs.rbegin(); it != limbs.rend(); ++it) {
        std::string part = std::to_string(*it);
        if (!digits.empty()) part.insert(0, 9 - part.size(), '0');
        if (!digits.empty() || *it != 0) digits += part;
    }
    return digits.empty() ? "0" : digits;
}

// Adds one to a decimal integer string.
inline std::string plus_one(std::string s) {
    for (auto i = s.size(); i-- > 0;) {
        if (s[i] != '9') {
            ++s[i];
            return s;
        }
        s[i] = '0';
    }
    s.insert(s.begin(), '1');
    return s;
}

// A positive value as digits * 10^exponent.
struct Scaled {
    std::string digits;
    int exponent;
};

// The exact expansion of a finite positive double.
inline Scaled exact_decimal(double v) {
    int e = 0;
    const double m = std::frexp(v, &e);
    const auto mant = static_cast<std::uint64_t>(std::ldexp(m, 53));
    const int twos = e - 53;  // v = mant * 2^twos = mant * 5^-twos * 10^twos
    if (twos >= 0) return {integer_digits(mant, twos, 0), 0};
    return {integer_digits(mant, 0, -twos), twos};
}

// Rounded to 17 significant digits, ties to even.
inline Scaled seventeen_digits(double v) {
    Scaled s = exact_decimal(v);
    if (s.digits.size() <= 17) {
        const int pad = 17 - static_cast<int>(s.digits.size());
        return {s.digits + std::string(pad, '0'), s.exponent - pad};
    }
    const auto drop = s.digits.size() - 17;
    std::string kept = s.digits.substr(0, 17);
    const std::string tail = s.digits.substr(17);
    const bool above_half = tail[0] > '5' || (tail[0] == '5' && tail.find_first_not_of('0', 1) != std::string::npos);
    const bool tie = tail[0] == '5' && !above_half;
    if (above_half || (tie && (kept.back() - '0') % 2 == 1)) kept = plus_one(kept);
    int exponent = s.exponent + static_cast<int>(drop);
    if (kept.size() > 17) {
        kept.pop_back();
        ++exponent;
    }
    return {kept, exponent};
}

// digits * 10^exponent rounded half up to an integer number of units of 10^-places.
inline std::string units_half_up(const Scaled& s, int places) {
    const int shift = s.exponent + places;
    if (shift >= 0) return s.digits + std::string(shift, '0');
    const auto drop = static_cast<std::size_t>(-shift);
    if (drop > s.digits.size()) return "0";
    std::string kept = drop == s.digits.size() ? "0" : s.digits.substr(0, s.digits.size() - drop);
    if (s.digits[s.digits.size() - drop] >= '5') kept = plus_one(kept);
    return kept;
}

inline std::string reference_name(double v) {
    if (std::isnan(v)) return "nan";
    return v < 0 ? "-inf" : "inf";
}

inline std::string reference_fixed(double v, int places) {
    if (!std::isfinite(v)) return reference_name(v);
    const std::string sign = std::signbit(v) ? "-" : "";
    if (v == 0) {
        std::string zero = sign + "0";
        if (places > 0) zero += '.' + std::string(places, '0');
        return zero;
    }
    std::string units = units_half_up(seventeen_digits(std::fabs(v)), places);
    units = units.substr(std::min(units.find_first_not_of('0'), units.size() - 1));
    if (units.size() < static_cast<std::size_t>(places) + 1) units.insert(0, places + 1 - units.size(), '0');
    if (places == 0) return sign + units;
    return sign + units.substr(0, units.size() - places) + "." + units.substr(units.size() - places);
}

inline std::string reference_scientific(double v) {
    if (!std::isfinite(v)) return reference_name(v);
    const std::string sign = std::signbit(v) ? "-" : "";
    if (v == 0) return sign + "0.000000e+000";
    const Scaled s = seventeen_digits(std::fabs(v));
    // Seven significant digits: units of 10^(exponent + 10).
    std::string kept = units_half_up({s.digits, s.exponent}, -(s.exponent + 10));
    int exponent = s.exponent + 16;
    if (kept.size() > 7) {
        kept.pop_back();
        ++exponent;
    }
    std::string e = std::to_string(std::abs(exponent));
    e.insert(0, e.size() < 3 ? 3 - e.size() : 0, '0');
    return sign + kept.substr(0, 1) + "." + kept.substr(1) + "e" + (exponent < 0 ? "-" : "+") + e;
}

}  // namespace symeig::testing
