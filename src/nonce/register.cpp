// The register's clock: step by step on four machine limbs while bits above cell 255 arrive, then
// jumped ahead.
#include "nonce/register.hpp"

#include <gmp.h>

#include <algorithm>
#include <stdexcept>

#include "limbs.hpp"
#include "nonce/jump.hpp"
#include "nonce/register_forms.hpp"

namespace signing {

namespace {

constexpr unsigned long kCells = 256;
constexpr unsigned kLimbBits = GMP_NUMB_BITS;

// Cells 0..255 of an integer, least significant limb first: its bits 0..255 as low_limbs gives
// them, never its magnitude's. An integer r is hi * 2^256 + (those bits), hi = floor(r / 2^256).
using Cells = Limbs256;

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

// `steps` steps, at most magnitude_bits(hi), of the register cells + hi * 2^256; the cells are
// updated and the new hi returned. Bit j of hi arrives at cell 255 at step j + 1 (r >> 1 brings
// bit 256 of r to bit 255), and the part above the cells is floor(hi / 2^steps).
mpz_class clock_exactly(Cells& cells, const Cells& taps, const mpz_class& hi, unsigned long steps) {
    // hi mod 2^steps, floored: its limbs are hi's low two's-complement bits.
    mpz_class arriving;
    mpz_fdiv_r_2exp(arriving.get_mpz_t(), hi.get_mpz_t(), steps);
    unsigned long done = 0;
    for (mp_size_t i = 0; done < steps; ++i) {
        const unsigned n = static_cast<unsigned>(std::min<unsigned long>(kLimbBits, steps - done));
        clock_limb(cells, taps, mpz_getlimbn(arriving.get_mpz_t(), i), n);
        done += n;
    }
    mpz_class rest;
    mpz_fdiv_q_2exp(rest.get_mpz_t(), hi.get_mpz_t(), steps);
    return rest;
}

mpz_class state_of(const mpz_class& hi, const Cells& cells) {
    mpz_class state;
    mpz_mul_2exp(state.get_mpz_t(), hi.get_mpz_t(), kCells);
    state += limbs_value(cells);
    return state;
}

// From -2^256..-1 a step is a floor division by 2: r >> 1 has ones from bit 255 up, so the
// feedback changes nothing. Within 256 steps the state is -1, and -1 stays -1.
mpz_class settled(const mpz_class& state, const mpz_class& count) {
    const unsigned long steps = count < kCells ? count.get_ui() : kCells;
    mpz_class out;
    mpz_fdiv_q_2exp(out.get_mpz_t(), state.get_mpz_t(), steps);
    return out;
}

}  // namespace

mpz_class tap_parity(const mpz_class& value) { return cells_parity(low_limbs(value)); }

// A state of w > 256 bits is clocked step by step for its first w - 256 steps, which bring it
// into [0, 2^256) or [-2^256, -1); from there it jumps, or settles at -1.
mpz_class lfsr_advance_with(const carryless::Form& form, const mpz_class& count,
                            const mpz_class& state, const mpz_class& tap_mask) {
    if (sgn(count) < 0) {
        throw std::invalid_argument("lfsr_advance: negative step count " + count.get_str());
    }
    const Cells taps = low_limbs(tap_mask);
    Cells cells = low_limbs(state);
    mpz_class hi;
    mpz_fdiv_q_2exp(hi.get_mpz_t(), state.get_mpz_t(), kCells);

    // From bit magnitude_bits(hi) up, every bit of hi's two's-complement form is its sign.
    const unsigned long wide = magnitude_bits(hi);
    const unsigned long exact = count < wide ? count.get_ui() : wide;
    hi = clock_exactly(cells, taps, hi, exact);
    const mpz_class rest = count - exact;
    if (sgn(rest) == 0) {
        return state_of(hi, cells);
    }
    if (sgn(hi) < 0) {
        return settled(state_of(hi, cells), rest);
    }
    return limbs_value(jump_cells(form, cells, taps, rest));
}

mpz_class lfsr_advance(const mpz_class& count, const mpz_class& state, const mpz_class& tap_mask) {
    return lfsr_advance_with(carryless::fastest_form(), count, state, tap_mask);
}

mpz_class secure_generator(const mpz_class& index, const mpz_class& initial_state,
                           const mpz_class& tap_mask) {
    if (sgn(index) < 0) {
        throw std::invalid_argument("secure_generator: negative index " + index.get_str());
    }
    return lfsr_advance(index * 256, initial_state, tap_mask);
}

}  // namespace signing
