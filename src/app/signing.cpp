// The signing step: ECDSA's equation on Curve25519 with the register's nonce.
#include "app/signing.hpp"

#include <gmp.h>
#include <nettle/sha2.h>

#include <array>
#include <cstdint>
#include <string>

#include "app/text/bytes.hpp"
#include "app/text/utf8.hpp"
#include "curve/inverse.hpp"
#include "curve/ladder.hpp"
#include "curve/residue.hpp"

namespace signing {
namespace {

constexpr std::u32string_view kMessage = U"A very cool message to sign";

std::string sha256(const std::string& bytes) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
    std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest{};
    sha256_digest(&context, digest.size(), digest.data());
    return std::string(digest.begin(), digest.end());
}

// The x-coordinate of multiply_point(k, G, A, p), 0 for the point at infinity. That point is
// |k|*G, and G has the prime order n, so m = |k| mod n names it: m = 0 gives the point at infinity,
// and every m is below n < 2^253, within the ladder's steps for the bit length of n. The ladder
// works in the field and with the coefficient of curve25519_params(), the only CurveParams.
mpz_class nonce_x(const mpz_class& k, const CurveParams& params) {
    const mpz_class m = floor_mod(abs(k), params.order);
    return ladder_x(m, params.base_point->x, mpz_sizeinbase(params.order.get_mpz_t(), 2));
}

}  // namespace

mpz_class message_value() { return bytes_to_integer(sha256(utf8_encode(kMessage))); }

Signature make_signature(const mpz_class& count, const GeneratorSeed& seed, const mpz_class& d,
                         const CurveParams& params) {
    const mpz_class index = kSecondShownIndex + count + 1;
    const mpz_class k = secure_generator(index, seed.initial_state, seed.tap_mask);
    const mpz_class r = floor_mod(nonce_x(k, params), params.order);
    // k goes to the inverse unreduced and with its sign: a negative k may have no inverse here.
    // d enters s only modulo n; reducing it first keeps a key of millions of bytes from being
    // multiplied out in full.
    const mpz_class s =
        floor_mod(mod_inverse(k, params.order) * (message_value() + r * floor_mod(d, params.order)),
                  params.order);
    return Signature{r, s};
}

}  // namespace signing
