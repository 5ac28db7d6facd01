// The x-only Montgomery ladder on Curve25519 (RFC 7748, section 5), on the four-limb field.
#pragma once

#include <gmpxx.h>

namespace signing {

// The x-coordinate in [0, p) of m*Q, where Q is a point of Curve25519 with x-coordinate u mod p,
// or 0 when m*Q is the point at infinity. The ladder takes `steps` steps, over bits steps - 1 down
// to 0 of m, so it gives m*Q for 0 <= m < 2^steps. m is taken as it is, not clamped.
mpz_class ladder_x(const mpz_class& m, const mpz_class& u, unsigned long steps);

}  // namespace signing
