// Differential fuzzing: the fast register (its jump in both carry-less product forms), the fast
// inverse and the limb arithmetic modulo 2^255 - 19 against their plain forms, on integers of
// every width and sign.
//
// Input: a selector byte (bit 0: the register; else bit 1: the field; else the inverse), then the
// operands as ByteSource reads them.
#include <gmp.h>
#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "curve/field25519.hpp"
#include "curve/inverse.hpp"
#include "fuzz/fuzz_support.hpp"
#include "nonce/carryless.hpp"
#include "nonce/register.hpp"
#include "nonce/register_forms.hpp"
#include "plain_inverse.hpp"
#include "plain_register.hpp"

namespace {

using signing::fuzz::finding;

std::string operands(const std::string& name, const mpz_class& a, const mpz_class& b,
                     const mpz_class& c) {
    return name + "(" + a.get_str(16) + ", " + b.get_str(16) + ", " + c.get_str(16) + ") [hex]";
}

// Each product form of the jump called directly, whichever the processor would choose.
void check_forms(const mpz_class& count, const mpz_class& state, const mpz_class& tap_mask,
                 const mpz_class& plain) {
    namespace c = signing::carryless;
    if (signing::lfsr_advance_with(c::portable_form(), count, state, tap_mask) != plain) {
        finding("lfsr_advance, portable form", operands("lfsr_advance", count, state, tap_mask));
    }
    if (c::has_pclmul() &&
        signing::lfsr_advance_with(c::pclmul_form(), count, state, tap_mask) != plain) {
        finding("lfsr_advance, pclmul form", operands("lfsr_advance", count, state, tap_mask));
    }
}

void check_register(signing::fuzz::ByteSource& in) {
    const mpz_class count = in.u16() % 4097;
    const mpz_class state = in.integer();
    const mpz_class tap_mask = in.integer();
    // The plain clock runs once: to 256 * index steps for secure_generator, then on to count.
    mpz_class index;
    mpz_fdiv_q_2exp(index.get_mpz_t(), count.get_mpz_t(), 8);
    const mpz_class plain_at_index = signing::plain::lfsr_advance(index * 256, state, tap_mask);
    const mpz_class by_index = signing::secure_generator(index, state, tap_mask);
    if (by_index != plain_at_index) {
        finding("secure_generator", operands("secure_generator", index, state, tap_mask) +
                                        " gives " + by_index.get_str(16) + ", plain form " +
                                        plain_at_index.get_str(16));
    }
    const mpz_class plain =
        signing::plain::lfsr_advance(count - index * 256, plain_at_index, tap_mask);
    const mpz_class fast = signing::lfsr_advance(count, state, tap_mask);
    if (fast != plain) {
        finding("lfsr_advance", operands("lfsr_advance", count, state, tap_mask) + " gives " +
                                    fast.get_str(16) + ", plain form " + plain.get_str(16));
    }
    check_forms(count, state, tap_mask, plain);
    if (signing::tap_parity(state) != signing::plain::tap_parity(state)) {
        finding("tap_parity", state.get_str(16));
    }
}

void check_inverse(signing::fuzz::ByteSource& in) {
    const mpz_class a = in.integer();
    const mpz_class m = in.integer();
    const mpz_class fast = signing::mod_inverse(a, m);
    const mpz_class plain = signing::plain::mod_inverse(a, m);
    if (fast != plain) {
        finding("mod_inverse", "mod_inverse(" + a.get_str(16) + ", " + m.get_str(16) +
                                   ") [hex] gives " + fast.get_str(16) + ", plain form " +
                                   plain.get_str(16));
    }
    // Independent of either form: a non-zero result for m >= 2 is an inverse in [0, m).
    if (m >= 2 && fast != 0) {
        mpz_class check = a * fast - 1;
        mpz_fdiv_r(check.get_mpz_t(), check.get_mpz_t(), m.get_mpz_t());
        if (check != 0 || fast < 0 || fast >= m) {
            finding("mod_inverse is no inverse", a.get_str(16) + " mod " + m.get_str(16));
        }
    }
    const signing::GcdTriple t = signing::extended_gcd(a, m);
    const signing::GcdTriple p = signing::plain::extended_gcd(a, m);
    if (t.x != p.x || t.y != p.y || t.g != p.g) {
        finding("extended_gcd", a.get_str(16) + ", " + m.get_str(16));
    }
}

// The limb arithmetic against floored reductions of the exact results; operands are reduced
// first, since only residues are elements.
void check_field(signing::fuzz::ByteSource& in) {
    namespace f = signing::f25519;
    mpz_class p;
    mpz_ui_pow_ui(p.get_mpz_t(), 2, 255);
    p -= 19;
    const mpz_class a = in.integer();
    const mpz_class b = in.integer();
    const f::Element ea = f::reduced(a);
    const f::Element eb = f::reduced(b);
    const auto expect = [&p, &a, &b](const char* name, const f::Element& got,
                                     const mpz_class& exact) {
        mpz_class want;
        mpz_fdiv_r(want.get_mpz_t(), exact.get_mpz_t(), p.get_mpz_t());
        if (f::to_integer(got) != want) {
            finding(name, operands(name, a, b, p) + " gives " + f::to_integer(got).get_str(16));
        }
    };
    const mpz_class ra = f::to_integer(ea);
    const mpz_class rb = f::to_integer(eb);
    expect("reduced", ea, a);
    expect("add", f::add(ea, eb), ra + rb);
    expect("sub", f::sub(ea, eb), ra - rb);
    expect("mul", f::mul(ea, eb), ra * rb);
    expect("square", f::square(ea), ra * ra);
    const auto small = static_cast<std::uint32_t>(mpz_get_ui(b.get_mpz_t()));
    expect("mul_small", f::mul_small(ea, small), ra * small);
    expect("invert", f::invert(ea), signing::plain::mod_inverse(ra, p));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    signing::fuzz::ByteSource in(data, size);
    const unsigned selector = in.byte();
    if (selector & 1) {
        check_register(in);
    } else if (selector & 2) {
        check_field(in);
    } else {
        check_inverse(in);
    }
    return 0;
}
