// Tests of the curve layer: worked points, RFC 7748 and Nettle as independent checks, group laws.
#include <gmp.h>
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <nettle/curve25519.h>

#include <string>
#include <vector>

#include "curve/inverse.hpp"
#include "curve/params.hpp"
#include "curve/point.hpp"
#include "support.hpp"
#include "x25519_support.hpp"

namespace signing {
namespace {

using test_support::field_prime;
using test_support::floor_mod;
using test_support::pow2;
using test_support::test_seed;
using x25519::Bytes;
using x25519::clamp;
using x25519::from_hex;
using x25519::from_little_endian;

const mpz_class kGy(
    "14781619447589544791020593568409986887264606134616475288964881837755586237401");
const mpz_class kOrder(
    "7237005577332262213973186563042994240857116359379907606001950938285454250989");

// Coordinates are printed as whole integers, so two points compare equal in the tests only when
// their coordinates are the same numbers, not merely congruent modulo p.
std::string show(const CurvePoint& q) {
    return q ? "(" + q->x.get_str() + ", " + q->y.get_str() + ")" : "inf";
}

CurvePoint point(const char* x, const char* y) { return AffinePoint{mpz_class(x), mpz_class(y)}; }

const CurvePoint k2G =
    point("14847277145635483483963372537557091634710985132825781088887140890597596352251",
          "8914613091229147831277935472048643066880067899251840418855181793938505594211");
const CurvePoint k3G =
    point("12697861248284385512127539163427099897745340918349830473877503196793995869202",
          "18782504731206017997790968374142055202547214238579664877619644464800823583275");
const CurvePoint k4G =
    point("55094879196667521951171181671895976763495004283458921215716618814842818532335",
          "3326902261410125624348978312040953107588569168976051259550493007501242276912");
const CurvePoint kMinusG =
    point("9", "43114425171068552920764898935933967039370386198203806730763910166200978582548");

// The group law written out literally, every reduction one floored division; the denominators
// go to mod_inverse reduced.
CurvePoint plain_point_add(const CurvePoint& p1, const CurvePoint& p2, const mpz_class& a,
                           const mpz_class& p) {
    // The point at infinity is the neutral element, so the other operand comes back exactly as
    // given, with no reduction of its coordinates.
    if (!p1) {
        return p2;
    }
    if (!p2) {
        return p1;
    }
    const auto& [x1, y1] = *p1;
    const auto& [x2, y2] = *p2;
    // Equality is tested on the integers as given, not on residues. For reduced points of the
    // curve with the same x, different y means y and p - y, whose sum is the point at infinity.
    if (x1 == x2 && y1 != y2) {
        return std::nullopt;
    }
    // With equal x the y values are equal too, so the slope is that of the tangent, otherwise that
    // of the chord. Reducing the denominator first matters because mod_inverse answers 0 for some
    // negative arguments: modulo 11 it gives 0 for -3, but 7 for the same residue written as 8.
    const mpz_class lambda =
        x1 == x2
            ? floor_mod((3 * x1 * x1 + 2 * a * x1 + 1) * mod_inverse(floor_mod(2 * y1, p), p), p)
            : floor_mod((y2 - y1) * mod_inverse(floor_mod(x2 - x1, p), p), p);
    // Example with A = 1 and p = 13: (1, 4) + (2, 1) has lambda = -3, that is 10, so x3 = 100 - 1
    // - 1 - 2 = 96, which is 5, and y3 = 10 * (1 - 5) - 4 = -44, which is 8.
    const mpz_class x3 = floor_mod(lambda * lambda - a - x1 - x2, p);
    return AffinePoint{x3, floor_mod(lambda * (x1 - x3) - y1, p)};
}

class Curve : public ::testing::Test {
  protected:
    // Must stay declared before p, a and g: members are initialised in declaration order, and
    // those three are references into this object.
    const CurveParams params = curve25519_params();
    const mpz_class& p = params.prime;
    const mpz_class& a = params.coeff_a;
    const CurvePoint& g = params.base_point;
    const CurvePoint inf;

