// Affine points of the Montgomery curve y^2 = x^3 + A*x^2 + x over Z/p, and their group law.
#pragma once

#include <gmpxx.h>

#include <optional>

namespace signing {

struct AffinePoint {
    mpz_class x;
    mpz_class y;
};

// Absent is the point at infinity.
using CurvePoint = std::optional<AffinePoint>;

CurvePoint point_add(const CurvePoint& p1, const CurvePoint& p2, const mpz_class& a,
                     const mpz_class& p);

// |k| * point by double-and-add over the bits of |k|, most significant first.
CurvePoint multiply_point(const mpz_class& k, const CurvePoint& point, const mpz_class& a,
                          const mpz_class& p);

}  // namespace signing
