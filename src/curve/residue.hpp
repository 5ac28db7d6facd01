// Floored residues of whole integers, for the group law and the signing equation.
#pragma once

#include <gmp.h>
#include <gmpxx.h>

namespace signing {

// v mod m, floored: in [0, m) for m > 0 whatever the sign of v (C++'s % takes the sign of v).
inline mpz_class floor_mod(const mpz_class& v, const mpz_class& m) {
    mpz_class r;
    mpz_fdiv_r(r.get_mpz_t(), v.get_mpz_t(), m.get_mpz_t());
    return r;
}

// v = floor_mod(v, m) in v's own limbs, for a loop that keeps its integers' storage.
inline void reduce(mpz_class& v, const mpz_class& m) {
    mpz_fdiv_r(v.get_mpz_t(), v.get_mpz_t(), m.get_mpz_t());
}

}  // namespace signing
