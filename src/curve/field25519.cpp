// Elements to and from integers, and the field inverse; the arithmetic is in field25519_inline.hpp.
#include "curve/field25519.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace signing::f25519 {

namespace {

using detail::kLimbs;
using detail::kPrime;

}  // namespace

void detail::report_outside_field(const char* operation) {
    std::fprintf(stderr, "f25519::%s: an element is not below p\n", operation);
    std::abort();
}

std::optional<Element> from_integer(const mpz_class& v) {
    mpz_t storage;
    if (sgn(v) < 0 || mpz_cmp(v.get_mpz_t(), limbs_view(storage, kPrime)) >= 0) {
        return std::nullopt;
    }
    return low_limbs(v);
}

Element reduced(const mpz_class& v) {
    mpz_t storage;
    mpz_class r;
    mpz_fdiv_r(r.get_mpz_t(), v.get_mpz_t(), limbs_view(storage, kPrime));
    return *from_integer(r);
}

mpz_class to_integer(const Element& e) { return limbs_value(e); }

// GMP's extended gcd on the limbs (U = a + p, V = p): G = U*S + V*T, so S*a = G (mod p), and
// G = 1 exactly when a has an inverse; then S, with |S| < p/2, is it up to the sign.
Element invert(const Element& a) {
    detail::check_elements("invert", a);
    std::array<mp_limb_t, kLimbs> u;
    std::array<mp_limb_t, kLimbs> v = kPrime;
    mpn_add_n(u.data(), a.data(), kPrime.data(), kLimbs);  // a + p < 2^256: no carry
    std::array<mp_limb_t, kLimbs> g;
    std::array<mp_limb_t, kLimbs + 1> cofactor{};
    mp_size_t cofactor_size = 0;
    const mp_size_t g_size =
        mpn_gcdext(g.data(), cofactor.data(), &cofactor_size, u.data(), kLimbs, v.data(), kLimbs);
    if (g_size != 1 || g[0] != 1) {
        return Element{};
    }
    Element s{};
    std::copy_n(cofactor.begin(), std::abs(cofactor_size), s.begin());
    if (cofactor_size < 0) {
        mpn_sub_n(s.data(), kPrime.data(), s.data(), kLimbs);
    }
    detail::check_elements("invert", s);
    return s;
}

}  // namespace signing::f25519
