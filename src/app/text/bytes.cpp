// Byte strings as big-endian integers.
#include "app/text/bytes.hpp"

#include <gmp.h>

#include <bit>
#include <cstdint>
#include <cstring>

#include "limbs.hpp"

namespace signing {

namespace {

// Eight bytes to a limb at a time: linear in the length, where v * 256 + b is quadratic, and
// several times faster than mpz_import's generic byte loop, which it would take for one-byte words.
constexpr std::size_t kLimbBytes = sizeof(mp_limb_t);

mp_limb_t big_endian_limb(const char* p) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if constexpr (std::endian::native == std::endian::little) {
        word = __builtin_bswap64(word);
    }
    return word;
}

mp_limb_t short_limb(std::string_view bytes) {
    mp_limb_t limb = 0;
    for (const char byte : bytes) {
        limb = (limb << 8) | static_cast<unsigned char>(byte);
    }
    return limb;
}

}  // namespace

mpz_class bytes_to_integer(std::string_view bytes) {
    mpz_class value;
    const std::size_t count = (bytes.size() + kLimbBytes - 1) / kLimbBytes;
    if (count == 0) {
        return value;
    }
    mp_limb_t* limbs = mpz_limbs_write(value.get_mpz_t(), static_cast<mp_size_t>(count));
    // Limb 0 is the last eight bytes; only the most significant limb may be short.
    std::size_t end = bytes.size();
    for (std::size_t i = 0; i + 1 < count; ++i, end -= kLimbBytes) {
        limbs[i] = big_endian_limb(bytes.data() + end - kLimbBytes);
    }
    limbs[count - 1] = short_limb(bytes.substr(0, end));
    mpz_limbs_finish(value.get_mpz_t(), static_cast<mp_size_t>(count));
    return value;
}

}  // namespace signing
