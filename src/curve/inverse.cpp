// Extended Euclid with truncating division, and the modular inverse built on it.
#include "curve/inverse.hpp"

#include <gmp.h>

#include <utility>

namespace signing {

namespace {

// The ordinary inverse in [0, m), or 0 when gcd(a, m) != 1.
mpz_class ordinary_inverse(const mpz_class& a, const mpz_class& m) {
    mpz_class inverse;
    // mpz_invert leaves its output undefined when no inverse exists.
    if (mpz_invert(inverse.get_mpz_t(), a.get_mpz_t(), m.get_mpz_t()) == 0) {
        inverse = 0;
    }
    return inverse;
}

mpz_class inverse_from_euclid(const mpz_class& a, const mpz_class& m) {
    GcdTriple t = extended_gcd(a, m);
    if (t.g != 1) {
        return 0;
    }
    if (sgn(t.x) < 0) {
        t.x += m;
    }
    return t.x;
}

// (s0, s1) becomes (s1, s0 - q*s1): one level of the recursion's back-substitution.
void step_coefficients(mpz_class& s0, mpz_class& s1, const mpz_class& q) {
    mpz_submul(s0.get_mpz_t(), q.get_mpz_t(), s1.get_mpz_t());
    s0.swap(s1);
}

}  // namespace

// The recursion returns (y', x' - q*y', g) of the call on (b, r), so its (x, y) is the first row of
// M(q_n)...M(q_1) with M(q) = [[0, 1], [1, -q]]. The loop builds that product from the left, one
// quotient per step, on the same chain of truncated remainders, and gives the same triple.
GcdTriple extended_gcd(const mpz_class& a, const mpz_class& b) {
    mpz_class r0 = a, r1 = b;
    mpz_class s0 = 1, s1 = 0;
    mpz_class t0 = 0, t1 = 1;
    mpz_class q, r;
    while (sgn(r1) != 0) {
        mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), r0.get_mpz_t(), r1.get_mpz_t());
        r0.swap(r1);
        r1.swap(r);
        step_coefficients(s0, s1, q);
        step_coefficients(t0, t1, q);
    }
    return {std::move(s0), std::move(t0), std::move(r0)};
}

// For a >= 0 and m >= 2 every member of the remainder chain is non-negative, so g = gcd(a, m),
// and g == 1 exactly when a is invertible; the Euclid's x then lies in [-m/2, m/2], so x (+ m)
// is the unique inverse in [0, m), which is what mpz_invert yields. Other signs and m < 2 keep
// the Euclid's own signed result.
mpz_class mod_inverse(const mpz_class& a, const mpz_class& m) {
    if (sgn(a) >= 0 && m >= 2) {
        return ordinary_inverse(a, m);
    }
    return inverse_from_euclid(a, m);
}

}  // namespace signing
