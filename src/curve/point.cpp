// The affine group law of y^2 = x^3 + A*x^2 + x over Z/p, and double-and-add scalar multiples.
#include "curve/point.hpp"

#include <gmp.h>

#include "curve/inverse.hpp"
#include "curve/residue.hpp"
#include "limbs.hpp"

namespace signing {

namespace {

// The integers one point addition works in, kept across the additions of a multiplication so
// that their limbs are allocated once.
struct Scratch {
    mpz_class lambda;
    mpz_class t;
    mpz_class inverse;
};

// lambda = (3*x^2 + 2*A*x + 1) / (2*y) mod p.
void tangent_slope(const AffinePoint& q, const mpz_class& a, const mpz_class& p, Scratch& s) {
    mpz_mul_2exp(s.t.get_mpz_t(), q.y.get_mpz_t(), 1);
    // mod_inverse yields 0 for many negative arguments; the reduced 2*y has the same inverse.
    reduce(s.t, p);
    s.inverse = mod_inverse(s.t, p);
    // (3*x + 2*A)*x + 1 is the numerator 3*x^2 + 2*A*x + 1 in fewer operations.
    mpz_mul_ui(s.t.get_mpz_t(), q.x.get_mpz_t(), 3);
    mpz_addmul_ui(s.t.get_mpz_t(), a.get_mpz_t(), 2);
    mpz_mul(s.lambda.get_mpz_t(), s.t.get_mpz_t(), q.x.get_mpz_t());
    mpz_add_ui(s.lambda.get_mpz_t(), s.lambda.get_mpz_t(), 1);
    mpz_mul(s.t.get_mpz_t(), s.lambda.get_mpz_t(), s.inverse.get_mpz_t());
    reduce(s.t, p);
    s.lambda.swap(s.t);
}

// lambda = (y2 - y1) / (x2 - x1) mod p.
void chord_slope(const AffinePoint& q1, const AffinePoint& q2, const mpz_class& p, Scratch& s) {
    mpz_sub(s.t.get_mpz_t(), q2.x.get_mpz_t(), q1.x.get_mpz_t());
    // mod_inverse yields 0 for about half the negative x2 - x1; the reduced one is never negative.
    reduce(s.t, p);
    s.inverse = mod_inverse(s.t, p);
    mpz_sub(s.t.get_mpz_t(), q2.y.get_mpz_t(), q1.y.get_mpz_t());
    mpz_mul(s.lambda.get_mpz_t(), s.t.get_mpz_t(), s.inverse.get_mpz_t());
    reduce(s.lambda, p);
}

// x3 = lambda^2 - A - x1 - x2, y3 = lambda*(x1 - x3) - y1, both mod p; r is neither q1 nor q2.
void sum_from_slope(AffinePoint& r, const AffinePoint& q1, const AffinePoint& q2,
                    const mpz_class& a, const mpz_class& p, Scratch& s) {
    mpz_mul(r.x.get_mpz_t(), s.lambda.get_mpz_t(), s.lambda.get_mpz_t());
    mpz_sub(r.x.get_mpz_t(), r.x.get_mpz_t(), a.get_mpz_t());
    mpz_sub(r.x.get_mpz_t(), r.x.get_mpz_t(), q1.x.get_mpz_t());
    mpz_sub(r.x.get_mpz_t(), r.x.get_mpz_t(), q2.x.get_mpz_t());
    reduce(r.x, p);
    mpz_sub(s.t.get_mpz_t(), q1.x.get_mpz_t(), r.x.get_mpz_t());
    mpz_mul(r.y.get_mpz_t(), s.t.get_mpz_t(), s.lambda.get_mpz_t());
    mpz_sub(r.y.get_mpz_t(), r.y.get_mpz_t(), q1.y.get_mpz_t());
    reduce(r.y, p);
}

// sum = p1 + p2, written into storage that may already hold limbs; sum is neither operand.
void add_into(CurvePoint& sum, const CurvePoint& p1, const CurvePoint& p2, const mpz_class& a,
              const mpz_class& p, Scratch& s) {
    if (!p1 || !p2) {
        sum = p1 ? p1 : p2;
        return;
    }
    const AffinePoint& q1 = *p1;
    const AffinePoint& q2 = *p2;
    const bool same_x = q1.x == q2.x;
    if (same_x && q1.y != q2.y) {
        sum.reset();
        return;
    }
    if (same_x) {
        tangent_slope(q1, a, p, s);
    } else {
        chord_slope(q1, q2, p, s);
    }
    if (!sum) {
        sum.emplace();
    }
    sum_from_slope(*sum, q1, q2, a, p, s);
}

bool magnitude_bit(const mpz_class& k, mp_bitcnt_t bit) {
    // mpz_tstbit reads two's complement; the limbs hold the magnitude.
    return (mpz_getlimbn(k.get_mpz_t(), static_cast<mp_size_t>(bit / GMP_NUMB_BITS)) >>
            (bit % GMP_NUMB_BITS)) &
           1;
}

}  // namespace

CurvePoint point_add(const CurvePoint& p1, const CurvePoint& p2, const mpz_class& a,
                     const mpz_class& p) {
    Scratch scratch;
    CurvePoint sum;
    add_into(sum, p1, p2, a, p, scratch);
    return sum;
}

// The loop form of the recursion on the truncated half of k: the same point additions in the
// same order, with no stack depth that grows with k. The sign of k changes neither.
CurvePoint multiply_point(const mpz_class& k, const CurvePoint& point, const mpz_class& a,
                          const mpz_class& p) {
    Scratch scratch;
    const CurvePoint absent;
    CurvePoint result;
    CurvePoint doubled;
    for (auto bit = magnitude_bits(k); bit-- > 0;) {
        add_into(doubled, result, result, a, p, scratch);
        add_into(result, magnitude_bit(k, bit) ? point : absent, doubled, a, p, scratch);
    }
    return result;
}

}  // namespace signing
