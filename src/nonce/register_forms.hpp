// The register's clock with a chosen carry-less product form, so that each form can be checked.
#pragma once

#include <gmpxx.h>

#include "nonce/carryless.hpp"

namespace signing {

// lfsr_advance, with `form` for the products of its jump.
mpz_class lfsr_advance_with(const carryless::Form& form, const mpz_class& count,
                            const mpz_class& state, const mpz_class& tap_mask);

}  // namespace signing
