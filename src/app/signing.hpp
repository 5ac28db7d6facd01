// The signing step: ECDSA's equation on Curve25519 with the register's nonce.
#pragma once

#include <gmpxx.h>

#include "curve/params.hpp"
#include "nonce/register.hpp"

namespace signing {

struct Signature {
    mpz_class r;
    mpz_class s;
};

// The register index of the second generator line; the nonce's index lies count + 1 beyond it.
inline constexpr int kSecondShownIndex = 44;

// z: SHA-256 (FIPS 180-4) of "A very cool message to sign", all 256 bits, big-endian.
mpz_class message_value();

// (r, s) with k = secure_generator(kSecondShownIndex + count + 1, seed) and d the private key.
Signature make_signature(const mpz_class& count, const GeneratorSeed& seed, const mpz_class& d,
                         const CurveParams& params);

}  // namespace signing
