// Plain extended Euclid and modular inverse: the literal algorithm, an oracle for the fast forms.
#pragma once

#include <gmp.h>
#include <gmpxx.h>

#include "curve/inverse.hpp"

namespace signing::plain {

// The recursion extended_gcd(a, b) = (y', x' - q*y', g) of extended_gcd(b, a tdiv b), unrolled:
// (s0, t0) and (s1, t1) are the coefficients of r0 and r1, so a*s0 + b*t0 == r0 throughout.
inline GcdTriple extended_gcd(const mpz_class& a, const mpz_class& b) {
    mpz_class r0 = a, r1 = b;
    mpz_class s0 = 1, s1 = 0;
    mpz_class t0 = 0, t1 = 1;
    while (r1 != 0) {
        mpz_class q, r;
        mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), r0.get_mpz_t(), r1.get_mpz_t());
        const mpz_class s = s0 - q * s1;
        const mpz_class t = t0 - q * t1;
        r0 = r1;
        r1 = r;
        s0 = s1;
        s1 = s;
        t0 = t1;
        t1 = t;
    }
    return {s0, t0, r0};
}

// x (+ m when x < 0) when the chain ends on exactly 1, else 0; a is taken unreduced.
inline mpz_class mod_inverse(const mpz_class& a, const mpz_class& m) {
    const GcdTriple t = extended_gcd(a, m);
    if (t.g != 1) {
        return 0;
    }
    return t.x < 0 ? mpz_class(t.x + m) : t.x;
}

}  // namespace signing::plain