    CurvePoint add(const CurvePoint& p1, const CurvePoint& p2) const {
        return point_add(p1, p2, a, p);
    }
    CurvePoint times(const mpz_class& k) const { return multiply_point(k, g, a, p); }

    // y^2 == x^3 + A*x^2 + x (mod p) with both coordinates in [0, p).
    bool on_curve(const CurvePoint& q) const {
        if (!q) {
            return true;
        }
        const auto& [x, y] = *q;
        // The equation below holds for any representative of a residue, so without this range
        // check an unreduced result would pass.
        if (x < 0 || x >= p || y < 0 || y >= p) {
            return false;
        }
        // Horner form of the right-hand side. For x = 9 it is ((9 + 486662) * 9 + 1) * 9 =
        // 39420360, the value the parameter test expects for the square of kGy.
        return floor_mod(y * y - ((x + a) * x + 1) * x, p) == 0;
    }
};

TEST_F(Curve, ParametersAreFormedAsPublished) {
    EXPECT_EQ(p.get_str(),
              "57896044618658097711785492504343953926634992332820282019728792003956564819949");
    EXPECT_EQ(a, 486662);
    EXPECT_EQ(params.order, kOrder);
    const mpz_class group_size(
        "57896044618658097711785492504343953926856930875039260848015607506283634007912");
    EXPECT_EQ(8 * params.order, group_size);
    // By Hasse's theorem the number of points differs from p + 1 by at most 2 * sqrt(p), about
    // 4.8e38; this difference of about 2.2e38 fits that bound.
    EXPECT_EQ(group_size - p, mpz_class("221938542218978828286815502327069187963"));
    EXPECT_TRUE(0 < params.order && params.order < p);
    ASSERT_TRUE(g);
    EXPECT_EQ(g->x, 9);
    EXPECT_EQ(g->y, kGy);
    EXPECT_EQ(floor_mod(kGy * kGy, p), 39420360);
    EXPECT_EQ(show(kMinusG), show(AffinePoint{9, p - kGy}));
}

TEST_F(Curve, PointAddWorkedValues) {
    // The points are held by reference, so each row must name a constant or a fixture member. A
    // temporary written into the table would be gone before the loop reads it.
    struct Case {
        const char* name;
        const CurvePoint& p1;
        const CurvePoint& p2;
        const CurvePoint& expected;
    };
    const std::vector<Case> cases = {
        {"inf + inf", inf, inf, inf},   {"inf + G", inf, g, g},      {"G + inf", g, inf, g},
        {"G + G", g, g, k2G},           {"G + 2G", g, k2G, k3G},     {"2G + G", k2G, g, k3G},
        {"2G + 2G", k2G, k2G, k4G},     {"G + -G", g, kMinusG, inf}, {"-G + G", kMinusG, g, inf},
        {"3G + -G", k3G, kMinusG, k2G},
    };
    for (const Case& c : cases) {
        const CurvePoint sum = add(c.p1, c.p2);
        EXPECT_EQ(show(sum), show(c.expected)) << c.name;
        EXPECT_TRUE(on_curve(sum)) << c.name;
    }
}

TEST_F(Curve, MultiplyPointWorkedValues) {
    const mpz_class& n = params.order;
    struct Case {
        mpz_class k;
        const CurvePoint& expected;
    };
    // The sign of k is dropped: -1 gives G, not -G, which is reached through n - 1 instead. For
    // -(n + 3) the magnitude is n + 3, the n part contributes the point at infinity, and 3G
    // remains.
    const std::vector<Case> cases = {
        {0, inf}, {1, g},   {-1, g},          {2, k2G},   {-2, k2G},    {3, k3G},  {-3, k3G},
        {4, k4G}, {n, inf}, {n - 1, kMinusG}, {n + 1, g}, {2 * n, inf}, {-n, inf}, {-(n + 3), k3G},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(show(times(c.k)), show(c.expected)) << c.k;
    }
    for (const long k : {0, 1, -1, 5, -7}) {
        EXPECT_FALSE(multiply_point(k, inf, a, p)) << k;
    }
    EXPECT_EQ(show(multiply_point(1, k3G, a, p)), show(k3G));
}

TEST_F(Curve, RfcSevenSevenFourEightKeyPairs) {
    for (const x25519::KeyPair& c : x25519::kKeyPairs) {
        // An X25519 public key is just the x-coordinate, so y is not compared. A clamped scalar is
        // 8 * m with m below 2^252; the prime order n is above 2^252 and cannot divide it, so the
        // result is never the point at infinity.
        const CurvePoint q = times(from_little_endian(clamp(from_hex(c.secret))));
        ASSERT_TRUE(q) << c.secret;
        EXPECT_EQ(q->x, from_little_endian(from_hex(c.expected_public))) << c.secret;
    }
}

TEST_F(Curve, AgreesWithNettleOnRandomClampedScalars) {
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(301));
    for (int round = 0; round < 300; ++round) {
        const Bytes secret = x25519::random_bytes(random);
        Bytes nettle_public{};
        // Nettle clamps the scalar itself and therefore gets the raw secret, while multiply_point
        // takes a plain integer and needs the clamping done beforehand.
        curve25519_mul_g(nettle_public.data(), secret.data());
        const CurvePoint q = times(from_little_endian(clamp(secret)));
        ASSERT_TRUE(q);
        ASSERT_EQ(q->x, from_little_endian(nettle_public)) << round;
    }
}

// The denominators x2 - x1 here take both signs, which the reduced inverse must not mind.
TEST_F(Curve, SumOfMultiplesIsTheMultipleOfTheSum) {
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(302));
    const mpz_class& n = params.order;
    // Fixed pairs for the special branches: 0 and n make an operand infinite, 7 and 7 take the
    // tangent, and 11 with n - 11 are opposite points whose sum is infinite.
    std::vector<std::pair<mpz_class, mpz_class>> pairs = {{0, 5}, {7, 7}, {11, n - 11}, {n, 3}};
    for (int round = 0; round < 60; ++round) {
        // Even rounds draw up to 256 bits, which can exceed the 253-bit order; odd rounds grow
        // from 5 bits in round 1 to 237 in round 59, pairing a short scalar with a long one.
        const unsigned long width = round % 2 == 0 ? 256 : 1 + round * 4;
        pairs.emplace_back(random.get_z_bits(width), random.get_z_bits(256));
    }
    // The scalars must not be negative here. As multiplication uses the magnitude, 5 and -3 would
    // add 5G and 3G to 8G, while the multiple for their sum would be 2G.
    for (const auto& [ka, kb] : pairs) {
        const CurvePoint pa = times(ka);
        const CurvePoint pb = times(kb);
        const std::string expected = show(times(ka + kb));
        const CurvePoint ab = add(pa, pb);
        const CurvePoint ba = add(pb, pa);
        EXPECT_EQ(show(ab), expected) << ka << " + " << kb;
        EXPECT_EQ(show(ba), expected) << kb << " + " << ka;
        EXPECT_TRUE(on_curve(pa) && on_curve(pb) && on_curve(ab) && on_curve(ba));
    }
}

