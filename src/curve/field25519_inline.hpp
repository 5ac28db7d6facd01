// Definitions of field25519.hpp's inline operations: the ladder's steps then keep elements in
// registers instead of passing each result through memory to the next call.
#pragma once

#include <gmp.h>

#include <array>
#include <cstddef>
#include <cstdint>

// The program is built for x86-64, whose add-with-carry and subtract-with-borrow the limb chains
// below are written on.
#include <x86intrin.h>

namespace signing::f25519 {

namespace detail {

inline constexpr std::size_t kLimbs = std::tuple_size_v<Element>;
inline constexpr mp_limb_t kFold = 38;  // 2^256 mod p
inline constexpr Element kPrime = {~mp_limb_t{0} - 18, ~mp_limb_t{0}, ~mp_limb_t{0},
                                   ~mp_limb_t{0} >> 1};

#ifdef SIGNING_CHECK_FIELD
inline constexpr bool kCheckElements = true;
#else
inline constexpr bool kCheckElements = false;
#endif

// Writes which operation met an element of p or above, and aborts.
[[noreturn]] void report_outside_field(const char* operation);

// The contract of every operation: operands and results lie in [0, p). A value outside it is not
// detected by the arithmetic, only by this check, which the sanitizer build switches on.
template <typename... Elements>
void check_elements(const char* operation, const Elements&... values) {
    if constexpr (kCheckElements) {
        if ((... || (mpn_cmp(values.data(), kPrime.data(), kLimbs) >= 0))) {
            report_outside_field(operation);
        }
    }
}

// The double-width product of two limbs.
__extension__ using Wide = unsigned __int128;

constexpr mp_limb_t low(Wide v) { return static_cast<mp_limb_t>(v); }
constexpr mp_limb_t high(Wide v) { return static_cast<mp_limb_t>(v >> 64); }

inline constexpr mp_limb_t kTopBit = mp_limb_t{1} << 63;

// a + b + carry; the carry out replaces carry. One adc.
inline mp_limb_t add_carry(mp_limb_t a, mp_limb_t b, unsigned char& carry) {
    unsigned long long sum;
    carry = _addcarry_u64(carry, a, b, &sum);
    return sum;
}

// a - b - borrow; the borrow out replaces borrow. One sbb.
inline mp_limb_t sub_borrow(mp_limb_t a, mp_limb_t b, unsigned char& borrow) {
    unsigned long long difference;
    borrow = _subborrow_u64(borrow, a, b, &difference);
    return difference;
}

// v + c for a v below 2^256 - c.
inline Element add_small(const Element& v, mp_limb_t c) {
    unsigned char carry = 0;
    const mp_limb_t r0 = add_carry(v[0], c, carry);
    const mp_limb_t r1 = add_carry(v[1], 0, carry);
    const mp_limb_t r2 = add_carry(v[2], 0, carry);
    return {r0, r1, r2, v[3] + carry};
}

// v mod p for v below 2p: v >= p exactly when v + 19 reaches 2^255, and then v - p is v + 19 with
// bit 255 cleared.
inline Element freeze(const Element& v) {
    Element r = add_small(v, 19);
    if ((r[3] & kTopBit) == 0) {
        return v;
    }
    r[3] &= ~kTopBit;
    return r;
}

// r + 2^256 * top mod p for a top below 2^58: top and bit 255 of r fold back as 19 each
// (2^255 = 19 mod p), which leaves a value below 2p for freeze.
[[gnu::always_inline]] inline Element fold_top(const Element& r, mp_limb_t top) {
    const mp_limb_t high_bits = (top << 1) | (r[3] >> 63);
    return freeze(add_small({r[0], r[1], r[2], r[3] & ~kTopBit}, high_bits * 19));
}

// A column sum of limb products, three limbs wide: four products of 128 bits and a carry fit.
struct Column {
    mp_limb_t c0 = 0;
    mp_limb_t c1 = 0;
    mp_limb_t c2 = 0;
};

inline void add_product(Column& column, mp_limb_t x, mp_limb_t y) {
    const Wide p = Wide{x} * y;
    unsigned char carry = 0;
    column.c0 = add_carry(column.c0, low(p), carry);
    column.c1 = add_carry(column.c1, high(p), carry);
    column.c2 = add_carry(column.c2, 0, carry);
}

// The column's lowest limb, leaving the rest as the carry into the next column.
inline mp_limb_t take_low(Column& column) {
    const mp_limb_t limb = column.c0;
    column.c0 = column.c1;
    column.c1 = column.c2;
    column.c2 = 0;
    return limb;
}

using Product = std::array<mp_limb_t, 2 * kLimbs>;

// Product scanning: limb k of a*b sums a[i] * b[k - i] over every i, plus the carry. Both loops
// unroll fully, so the test on i folds away.
[[gnu::always_inline]] inline Product product(const Element& a, const Element& b) {
    Product t;
    Column c;
#pragma GCC unroll 7
    for (std::size_t k = 0; k + 1 < 2 * kLimbs; ++k) {
#pragma GCC unroll 4
        for (std::size_t i = 0; i < kLimbs; ++i) {
            if (i <= k && k - i < kLimbs) {
                add_product(c, a[i], b[k - i]);
            }
        }
        t[k] = take_low(c);
    }
    t[2 * kLimbs - 1] = c.c0;
    return t;
}

// a * c + 2^256 * top as four limbs and top, for a one-limb c.
[[gnu::always_inline]] inline Element product_small(const Element& a, mp_limb_t c, mp_limb_t& top) {
    const Wide p0 = Wide{a[0]} * c;
    const Wide p1 = Wide{a[1]} * c;
    const Wide p2 = Wide{a[2]} * c;
    const Wide p3 = Wide{a[3]} * c;
    unsigned char carry = 0;
    const mp_limb_t r1 = add_carry(low(p1), high(p0), carry);
    const mp_limb_t r2 = add_carry(low(p2), high(p1), carry);
    const mp_limb_t r3 = add_carry(low(p3), high(p2), carry);
    top = high(p3) + carry;
    return {low(p0), r1, r2, r3};
}

// t reduced: low + 38 * high (2^256 = 38 mod p) leaves a carry limb; it and bit 255 then fold back
// as 19 each (2^255 = 19 mod p), which leaves a value below 2p.
[[gnu::always_inline]] inline Element fold(const Product& t) {
    mp_limb_t m4 = 0;
    const Element m = product_small({t[4], t[5], t[6], t[7]}, kFold, m4);
    unsigned char carry = 0;
    const mp_limb_t r0 = add_carry(t[0], m[0], carry);
    const mp_limb_t r1 = add_carry(t[1], m[1], carry);
    const mp_limb_t r2 = add_carry(t[2], m[2], carry);
    const mp_limb_t r3 = add_carry(t[3], m[3], carry);
    return fold_top({r0, r1, r2, r3}, m4 + carry);
}

// a + b, below 2p < 2^256: no carry out of the top limb.
[[gnu::always_inline]] inline Element sum(const Element& a, const Element& b) {
    unsigned char carry = 0;
    const mp_limb_t r0 = add_carry(a[0], b[0], carry);
    const mp_limb_t r1 = add_carry(a[1], b[1], carry);
    const mp_limb_t r2 = add_carry(a[2], b[2], carry);
    return {r0, r1, r2, add_carry(a[3], b[3], carry)};
}

// a - b mod p for a, b below p. For a < b the limbs wrap to a - b + 2^256, which lies above
// 2^255 + 19; a - b + p is then that less 19 and less 2^255.
[[gnu::always_inline]] inline Element difference(const Element& a, const Element& b) {
    unsigned char borrow = 0;
    const mp_limb_t r0 = sub_borrow(a[0], b[0], borrow);
    const mp_limb_t r1 = sub_borrow(a[1], b[1], borrow);
    const mp_limb_t r2 = sub_borrow(a[2], b[2], borrow);
    const mp_limb_t r3 = sub_borrow(a[3], b[3], borrow);
    const mp_limb_t wrapped = mp_limb_t{0} - borrow;
    borrow = 0;
    const mp_limb_t s0 = sub_borrow(r0, wrapped & 19, borrow);
    const mp_limb_t s1 = sub_borrow(r1, 0, borrow);
    const mp_limb_t s2 = sub_borrow(r2, 0, borrow);
    return {s0, s1, s2, sub_borrow(r3, 0, borrow) & ~(wrapped & kTopBit)};
}

}  // namespace detail

[[gnu::always_inline]] inline Element add(const Element& a, const Element& b) {
    detail::check_elements("add", a, b);
    const Element r = detail::freeze(detail::sum(a, b));
    detail::check_elements("add", r);
    return r;
}

[[gnu::always_inline]] inline Element sub(const Element& a, const Element& b) {
    detail::check_elements("sub", a, b);
    const Element r = detail::difference(a, b);
    detail::check_elements("sub", r);
    return r;
}

[[gnu::always_inline]] inline Element mul(const Element& a, const Element& b) {
    detail::check_elements("mul", a, b);
    const Element r = detail::fold(detail::product(a, b));
    detail::check_elements("mul", r);
    return r;
}

[[gnu::always_inline]] inline Element square(const Element& a) {
    detail::check_elements("square", a);
    const Element r = detail::fold(detail::product(a, a));
    detail::check_elements("square", r);
    return r;
}

[[gnu::always_inline]] inline Element mul_small(const Element& a, std::uint32_t c) {
    detail::check_elements("mul_small", a);
    mp_limb_t top = 0;  // below c
    const Element low = detail::product_small(a, c, top);
    const Element r = detail::fold_top(low, top);
    detail::check_elements("mul_small", r);
    return r;
}

}  // namespace signing::f25519
