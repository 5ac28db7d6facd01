// The register's clock jumped over many steps at once, for states in [0, 2^256).
//
// Below 2^256 a step is linear over GF(2): the cell sequence s_0, s_1, ... (s_n is cell 0 after n
// steps, so the state after n steps holds s_n..s_(n+255)) obeys s_(n+256) = sum t_i s_(n+i), whose
// characteristic polynomial is f = x^256 + t. By Cayley-Hamilton the state after c steps is the
// sum of the states after j steps (j < 256) over the set bits j of g = x^c mod f.
#include "nonce/jump.hpp"

#include <gmp.h>

#include <cstddef>

namespace signing {

namespace {

using carryless::Form;
using carryless::Poly256;
using carryless::Poly512;
using Limb = std::uint64_t;

constexpr unsigned kLimbBits = 64;
constexpr unsigned long kCells = 256;
// A count below 2^kDirectBits gives g = x^c with no reduction.
constexpr unsigned long kDirectBits = 8;

Poly256 sum(const Poly256& a, const Poly256& b) {
    return {a[0] ^ b[0], a[1] ^ b[1], a[2] ^ b[2], a[3] ^ b[3]};
}

Poly256 low_half(const Poly512& a) { return {a[0], a[1], a[2], a[3]}; }

Poly256 high_half(const Poly512& a) { return {a[4], a[5], a[6], a[7]}; }

Poly256 monomial(unsigned long degree) {
    Poly256 out{};
    out[degree / kLimbBits] = Limb{1} << (degree % kLimbBits);
    return out;
}

bool coefficient(const Poly256& a, unsigned long degree) {
    return ((a[degree / kLimbBits] >> (degree % kLimbBits)) & 1) != 0;
}

// a * x with the coefficient of x^256 dropped.
Poly256 times_x(const Poly256& a) {
    return {a[0] << 1, a[1] << 1 | a[0] >> 63, a[2] << 1 | a[1] >> 63, a[3] << 1 | a[2] >> 63};
}

// Coefficients 255..510 of a.
Poly256 from_255(const Poly512& a) {
    return {a[4] << 1 | a[3] >> 63, a[5] << 1 | a[4] >> 63, a[6] << 1 | a[5] >> 63,
            a[7] << 1 | a[6] >> 63};
}

Limb reversed_limb(Limb x) {
    x = __builtin_bswap64(x);
    x = (x >> 4 & 0x0F0F0F0F0F0F0F0F) | (x & 0x0F0F0F0F0F0F0F0F) << 4;
    x = (x >> 2 & 0x3333333333333333) | (x & 0x3333333333333333) << 2;
    x = (x >> 1 & 0x5555555555555555) | (x & 0x5555555555555555) << 1;
    return x;
}

// Coefficient i moved to 255 - i.
Poly256 reversed(const Poly256& a) {
    return {reversed_limb(a[3]), reversed_limb(a[2]), reversed_limb(a[1]), reversed_limb(a[0])};
}

// What a call needs of f = x^256 + t, found once per call.
struct Modulus {
    Poly256 taps;        // t
    Poly256 reciprocal;  // x^256 f(1/x) = 1 + sum t_i x^(256 - i), taken mod x^256
    Poly256 inverse;     // 1 / reciprocal as a power series, mod x^256
    Poly256 quotient;    // floor(x^512 / f) without its top term x^256 and its constant term
};

// Newton's step h -> h (2 - u h) is h -> u h^2 over GF(2); each doubles the number of low
// coefficients of 1/u that h has right, from h = 1 (u has constant term 1). Only h mod x^256 is
// kept, and 8 doublings make it exact there.
Poly256 series_inverse(const Form& form, const Poly256& u) {
    Poly256 h = monomial(0);
    for (unsigned right = 1; right < kCells; right *= 2) {
        h = low_half(form.product(u, low_half(form.square(h))));
    }
    return h;
}

// x^512 = q f + r with deg r < 256 becomes, with x -> 1/x and times x^512,
// x^256 q(1/x) * reciprocal = 1 + x^257 (...): x^256 q(1/x) is 1 / reciprocal mod x^257, so
// `inverse` gives the coefficients 1..256 of q. Its constant term is left 0: it reaches only the
// low half of a1 * quotient, which the reduction discards.
Poly256 barrett_quotient(const Poly256& inverse) { return times_x(reversed(inverse)); }

Modulus modulus_of(const Form& form, const Poly256& taps) {
    Poly256 reciprocal = times_x(reversed(taps));
    reciprocal[0] |= 1;
    const Poly256 inverse = series_inverse(form, reciprocal);
    return {taps, reciprocal, inverse, barrett_quotient(inverse)};
}

// a mod f by Barrett's method, exact for polynomials: with a = a1 x^256 + a0, the quotient is
// q = floor(a1 (x^256 + quotient) / x^256), a1 plus the high half of a1 * quotient, and the
// remainder a0 + (q t mod x^256), as q x^256 has no coefficient below x^256. Two products.
Poly256 reduced(const Form& form, const Modulus& f, const Poly512& a) {
    const Poly256 a1 = high_half(a);
    const Poly256 q = sum(a1, high_half(form.product(a1, f.quotient)));
    return sum(low_half(a), low_half(form.product(q, f.taps)));
}

// a * x mod f: x^256 = t.
Poly256 times_x_mod(const Modulus& f, const Poly256& a) {
    const Poly256 shifted = times_x(a);
    return coefficient(a, kCells - 1) ? sum(shifted, f.taps) : shifted;
}

// x^count mod f, left to right: the top bits of count give x^e with e < 256 at once, then each
// further bit costs a square and the reduction's two products.
Poly256 power_of_x(const Form& form, const Modulus& f, const mpz_class& count) {
    const unsigned long bits = mpz_sizeinbase(count.get_mpz_t(), 2);
    if (bits <= kDirectBits) {
        return monomial(count.get_ui());
    }
    mpz_class top;
    mpz_fdiv_q_2exp(top.get_mpz_t(), count.get_mpz_t(), bits - kDirectBits);
    Poly256 g = monomial(top.get_ui());
    for (unsigned long bit = bits - kDirectBits; bit-- > 0;) {
        g = reduced(form, f, form.square(g));
        if (mpz_tstbit(count.get_mpz_t(), bit) != 0) {
            g = times_x_mod(f, g);
        }
    }
    return g;
}

// Cells 256..511 of the sequence from the state `cells`, without 256 steps. Its generating
// function is S = P / reciprocal with P = cells * reciprocal mod x^256. Writing
// cells * reciprocal = P + x^256 D gives S = cells + x^256 D / reciprocal, so the cells wanted
// are D * inverse mod x^256. Two products.
Poly256 following_cells(const Form& form, const Modulus& f, const Poly256& cells) {
    Poly256 d = high_half(form.product(cells, f.reciprocal));
    if (coefficient(f.taps, 0)) {
        d = sum(d, cells);  // the x^256 term of the reciprocal, t_0 x^256
    }
    return low_half(form.product(d, f.inverse));
}

// Bit k of the result is sum_j g_j s_(j+k): coefficient 255 + k of the product of g reversed
// (coefficient j at 255 - j) and s_0..s_511, whose halves are the state and the following cells.
// Two products.
Poly256 combined(const Form& form, const Poly256& g, const Poly256& cells,
                 const Poly256& following) {
    const Poly256 g_reversed = reversed(g);
    return sum(from_255(form.product(g_reversed, cells)),
               times_x(low_half(form.product(g_reversed, following))));
}

}  // namespace

Poly256 jump_cells(const Form& form, const Poly256& cells, const Poly256& taps,
                   const mpz_class& count) {
    if (sgn(count) == 0) {
        return cells;
    }
    const Modulus f = modulus_of(form, taps);
    const Poly256 g = power_of_x(form, f, count);
    return combined(form, g, cells, following_cells(form, f, cells));
}

}  // namespace signing
