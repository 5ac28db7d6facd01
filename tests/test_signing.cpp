// Tests of the signing step: the digest, the fixed signatures of known nonces, and verification.
#include <gmp.h>
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/signing.hpp"
#include "curve/inverse.hpp"
#include "curve/params.hpp"
#include "curve/point.hpp"
#include "nonce/register.hpp"
#include "support.hpp"

namespace signing {
namespace {

using test_support::floor_mod;
using test_support::pow2;
using test_support::test_seed;

const mpz_class kZ("79862023290109857481720700691376072646110043320092162542909511015656077056517");

class Signing : public ::testing::Test {
  protected:
    const CurveParams params = curve25519_params();
    const mpz_class& n = params.order;

    CurvePoint times(const mpz_class& k, const CurvePoint& point) const {
        return multiply_point(k, point, params.coeff_a, params.prime);
    }

    // With tap mask 0 every clock step is a plain right shift, so this seed gives k at N + 45.
    static GeneratorSeed seed_giving(const mpz_class& k, int count) {
        return {k << (256 * (count + 45)), 0};
    }

    // ECDSA verification of z under Q = d*G; returns u1*G + u2*Q, which must be k*G.
    CurvePoint verification_point(const Signature& sig, const mpz_class& d) const {
        const mpz_class w = mod_inverse(sig.s, n);
        const CurvePoint u1g = times(floor_mod(kZ * w, n), params.base_point);
        const CurvePoint u2q = times(floor_mod(sig.r * w, n), times(d, params.base_point));
        return point_add(u1g, u2q, params.coeff_a, params.prime);
    }
};

TEST_F(Signing, MessageValueIsTheWholeDigest) {
    EXPECT_EQ(message_value(), kZ);
    EXPECT_EQ(message_value().get_str(16),
              "b0904da7f0af5c84d70e3937f8bc2ebf750bf1f9257cd06fd69a568015f6da05");
}

TEST_F(Signing, KnownNonces) {
    const mpz_class d("123456789012345678901234567890");
    const mpz_class two256 = pow2(256);
    // Tap mask 1 rotates the 256 cells, so a state below 2^256 comes back at every index.
    const struct {
        const char* name;
        GeneratorSeed seed;
        int count;
        Signature expected;
    } cases[] = {
        {"state 0", {0, 12345}, 1, {0, 0}},
        {"state 0, N 100", {0, -1}, 100, {0, 0}},
        {"k = 1", {1, 1}, 7, {9, floor_mod(kZ + 9 * d, n)}},
        {"k = n", {n, 1}, 50, {0, 0}},
        {"k = 2n", {2 * n, 1}, 3, {0, 0}},
        {"k = -1 from -1", {-1, 7}, 1, {9, 0}},
        {"k = -1 from -2^256", {-two256, 3}, 100, {9, 0}},
        {"k = -1 from -12345", {-12345, two256 - 1}, 42, {9, 0}},
    };
    for (const auto& c : cases) {
        const Signature sig = make_signature(c.count, c.seed, d, params);
        EXPECT_EQ(sig.r, c.expected.r) << c.name;
        EXPECT_EQ(sig.s, c.expected.s) << c.name;
    }
}

// A key of a million bytes: s must be the literal (z + r*d) mod n with the whole key (k = 1).
TEST_F(Signing, LongKeyIsTakenWhole) {
    mpz_class d;
    mpz_ui_pow_ui(d.get_mpz_t(), 255, 1000000);
    d += 12345;
    const Signature sig = make_signature(7, {1, 1}, d, params);
    EXPECT_EQ(sig.r, 9);
    EXPECT_EQ(sig.s, floor_mod(kZ + 9 * d, n));
}

TEST_F(Signing, NonceAboveOrderActsAsItsResidue) {
    const mpz_class d = 77;
    for (const mpz_class& small : {mpz_class(1), mpz_class(5), mpz_class(pow2(200) + 3)}) {
        const Signature reduced = make_signature(9, {small, 1}, d, params);
        const Signature wide = make_signature(9, {small + n, 1}, d, params);
        EXPECT_EQ(wide.r, reduced.r);
        EXPECT_EQ(wide.s, reduced.s);
    }
}

// r comes from |k| mod n by the ladder: for a nonce wider than 256 bits it must equal the plain
// double-and-add over every bit of k, for either sign and for multiples of n.
TEST_F(Signing, WideNonceMatchesWholeScalarProduct) {
    const mpz_class d("98765432109876543210");
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(20240611));
    std::vector<mpz_class> nonces;
    for (const unsigned long bits : {257UL, 258UL, 300UL, 511UL, 777UL, 1000UL}) {
        const mpz_class k = random.get_z_bits(bits - 1) + pow2(bits - 1);
        nonces.push_back(k);
        nonces.push_back(-k);
    }
    nonces.push_back(n * pow2(400));
    nonces.push_back(-n * pow2(10));
    for (const mpz_class& k : nonces) {
        const int count = 1;
        const Signature sig = make_signature(count, seed_giving(k, count), d, params);
        const CurvePoint whole = times(k, params.base_point);
        const mpz_class r = whole ? floor_mod(whole->x, n) : mpz_class(0);
        EXPECT_EQ(sig.r, r) << k.get_str(16);
        EXPECT_EQ(sig.s, floor_mod(mod_inverse(k, n) * (kZ + r * d), n)) << k.get_str(16);
    }
}

// A seed of each kind: 256-bit, wider than 256 bits (so k is wide too), negative, small; taps of
// both signs.
GeneratorSeed random_seed(gmp_randclass& random, int kind, int count) {
    const mpz_class tap = random.get_z_bits(256);
    switch (kind % 5) {
        case 0:
            return {random.get_z_bits(256), tap};
        case 1:
            return {random.get_z_bits(256 * (count + 46) + kind), tap};
        case 2:
            return {-mpz_class(random.get_z_bits(1 + kind % 600)), tap};
        case 3:
            return {random.get_z_bits(1 + kind % 64), kind % 2 == 0 ? mpz_class(1) : tap};
        default:
            return {random.get_z_bits(256), -tap};
    }
}

// make_signature against the signing equation written out with the plain multiply_point.
TEST_F(Signing, MatchesThePlainComputationOnRandomSeeds) {
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(1108));
    for (int round = 0; round < 300; ++round) {
        const int count = 1 + round % 100;
        const GeneratorSeed seed = random_seed(random, round, count);
        const mpz_class d = random.get_z_bits(8 * (round % 40));
        const mpz_class k = secure_generator(count + 45, seed.initial_state, seed.tap_mask);
        const CurvePoint big_r = times(k, params.base_point);
        const mpz_class r = floor_mod(big_r ? big_r->x : mpz_class(0), n);
        const Signature sig = make_signature(count, seed, d, params);
        EXPECT_EQ(sig.r, r) << "round " << round << ", k = " << k.get_str(16);
        EXPECT_EQ(sig.s, floor_mod(mod_inverse(k, n) * (kZ + r * d), n)) << "round " << round;
    }
}

