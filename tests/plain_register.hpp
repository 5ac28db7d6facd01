// Plain register: the literal clock step on whole integers, an oracle for the fast forms.
#pragma once

#include <gmp.h>
#include <gmpxx.h>

#include <stdexcept>

namespace signing::plain {

inline mpz_class shift_right(const mpz_class& value, unsigned long bits) {
    mpz_class shifted;
    mpz_fdiv_q_2exp(shifted.get_mpz_t(), value.get_mpz_t(), bits);
    return shifted;
}

// Each of bits 0..255 of h reaches bit 0 through exactly one subset of the eight shifts.
inline mpz_class tap_parity(const mpz_class& h) {
    mpz_class t = h;
    for (const unsigned long k : {128UL, 64UL, 32UL, 16UL, 8UL, 4UL, 2UL, 1UL}) {
        t ^= shift_right(t, k);
    }
    return t & 1;
}

// The feedback is ORed into bit 255 of the floored shift, never masked to 256 bits.
inline mpz_class clock_step(const mpz_class& r, const mpz_class& tap_mask) {
    const mpz_class feedback = tap_parity(r & tap_mask);
    mpz_class top;
    mpz_mul_2exp(top.get_mpz_t(), feedback.get_mpz_t(), 255);
    return top | shift_right(r, 1);
}

inline mpz_class lfsr_advance(const mpz_class& count, const mpz_class& state,
                              const mpz_class& tap_mask) {
    if (sgn(count) < 0) {
        throw std::invalid_argument("lfsr_advance: negative step count " + count.get_str());
    }
    mpz_class r = state;
    for (mpz_class c = 0; c < count; ++c) {
        r = clock_step(r, tap_mask);
    }
    return r;
}

inline mpz_class secure_generator(const mpz_class& index, const mpz_class& initial_state,
                                  const mpz_class& tap_mask) {
    return lfsr_advance(index * 256, initial_state, tap_mask);
}

}  // namespace signing::plain
