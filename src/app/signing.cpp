// The signing step: ECDSA's equation on Curve25519 with the register's nonce.
#include "app/signing.hpp"

#include <gmp.h>
#include <nettle/sha2.h>

#include <array>
#include <cstdint>
#include <string>

#include "app/bytes.hpp"
#include "curve/inverse.hpp"
#include "curve/point.hpp"

namespace signing {
namespace {

constexpr std::u32string_view kMessage = U"A very cool message to sign";

// The widest nonce a 256-bit register state can give; wider ones come from wider initial states.
constexpr std::size_t kRegisterBits = 256;

mpz_class floor_mod(const mpz_class& value, const mpz_class& modulus) {
    mpz_class result;
    mpz_fdiv_r(result.get_mpz_t(), value.get_mpz_t(), modulus.get_mpz_t());
    return result;
}

std::string sha256(const std::string& bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&context, digest.size(), digest.data());
    return std::string(digest.begin(), digest.end());
}

// k*G. G has prime order n and multiply_point gives |k|*G, so |k| mod n names the same point;
// reducing a wide k first keeps the double-and-add at 253 levels instead of one per bit of k.
CurvePoint nonce_point(const mpz_class& k, const CurveParams& params) {
    if (mpz_sizeinbase(k.get_mpz_t(), 2) <= kRegisterBits) {
        return multiply_point(k, params.base_point, params.coeff_a, params.prime);
    }
    const mpz_class reduced = floor_mod(abs(k), params.order);
    return multiply_point(reduced, params.base_point, params.coeff_a, params.prime);
}

}  // namespace

mpz_class message_value() { return bytes_to_integer(sha256(utf8_encode(kMessage))); }

Signature make_signature(const mpz_class& count, const GeneratorSeed& seed, const mpz_class& d,
                         const CurveParams& params) {
    const mpz_class index = count + 44 + 1;
    const mpz_class k = secure_generator(index, seed.initial_state, seed.tap_mask);
    const CurvePoint big_r = nonce_point(k, params);
    const mpz_class r = floor_mod(big_r ? big_r->x : mpz_class(0), params.order);
    // k goes to the inverse unreduced and with its sign: a negative k may have no inverse here.
    // d enters s only modulo n; reducing it first keeps a key of millions of bytes from being
    // multiplied out in full.
    const mpz_class s =
        floor_mod(mod_inverse(k, params.order) * (message_value() + r * floor_mod(d, params.order)),
                  params.order);
    return Signature{r, s};
}

}  // namespace signing
