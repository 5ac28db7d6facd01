// RFC 7748's encodings for the curve tests: little-endian bytes, clamping, the key pairs of 6.1.
#pragma once

#include <gmp.h>
#include <gmpxx.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace signing::x25519 {

using Bytes = std::array<std::uint8_t, 32>;

inline mpz_class from_little_endian(const Bytes& bytes) {
    mpz_class v;
    mpz_import(v.get_mpz_t(), bytes.size(), -1, 1, 0, 0, bytes.data());
    return v;
}

// v in [0, 2^256) as 32 little-endian bytes.
inline Bytes to_little_endian(const mpz_class& v) {
    Bytes bytes{};
    mpz_export(bytes.data(), nullptr, -1, 1, 0, 0, v.get_mpz_t());
    return bytes;
}

inline Bytes from_hex(const std::string& hex) {
    Bytes bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
    }
    return bytes;
}

inline Bytes random_bytes(gmp_randclass& random) {
    Bytes bytes{};
    for (std::uint8_t& byte : bytes) {
        byte = static_cast<std::uint8_t>(mpz_class(random.get_z_bits(8)).get_ui());
    }
    return bytes;
}

// Section 5: decodeScalar25519.
inline Bytes clamp(Bytes bytes) {
    bytes[0] &= 248;
    bytes[31] &= 127;
    bytes[31] |= 64;
    return bytes;
}

// Section 6.1: Alice's and Bob's private keys and the public keys they give from u = 9.
struct KeyPair {
    const char* secret;
    const char* expected_public;
};
inline constexpr KeyPair kKeyPairs[] = {
    {"77076d0a7318a57d3c16c17251b26645df4c2f87ebc0992ab177fba51db92c2a",
     "8520f0098930a754748b7ddcb43ef75a0dbf3a0d26381af4eba4a98eaa9b4e6a"},
    {"5dab087e624a8a4b79e17f8b83800ee66f3bb1292618b6fd1c2f8b27ff88e0eb",
     "de9edb7d7b7dc1b4d35b61c2ece435373f8343c85b78674dadfc7e146f882b4f"},
};

}  // namespace signing::x25519
