// The domain parameters of Curve25519 in Montgomery form (RFC 7748, section 4.1).
#pragma once

#include <gmpxx.h>

#include "curve/point.hpp"

namespace signing {

struct CurveParams {
    mpz_class prime;    // p = 2^255 - 19
    mpz_class coeff_a;  // A = 486662
    mpz_class order;    // n, the prime order of base_point
    CurvePoint base_point;
};

CurveParams curve25519_params();

}  // namespace signing
