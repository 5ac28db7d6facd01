// The Curve25519 domain parameters of RFC 7748, section 4.1, formed at run time.
#include "curve/params.hpp"

#include <gmp.h>

namespace signing {

namespace {

// 2^255 - 19.
mpz_class field_prime() {
    mpz_class prime;
    mpz_ui_pow_ui(prime.get_mpz_t(), 2, 255);
    prime -= 19;
    return prime;
}

// The group has 8*n elements (cofactor 8); the division is exact.
mpz_class base_point_order() {
    const mpz_class group_size("80000000000000000000000000000000a6f7cef517bce6b2c09318d2e7ae9f68",
                               16);
    mpz_class order;
    mpz_tdiv_q_ui(order.get_mpz_t(), group_size.get_mpz_t(), 8);
    return order;
}

// u = 9 and its v-coordinate.
AffinePoint base_point() {
    return {
        mpz_class(9),
        mpz_class("14781619447589544791020593568409986887264606134616475288964881837755586237401",
                  10)};
}

}  // namespace

CurveParams curve25519_params() {
    return {field_prime(), mpz_class(486662), base_point_order(), base_point()};
}

}  // namespace signing
