// Arithmetic modulo p = 2^255 - 19 on four 64-bit limbs: products fold with 2^256 = 38 (mod p).
#include "curve/field25519.hpp"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

namespace signing::f25519 {

namespace {

static_assert(GMP_NUMB_BITS == 64 && GMP_NAIL_BITS == 0, "an element is four 64-bit limbs");

constexpr std::size_t kLimbs = 4;
constexpr mp_limb_t kFold = 38;  // 2^256 mod p
constexpr Element kPrime = {~mp_limb_t{0} - 18, ~mp_limb_t{0}, ~mp_limb_t{0}, ~mp_limb_t{0} >> 1};

#ifdef SIGNING_CHECK_FIELD
constexpr bool kCheckElements = true;
#else
constexpr bool kCheckElements = false;
#endif

// The contract of every operation: operands and results lie in [0, p). A value outside it is not
// detected by the arithmetic, only by this check, which the sanitizer build switches on.
template <typename... Elements>
void check_elements(const char* operation, const Elements&... values) {
    if constexpr (kCheckElements) {
        if ((... || (mpn_cmp(values.data(), kPrime.data(), kLimbs) >= 0))) {
            std::fprintf(stderr, "f25519::%s: an element is not below p\n", operation);
            std::abort();
        }
    }
}

// A value below 2^256 (at most 2p + 37) brought into [0, p).
void canonicalize(Element& v) {
    while (mpn_cmp(v.data(), kPrime.data(), kLimbs) >= 0) {
        mpn_sub_n(v.data(), v.data(), kPrime.data(), kLimbs);
    }
}

// The eight-limb product t reduced: low + 38 * high, then the carry folded the same way.
Element fold(const std::array<mp_limb_t, 2 * kLimbs>& t) {
    Element r = {t[0], t[1], t[2], t[3]};
    mp_limb_t carry = mpn_addmul_1(r.data(), t.data() + kLimbs, kLimbs, kFold);
    carry = mpn_add_1(r.data(), r.data(), kLimbs, carry * kFold);
    if (carry != 0) {
        // Wrapped past 2^256: r is now below 2^11, so this addition cannot wrap again.
        mpn_add_1(r.data(), r.data(), kLimbs, kFold);
    }
    canonicalize(r);
    return r;
}

// A read-only mpz over the limbs, without a copy.
mpz_srcptr view(mpz_t storage, const Element& e) { return mpz_roinit_n(storage, e.data(), kLimbs); }

}  // namespace

std::optional<Element> from_integer(const mpz_class& v) {
    mpz_t storage;
    if (sgn(v) < 0 || mpz_cmp(v.get_mpz_t(), view(storage, kPrime)) >= 0) {
        return std::nullopt;
    }
    Element e{};
    for (std::size_t i = 0; i < mpz_size(v.get_mpz_t()); ++i) {
        e[i] = mpz_getlimbn(v.get_mpz_t(), static_cast<mp_size_t>(i));
    }
    return e;
}

Element reduced(const mpz_class& v) {
    mpz_t storage;
    mpz_class r;
    mpz_fdiv_r(r.get_mpz_t(), v.get_mpz_t(), view(storage, kPrime));
    return *from_integer(r);
}

mpz_class to_integer(const Element& e) {
    mpz_t storage;
    return mpz_class(view(storage, e));
}

Element add(const Element& a, const Element& b) {
    check_elements("add", a, b);
    // a + b < 2p < 2^256: no carry out of the top limb.
    Element r;
    mpn_add_n(r.data(), a.data(), b.data(), kLimbs);
    canonicalize(r);
    check_elements("add", r);
    return r;
}

Element sub(const Element& a, const Element& b) {
    check_elements("sub", a, b);
    Element r;
    if (mpn_sub_n(r.data(), a.data(), b.data(), kLimbs) != 0) {
        mpn_add_n(r.data(), r.data(), kPrime.data(), kLimbs);
    }
    check_elements("sub", r);
    return r;
}

Element mul(const Element& a, const Element& b) {
    check_elements("mul", a, b);
    std::array<mp_limb_t, 2 * kLimbs> t;
    mpn_mul_n(t.data(), a.data(), b.data(), kLimbs);
    const Element r = fold(t);
    check_elements("mul", r);
    return r;
}

Element square(const Element& a) {
    check_elements("square", a);
    std::array<mp_limb_t, 2 * kLimbs> t;
    mpn_sqr(t.data(), a.data(), kLimbs);
    const Element r = fold(t);
    check_elements("square", r);
    return r;
}

// GMP's extended gcd on the limbs (U = a + p, V = p): G = U*S + V*T, so S*a = G (mod p), and
// G = 1 exactly when a has an inverse; then S, with |S| < p/2, is it up to the sign.
Element invert(const Element& a) {
    check_elements("invert", a);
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
    check_elements("invert", s);
    return s;
}

}  // namespace signing::f25519
