// 256-bit values as four 64-bit limbs, the form both nonce/ and curve/ compute on, and their
// conversions to and from mpz_class. It sits above both folders so that neither includes the other.
#pragma once

#include <gmp.h>
#include <gmpxx.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace signing {

// Four limbs are 256 bits, and the word-wise code of the register and the field holds, only
// where a GMP limb is a whole 64-bit word.
static_assert(GMP_NUMB_BITS == 64 && GMP_NAIL_BITS == 0 && std::is_same_v<mp_limb_t, std::uint64_t>,
              "a GMP limb is one 64-bit word with no nails");

// Bits 0..255 of a value, least significant limb first.
using Limbs256 = std::array<mp_limb_t, 4>;

// Bits 0..255 of v's two's-complement form, v mod 2^256 floored: for 0 <= v < 2^256 the limbs of
// v itself. (The limbs GMP holds for a negative v are those of its magnitude.)
inline Limbs256 low_limbs(const mpz_class& v) {
    mpz_class low;
    mpz_fdiv_r_2exp(low.get_mpz_t(), v.get_mpz_t(), 256);
    Limbs256 limbs{};
    for (std::size_t i = 0; i < limbs.size(); ++i) {
        limbs[i] = mpz_getlimbn(low.get_mpz_t(), static_cast<mp_size_t>(i));
    }
    return limbs;
}

// A read-only mpz over the limbs, without a copy; it lasts as long as `storage` and the limbs.
inline mpz_srcptr limbs_view(mpz_t storage, const Limbs256& limbs) {
    return mpz_roinit_n(storage, limbs.data(), static_cast<mp_size_t>(limbs.size()));
}

// The integer in [0, 2^256) that the limbs hold.
inline mpz_class limbs_value(const Limbs256& limbs) {
    mpz_t storage;
    return mpz_class(limbs_view(storage, limbs));
}

// The number of bits of |v|, 0 for v = 0 (where mpz_sizeinbase says 1).
inline mp_bitcnt_t magnitude_bits(const mpz_class& v) {
    return sgn(v) == 0 ? 0 : mpz_sizeinbase(v.get_mpz_t(), 2);
}

}  // namespace signing
