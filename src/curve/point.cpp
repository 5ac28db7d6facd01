// The affine group law of y^2 = x^3 + A*x^2 + x over Z/p, and double-and-add scalar multiples.
#include "curve/point.hpp"

#include <gmp.h>

#include <utility>

#include "curve/inverse.hpp"

namespace signing {

namespace {

// Floored: the result lies in [0, p) for p > 0, whatever the sign of v.
void reduce(mpz_class& v, const mpz_class& p) {
    mpz_fdiv_r(v.get_mpz_t(), v.get_mpz_t(), p.get_mpz_t());
}

// (3*x^2 + 2*A*x + 1) / (2*y) mod p.
mpz_class tangent_slope(const AffinePoint& q, const mpz_class& a, const mpz_class& p) {
    mpz_class t;
    mpz_mul_2exp(t.get_mpz_t(), q.y.get_mpz_t(), 1);
    // mod_inverse yields 0 for many negative arguments; the reduced 2*y has the same inverse.
    reduce(t, p);
    const mpz_class inverse = mod_inverse(t, p);
    // (3*x + 2*A)*x + 1 is the numerator 3*x^2 + 2*A*x + 1 in fewer operations.
    mpz_mul_ui(t.get_mpz_t(), q.x.get_mpz_t(), 3);
    mpz_addmul_ui(t.get_mpz_t(), a.get_mpz_t(), 2);
    mpz_mul(t.get_mpz_t(), t.get_mpz_t(), q.x.get_mpz_t());
    mpz_add_ui(t.get_mpz_t(), t.get_mpz_t(), 1);
    mpz_mul(t.get_mpz_t(), t.get_mpz_t(), inverse.get_mpz_t());
    reduce(t, p);
    return t;
}

// (y2 - y1) / (x2 - x1) mod p.
mpz_class chord_slope(const AffinePoint& q1, const AffinePoint& q2, const mpz_class& p) {
    mpz_class t;
    mpz_sub(t.get_mpz_t(), q2.x.get_mpz_t(), q1.x.get_mpz_t());
    // mod_inverse yields 0 for about half the negative x2 - x1; the reduced one is never negative.
    reduce(t, p);
    const mpz_class inverse = mod_inverse(t, p);
    mpz_sub(t.get_mpz_t(), q2.y.get_mpz_t(), q1.y.get_mpz_t());
    mpz_mul(t.get_mpz_t(), t.get_mpz_t(), inverse.get_mpz_t());
    reduce(t, p);
    return t;
}

// x3 = lambda^2 - A - x1 - x2, y3 = lambda*(x1 - x3) - y1, both mod p.
AffinePoint sum_from_slope(const mpz_class& lambda, const AffinePoint& q1, const AffinePoint& q2,
                           const mpz_class& a, const mpz_class& p) {
    AffinePoint r;
    mpz_mul(r.x.get_mpz_t(), lambda.get_mpz_t(), lambda.get_mpz_t());
    mpz_sub(r.x.get_mpz_t(), r.x.get_mpz_t(), a.get_mpz_t());
    mpz_sub(r.x.get_mpz_t(), r.x.get_mpz_t(), q1.x.get_mpz_t());
    mpz_sub(r.x.get_mpz_t(), r.x.get_mpz_t(), q2.x.get_mpz_t());
    reduce(r.x, p);
    mpz_sub(r.y.get_mpz_t(), q1.x.get_mpz_t(), r.x.get_mpz_t());
    mpz_mul(r.y.get_mpz_t(), r.y.get_mpz_t(), lambda.get_mpz_t());
    mpz_sub(r.y.get_mpz_t(), r.y.get_mpz_t(), q1.y.get_mpz_t());
    reduce(r.y, p);
    return r;
}

}  // namespace

CurvePoint point_add(const CurvePoint& p1, const CurvePoint& p2, const mpz_class& a,
                     const mpz_class& p) {
    if (!p1) {
        return p2;
    }
    if (!p2) {
        return p1;
    }
    const AffinePoint& q1 = *p1;
    const AffinePoint& q2 = *p2;
    const bool same_x = q1.x == q2.x;
    if (same_x && q1.y != q2.y) {
        return std::nullopt;
    }
    const mpz_class lambda = same_x ? tangent_slope(q1, a, p) : chord_slope(q1, q2, p);
    return sum_from_slope(lambda, q1, q2, a, p);
}

// The loop form of the recursion on the truncated half of k: the same point_add calls in the same
// order, with no stack depth that grows with k. The sign of k changes neither calls nor result.
CurvePoint multiply_point(const mpz_class& k, const CurvePoint& point, const mpz_class& a,
                          const mpz_class& p) {
    if (sgn(k) == 0) {
        return std::nullopt;
    }
    const mpz_class magnitude = abs(k);
    const CurvePoint absent;
    CurvePoint result;
    for (auto bit = mpz_sizeinbase(magnitude.get_mpz_t(), 2); bit-- > 0;) {
        const CurvePoint doubled = point_add(result, result, a, p);
        const bool set = mpz_tstbit(magnitude.get_mpz_t(), bit) != 0;
        result = point_add(set ? point : absent, doubled, a, p);
    }
    return result;
}

}  // namespace signing