TEST_F(Curve, WideScalarIsTakenWhole) {
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(303));
    // Setting bit 19999 makes the scalar exactly 20000 bits wide whatever the random draw gives.
    const mpz_class k = random.get_z_bits(20000) | pow2(19999);
    const mpz_class reduced = floor_mod(k, params.order);
    EXPECT_EQ(show(times(k)), show(times(reduced)));
    // The expected value is again the residue of k, not of -k, because the magnitude is what gets
    // multiplied.
    EXPECT_EQ(show(times(-k)), show(times(reduced)));
}

// Any coordinates, any modulus, unreduced and negative ones among them: point_add gives the
// literal formulas' values.
TEST(PointAdd, AgreesWithTheLiteralFormulasOnAnyIntegers) {
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(20261221));
    const std::vector<mpz_class> moduli = {
        field_prime(),
        pow2(127) - 1,
        pow2(64) - 59,
        3,
        5,
        7,
        11,
        13,
        97,
        2,
        pow2(255),
        pow2(255) - 1,
        mpz_class(
            "115792089210356248762697446949407573530086143415290314195533631308867097853951")};
    // Mostly residues, sometimes wide values; a third of them negative.
    const auto coordinate = [&random](const mpz_class& p) {
        const unsigned long width = mpz_class(random.get_z_range(600)).get_ui();
        mpz_class v = random.get_z_range(p);
        if (random.get_z_range(4) == 0) {
            v = random.get_z_bits(width);
        }
        if (random.get_z_range(3) == 0) {
            v = -v;
        }
        return v;
    };
    for (const mpz_class& p : moduli) {
        for (int trial = 0; trial < 300; ++trial) {
            // The coordinates are drawn independently, so these points need not lie on a curve;
            // the addition formulas never use the curve equation. A braced list is evaluated left
            // to right, which keeps the draws in a fixed order.
            const CurvePoint q1 = AffinePoint{coordinate(p), coordinate(p)};
            CurvePoint q2 = AffinePoint{coordinate(p), coordinate(p)};
            // Two independent draws would practically never coincide for a large modulus, so every
            // fifth trial copies the point to reach the doubling branch, wide and negative
            // coordinates included.
            if (trial % 5 == 0) {
                q2 = q1;  // the tangent
            }
            const mpz_class a = coordinate(p);
            EXPECT_EQ(show(point_add(q1, q2, a, p)), show(plain_point_add(q1, q2, a, p)))
                << "p = " << p << ", " << show(q1) << " + " << show(q2) << ", A = " << a;
        }
    }
}

