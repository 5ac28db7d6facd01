// The register's clock jumped over many steps at once, for states in [0, 2^256).
#pragma once

#include <gmpxx.h>

#include "nonce/carryless.hpp"

namespace signing {

// The cells after `count` clock steps from `cells`, a state below 2^256, with `taps` the bits
// 0..255 of the tap mask; count >= 0.
carryless::Poly256 jump_cells(const carryless::Form& form, const carryless::Poly256& cells,
                              const carryless::Poly256& taps, const mpz_class& count);

}  // namespace signing