// For non-negative seeds the pair verifies under d*G, and the verification point is the nonce's
// point for the N that was passed.
TEST_F(Signing, SignaturesVerify) {
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(7));
    int verified = 0;
    for (int round = 0; round < 12; ++round) {
        const GeneratorSeed seed{random.get_z_bits(256), random.get_z_bits(256)};
        const mpz_class d = random.get_z_bits(8 * (1 + round * 5));
        const int count = 1 + static_cast<int>(mpz_class(random.get_z_range(100)).get_si());
        const Signature sig = make_signature(count, seed, d, params);
        ASSERT_TRUE(sig.r >= 0 && sig.r < n && sig.s >= 0 && sig.s < n);
        if (sig.r == 0 || sig.s == 0) {
            continue;
        }
        const CurvePoint point = verification_point(sig, d);
        ASSERT_TRUE(point.has_value());
        EXPECT_EQ(floor_mod(point->x, n), sig.r);
        const mpz_class k = secure_generator(count + 45, seed.initial_state, seed.tap_mask);
        const CurvePoint nonce_point = times(floor_mod(k, n), params.base_point);
        ASSERT_TRUE(nonce_point.has_value());
        EXPECT_EQ(point->x, nonce_point->x);
        EXPECT_EQ(point->y, nonce_point->y);
        ++verified;
    }
    EXPECT_GE(verified, 10);
}

}  // namespace
}  // namespace signing