// multiply_point against the double-and-add loop written out with point_add, for both signs of k:
// on the base point, on the same point with unreduced coordinates, and modulo 2^255 - 1.
TEST(MultiplyPoint, IsTheLoopOfPointAdditions) {
    const CurveParams params = curve25519_params();
    const mpz_class& a = params.coeff_a;
    const AffinePoint& g = *params.base_point;
    const struct {
        const char* name;
        CurvePoint point;
        mpz_class p;
    } cases[] = {
        {"base point", g, params.prime},
        {"unreduced base point", AffinePoint{g.x + params.prime, g.y - params.prime}, params.prime},
        {"modulo 2^255 - 1", g, pow2(255) - 1},
    };
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(7748));
    for (const auto& c : cases) {
        for (int trial = 0; trial < 12; ++trial) {
            // Widths run from 1 bit to 276 bits, past the order of the base point, so the loop can
            // also meet scalars larger than n.
            mpz_class k = random.get_z_bits(trial * 25 + 1);
            if (trial % 2 == 1) {
                k = -k;
            }
            CurvePoint expected;
            const mpz_class magnitude = abs(k);
            // mpz_sizeinbase reports 1 for zero, so k = 0 makes one pass with a clear bit and
            // stays at infinity. For k = 5, binary 101, the passes leave G, 2G and then 4G + G =
            // 5G.
            for (auto bit = mpz_sizeinbase(magnitude.get_mpz_t(), 2); bit-- > 0;) {
                const CurvePoint doubled = point_add(expected, expected, a, c.p);
                const bool set = mpz_tstbit(magnitude.get_mpz_t(), bit) != 0;
                // A clear bit adds the point at infinity, which leaves the doubled value
                // unchanged.
                expected = point_add(set ? c.point : CurvePoint{}, doubled, a, c.p);
            }
            EXPECT_EQ(show(multiply_point(k, c.point, a, c.p)), show(expected))
                << c.name << ", k = " << k;
        }
    }
}

}  // namespace
}  // namespace signing
