// The register's clock on four machine limbs, with the bits above cell 255 carried alongside.
#include "nonce/register.hpp"

#include <gmp.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <stdexcept>

namespace signing {

namespace {

static_assert(GMP_NAIL_BITS == 0 && GMP_NUMB_BITS == 64, "the 256 cells are four 64-bit limbs");

constexpr unsigned long kCells = 256;
constexpr unsigned kLimbBits = GMP_NUMB_BITS;
constexpr std::size_t kLimbs = kCells / kLimbBits;
constexpr mp_limb_t kAllOnes = ~mp_limb_t{0};

// Cells 0..255 of an integer, least significant limb first. The limbs are only a representation
// of the integer's bits 0..255; an integer r is hi * 2^256 + (those bits), hi = floor(r / 2^256).
using Cells = std::array<mp_limb_t, kLimbs>;

// Bits 0..255 of value's two's-complement form: value mod 2^256, floored, so it is never negative
// and its limbs are its bits (the limbs of value itself would be its magnitude).
Cells low_cells(const mpz_class& value) {
    mpz_class low;
    mpz_fdiv_r_2exp(low.get_mpz_t(), value.get_mpz_t(), kCells);
    Cells cells{};
    for (std::size_t i = 0; i < kLimbs; ++i) {
        cells[i] = mpz_getlimbn(low.get_mpz_t(), static_cast<mp_size_t>(i));
    }
    return cells;
}

mpz_class cells_value(const Cells& cells) {
    mpz_class value;
    mpz_import(value.get_mpz_t(), kLimbs, -1, sizeof(mp_limb_t), 0, 0, cells.data());
    return value;
}

// The compiler's parity builtin: one instruction, or a short fold without a library call.
mp_limb_t parity(mp_limb_t limb) {
    return static_cast<mp_limb_t>(__builtin_parityll(static_cast<unsigned long long>(limb)));
}

unsigned cells_parity(const Cells& cells) {
    mp_limb_t folded = 0;
    for (const mp_limb_t limb : cells) {
        folded ^= limb;
    }
    return parity(folded);
}

// low moved down one place, with bit 0 of high entering at its top: one double-width shift.
__extension__ typedef unsigned __int128 LimbPair;

mp_limb_t shifted_in(mp_limb_t low, mp_limb_t high) {
    return static_cast<mp_limb_t>(((static_cast<LimbPair>(high) << kLimbBits) | low) >> 1);
}

// `steps` (at most one limb's width) clock steps; bit j of `arrivals` arrives at step j + 1. In
// each step the parity of the tapped cells, ORed with the bit arriving from cell 256, enters cell
// 255 while every cell moves down one place. The limbs are held in locals so they stay in
// registers; the popcnt clone makes the parity one instruction where the processor has it.
__attribute__((target_clones("popcnt", "default"))) void clock_limb(Cells& cells, const Cells& taps,
                                                                    mp_limb_t arrivals,
                                                                    unsigned steps) {
    auto [c0, c1, c2, c3] = cells;
    const auto [t0, t1, t2, t3] = taps;
    for (unsigned j = 0; j < steps; ++j, arrivals >>= 1) {
        const mp_limb_t tapped = (c0 & t0) ^ (c1 & t1) ^ (c2 & t2) ^ (c3 & t3);
        const mp_limb_t top = (parity(tapped) | arrivals) & 1;
        c0 = shifted_in(c0, c1);
        c1 = shifted_in(c1, c2);
        c2 = shifted_in(c2, c3);
        c3 = (c3 >> 1) | (top << (kLimbBits - 1));
    }
    cells = {c0, c1, c2, c3};
}

// Width of hi's two's-complement form without its sign: from that bit up, every bit equals the
// sign (0 for hi >= 0, 1 for hi < 0).
unsigned long explicit_bits(const mpz_class& hi) {
    return sgn(hi) == 0 ? 0 : mpz_sizeinbase(hi.get_mpz_t(), 2);
}

// `steps` steps of the register cells + hi * 2^256; the cells are updated and the new hi returned.
// Bit j of hi arrives at cell 255 at step j + 1 (r >> 1 brings bit 256 of r to bit 255), and the
// part above the cells is floor(hi / 2^steps).
mpz_class advance_split(Cells& cells, const Cells& taps, const mpz_class& hi, unsigned long steps) {
    const unsigned long given = std::min(steps, explicit_bits(hi));
    const bool negative = sgn(hi) < 0;

    // hi mod 2^given, floored: its limbs are hi's low two's-complement bits.
    mpz_class arriving;
    mpz_fdiv_r_2exp(arriving.get_mpz_t(), hi.get_mpz_t(), given);
    unsigned long done = 0;
    for (mp_size_t i = 0; done < given; ++i) {
        const unsigned n = static_cast<unsigned>(std::min<unsigned long>(kLimbBits, given - done));
        clock_limb(cells, taps, mpz_getlimbn(arriving.get_mpz_t(), i), n);
        done += n;
    }
    const mp_limb_t fill = negative ? kAllOnes : 0;
    while (done < steps) {
        const unsigned n = static_cast<unsigned>(std::min<unsigned long>(kLimbBits, steps - done));
        clock_limb(cells, taps, fill, n);
        done += n;
    }

    if (given < explicit_bits(hi)) {
        mpz_class rest;
        mpz_fdiv_q_2exp(rest.get_mpz_t(), hi.get_mpz_t(), steps);
        return rest;
    }
    return negative ? -1 : 0;
}

}  // namespace

mpz_class tap_parity(const mpz_class& value) { return cells_parity(low_cells(value)); }

mpz_class lfsr_advance(const mpz_class& count, const mpz_class& state, const mpz_class& tap_mask) {
    if (sgn(count) < 0) {
        throw std::invalid_argument("lfsr_advance: negative step count " + count.get_str());
    }
    const Cells taps = low_cells(tap_mask);
    Cells cells = low_cells(state);
    mpz_class hi;
    mpz_fdiv_q_2exp(hi.get_mpz_t(), state.get_mpz_t(), kCells);

    // A count beyond one unsigned long runs in chunks; past the first, hi is 0 or -1.
    mpz_class remaining = count;
    while (sgn(remaining) > 0) {
        const unsigned long steps = remaining.fits_ulong_p() ? remaining.get_ui() : ULONG_MAX;
        hi = advance_split(cells, taps, hi, steps);
        remaining -= steps;
    }

    mpz_class result;
    mpz_mul_2exp(result.get_mpz_t(), hi.get_mpz_t(), kCells);
    result += cells_value(cells);
    return result;
}

mpz_class secure_generator(const mpz_class& index, const mpz_class& initial_state,
                           const mpz_class& tap_mask) {
    if (sgn(index) < 0) {
        throw std::invalid_argument("secure_generator: negative index " + index.get_str());
    }
    return lfsr_advance(index * 256, initial_state, tap_mask);
}

}  // namespace signing
