// Carry-less products of polynomials over GF(2) below x^256: a PCLMULQDQ form and a portable form.
#pragma once

#include <array>
#include <cstdint>

#include "limbs.hpp"

namespace signing::carryless {

// Coefficient i of a polynomial is bit i % 64 of limb i / 64, least significant limb first: the
// register's cells read as a polynomial.
using Poly256 = Limbs256;
using Poly512 = std::array<std::uint64_t, 8>;

// One way to multiply: the full product of two polynomials, and the square of one.
struct Form {
    Poly512 (*product)(const Poly256&, const Poly256&);
    Poly512 (*square)(const Poly256&);
};

// Plain 64-bit code for any processor.
Form portable_form();

// Whether this processor has PCLMULQDQ; pclmul_form's functions may run only where it has.
bool has_pclmul();
Form pclmul_form();

// The PCLMULQDQ form where the processor has it, else the portable one.
Form fastest_form();

}  // namespace signing::carryless
