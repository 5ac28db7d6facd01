// Modular inverse by the extended Euclidean algorithm on signed integers, truncating division.
#pragma once

#include <gmpxx.h>

namespace signing {

// a*x + b*y == g, where g is the last non-zero member of the remainder chain (it carries a sign).
struct GcdTriple {
    mpz_class x;
    mpz_class y;
    mpz_class g;
};

GcdTriple extended_gcd(const mpz_class& a, const mpz_class& b);

// x (+ m when x < 0) when extended_gcd(a, m) ends on g == 1; otherwise 0. a is not reduced first.
mpz_class mod_inverse(const mpz_class& a, const mpz_class& m);

}  // namespace signing
