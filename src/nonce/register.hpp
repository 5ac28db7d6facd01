// The nonce generator: a 256-bit Fibonacci linear feedback shift register on unbounded integers.
#pragma once

#include <gmpxx.h>

namespace signing {

// The register's two inputs, lines 1 and 2 of the secret file; any sign and width, used unchanged.
struct GeneratorSeed {
    mpz_class initial_state;
    mpz_class tap_mask;
};

// Parity (0 or 1) of bits 0..255 of value's two's-complement form.
mpz_class tap_parity(const mpz_class& value);

// The state after `count` clock steps from `state`. Throws std::invalid_argument for count < 0.
mpz_class lfsr_advance(const mpz_class& count, const mpz_class& state, const mpz_class& tap_mask);

// The state after 256 * index clock steps from initial_state.
mpz_class secure_generator(const mpz_class& index, const mpz_class& initial_state,
                           const mpz_class& tap_mask);

}  // namespace signing
