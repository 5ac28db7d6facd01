// Arithmetic modulo p = 2^255 - 19 on four 64-bit limbs, for the Montgomery ladder.
#pragma once

#include <gmpxx.h>

#include <cstdint>
#include <optional>

#include "limbs.hpp"

namespace signing::f25519 {

// A residue in [0, p), least significant limb first.
using Element = Limbs256;

// v as an element when 0 <= v < p; nothing otherwise.
std::optional<Element> from_integer(const mpz_class& v);
// Any integer, reduced modulo p (floored).
Element reduced(const mpz_class& v);
mpz_class to_integer(const Element& e);

// Operands and results are residues. A build with SIGNING_CHECK_FIELD defined (the asan preset)
// checks each one and aborts with a message on a value of p or above.
inline Element add(const Element& a, const Element& b);
inline Element sub(const Element& a, const Element& b);
inline Element mul(const Element& a, const Element& b);
inline Element square(const Element& a);
// a * c for a constant c of at most 32 bits, at a fraction of the cost of mul.
inline Element mul_small(const Element& a, std::uint32_t c);
// The inverse of a in [0, p), or 0 for a = 0.
Element invert(const Element& a);

}  // namespace signing::f25519

#include "curve/field25519_inline.hpp"
