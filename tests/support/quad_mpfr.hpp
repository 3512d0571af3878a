// Quad as an MPFR number of binary128's 113-bit precision, for compilers with neither __float128
// nor a binary128 long double (MSVC; Clang on arm64 macOS). Every operation and the square root
// round to nearest once, as binary128's do: binary128's exponent range (2^-16382 to 2^16383) holds
// every product of two doubles or of their squares, so MPFR's wider range never shows. The results
// are binary128's with a correctly rounded square root, bit for bit (checked over every accuracy
// class against __float128 with MPFR's square root); slower, as each value is allocated.
#pragma once

#include <mpfr.h>

namespace symeig::testing {

class Quad {
  public:
    Quad() { init(); mpfr_set_zero(v_, 1); }
    Quad(double x) { init(); mpfr_set_d(v_, x, MPFR_RNDN); }
    Quad(float x) : Quad(static_cast<double>(x)) {}
    Quad(int x) { init(); mpfr_set_si(v_, x, MPFR_RNDN); }
    Quad(const Quad& x) { init(); mpfr_set(v_, x.v_, MPFR_RNDN); }
    Quad& operator=(const Quad& x) {
        mpfr_set(v_, x.v_, MPFR_RNDN);
        return *this;
    }
    ~Quad() { mpfr_clear(v_); }

    explicit operator double() const { return mpfr_get_d(v_, MPFR_RNDN); }

    friend Quad operator-(const Quad& a) { return apply(mpfr_neg, a); }
    friend Quad operator+(const Quad& a, const Quad& b) { return apply(mpfr_add, a, b); }
    friend Quad operator-(const Quad& a, const Quad& b) { return apply(mpfr_sub, a, b); }
    friend Quad operator*(const Quad& a, const Quad& b) { return apply(mpfr_mul, a, b); }
    friend Quad operator/(const Quad& a, const Quad& b) { return apply(mpfr_div, a, b); }
    Quad& operator+=(const Quad& b) { return *this = *this + b; }
    Quad& operator-=(const Quad& b) { return *this = *this - b; }
    Quad& operator*=(const Quad& b) { return *this = *this * b; }
    Quad& operator/=(const Quad& b) { return *this = *this / b; }

    // IEEE comparisons: false whenever a NaN is involved, except !=.
    friend bool operator<(const Quad& a, const Quad& b) { return mpfr_less_p(a.v_, b.v_); }
    friend bool operator>(const Quad& a, const Quad& b) { return mpfr_greater_p(a.v_, b.v_); }
    friend bool operator<=(const Quad& a, const Quad& b) { return mpfr_lessequal_p(a.v_, b.v_); }
    friend bool operator>=(const Quad& a, const Quad& b) { return mpfr_greaterequal_p(a.v_, b.v_); }
    friend bool operator==(const Quad& a, const Quad& b) { return mpfr_equal_p(a.v_, b.v_); }
    friend bool operator!=(const Quad& a, const Quad& b) { return !(a == b); }

    // libquadmath's name, found by argument-dependent lookup wherever sqrtq(q) is written.
    friend Quad sqrtq(const Quad& a) { return apply(mpfr_sqrt, a); }

  private:
    void init() { mpfr_init2(v_, 113); }

    template <class Op, class... Args>
    static Quad apply(Op op, const Args&... args) {
        Quad r;
        op(r.v_, args.v_..., MPFR_RNDN);
        return r;
    }

    mpfr_t v_;
};

}  // namespace symeig::testing
