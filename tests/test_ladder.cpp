// Tests of the Montgomery ladder: multiply_point as the plain form, RFC 7748's vectors, Nettle.
#include <gmp.h>
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <nettle/curve25519.h>

#include <string>
#include <vector>

#include "curve/ladder.hpp"
#include "curve/params.hpp"
#include "curve/point.hpp"
#include "support.hpp"
#include "x25519_support.hpp"

namespace signing {
namespace {

using namespace x25519;
using test_support::floor_mod;
using test_support::test_seed;

// RFC 7748 runs the ladder over 255 bits, the width of a clamped scalar.
constexpr unsigned long kRfcSteps = 255;

class Ladder : public ::testing::Test {
  protected:
    const CurveParams params = curve25519_params();
    const mpz_class& n = params.order;
    const mpz_class& u = params.base_point->x;

    // The plain form: the x-coordinate of multiply_point(k, G, A, p), 0 for the point at infinity.
    mpz_class plain_x(const mpz_class& k) const {
        const CurvePoint q = multiply_point(k, params.base_point, params.coeff_a, params.prime);
        return q ? q->x : mpz_class(0);
    }

    // As the signing step runs it: on |k| mod n, over the bits of n.
    mpz_class ladder_on_residue(const mpz_class& k) const {
        return ladder_x(floor_mod(abs(k), n), u, mpz_sizeinbase(n.get_mpz_t(), 2));
    }

    // Both ways to the ladder against the plain form; the unreduced one where k fits 256 steps, so
    // that the ladder also passes through multiples of n.
    void expect_plain_x(const mpz_class& k) const {
        const mpz_class expected = plain_x(k);
        EXPECT_EQ(ladder_on_residue(k), expected) << "k = " << k;
        if (k >= 0 && mpz_sizeinbase(k.get_mpz_t(), 2) <= 256) {
            EXPECT_EQ(ladder_x(k, u, 256), expected) << "unreduced k = " << k;
        }
    }
};

TEST_F(Ladder, WorkedScalars) {
    // The x-coordinates of 2G, 3G and 4G.
    const mpz_class x2(
        "14847277145635483483963372537557091634710985132825781088887140890597596352251");
    const mpz_class x3(
        "12697861248284385512127539163427099897745340918349830473877503196793995869202");
    const mpz_class x4(
        "55094879196667521951171181671895976763495004283458921215716618814842818532335");
    const struct {
        mpz_class k;
        mpz_class x;
    } cases[] = {
        {0, 0}, {1, 9},     {-1, 9}, {2, x2},    {-2, x2},   {3, x3},        {4, x4},
        {n, 0}, {n - 1, 9}, {-n, 0}, {n + 1, 9}, {2 * n, 0}, {-(n + 3), x3}, {2 * n + 2, x2},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ladder_on_residue(c.k), c.x) << "k = " << c.k;
        expect_plain_x(c.k);
    }
}

// Every width up to 260 bits and every fourth one up to 1000, both signs.
TEST_F(Ladder, RandomScalarsOfEveryWidth) {
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(7748));
    for (unsigned long width = 1; width <= 1000; ++width) {
        if (width > 260 && width % 4 != 0) {
            continue;
        }
        mpz_class k = random.get_z_bits(width - 1);
        mpz_setbit(k.get_mpz_t(), width - 1);
        expect_plain_x(width % 2 == 0 ? k : mpz_class(-k));
    }
}

TEST(LadderRfc7748, PublicKeysOfSectionSixOne) {
    for (const KeyPair& c : kKeyPairs) {
        EXPECT_EQ(ladder_x(from_little_endian(clamp(from_hex(c.secret))), 9, kRfcSteps),
                  from_little_endian(from_hex(c.expected_public)))
            << c.secret;
    }
}

// Section 5.2: points other than the base point, and the function iterated on its own output.
Bytes x25519_function(const Bytes& scalar, Bytes u) {
    u[31] &= 127;  // decodeUCoordinate; a value of p or above is taken modulo p
    const mpz_class x =
        ladder_x(from_little_endian(clamp(scalar)), from_little_endian(u), kRfcSteps);
    return to_little_endian(x);
}

TEST(LadderRfc7748, VectorsOfSectionFiveTwo) {
    const struct {
        const char* scalar;
        const char* u;
        const char* expected;
    } cases[] = {
        {"a546e36bf0527c9d3b16154b82465edd62144c0ac1fc5a18506a2244ba449ac4",
         "e6db6867583030db3594c1a424b15f7c726624ec26b3353b10a903a6d0ab1c4c",
         "c3da55379de9c6908e94ea4df28d084f32eccf03491c71f754b4075577a28552"},
        {"4b66e9d4d1b4673c5ad22691957d6af5c11b6421e0ea01d42ca4169e7918ba0d",
         "e5210f12786811d3f4b7959d0538ae2c31dbe7106fc03c3efc4cd549c715a493",
         "95cbde9476e8907d7aade45cb4b873f88b595a68799fa152e6f8f7647aac7957"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(x25519_function(from_hex(c.scalar), from_hex(c.u)), from_hex(c.expected))
            << c.scalar;
    }
    Bytes k = from_hex("0900000000000000000000000000000000000000000000000000000000000000");
    Bytes u = k;
    for (int iteration = 1; iteration <= 1000; ++iteration) {
        const Bytes next = x25519_function(k, u);
        u = k;
        k = next;
        if (iteration == 1) {
            EXPECT_EQ(k,
                      from_hex("422c8e7a6227d7bca1350b3e2bb7279f7897b87bb6854b783c60e80311ae3079"));
        }
    }
    EXPECT_EQ(k, from_hex("684cf59ba83309552800ef566f2f4d3c1c3887c49360e3875f2eb94d99532c51"));
}

// Nettle clamps the little-endian scalar itself and returns the little-endian x-coordinate.
TEST(LadderNettle, AgreesOnRandomClampedScalars) {
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(25519));
    for (int round = 0; round < 3000; ++round) {
        const Bytes secret = random_bytes(random);
        Bytes nettle_public{};
        curve25519_mul_g(nettle_public.data(), secret.data());
        ASSERT_EQ(ladder_x(from_little_endian(clamp(secret)), 9, kRfcSteps),
                  from_little_endian(nettle_public))
            << "round " << round;
    }
}

}  // namespace
}  // namespace signing
