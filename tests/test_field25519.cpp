// Tests of the four-limb arithmetic modulo 2^255 - 19 against the same operations on whole
// integers.
#include <gmp.h>
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "curve/field25519.hpp"
#include "support.hpp"

namespace signing {
namespace {

using test_support::field_prime;
using test_support::floor_mod;
using test_support::pow2;
using test_support::test_seed;

// Edge residues (0, 1, p - 1, limbs all ones, powers of two at limb boundaries) and random ones.
std::vector<mpz_class> residues(const mpz_class& p) {
    std::vector<mpz_class> values = {0, 1, 2, 19, 38, p - 1, p - 2, p - 38, (p + 1) / 2};
    // All of these stay below p, even 2^254 + 1, as the test dereferences the result of
    // from_integer without checking it. At a limb boundary, 2^64 - 1 fills the lowest limb and
    // adding 1 must carry into the next.
    for (unsigned long bits : {63UL, 64UL, 127UL, 128UL, 191UL, 192UL, 254UL}) {
        const mpz_class power = pow2(bits);
        values.insert(values.end(), {power - 1, power, power + 1});
    }
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(25519));
    for (int i = 0; i < 60; ++i) {
        values.push_back(random.get_z_range(p));
    }
    return values;
}

TEST(Field25519, OperationsAgreeWithWholeIntegers) {
    const mpz_class p = field_prime();
    const std::vector<mpz_class> values = residues(p);
    for (const mpz_class& a : values) {
        const f25519::Element ea = *f25519::from_integer(a);
        EXPECT_EQ(f25519::to_integer(f25519::square(ea)), floor_mod(a * a, p)) << a;
        mpz_class inverse;
        // mpz_invert returns 0 when there is no inverse, which for a prime p happens here just for
        // a = 0. The expected value is then set by hand, fixing the rule that invert maps 0 to 0.
        if (mpz_invert(inverse.get_mpz_t(), a.get_mpz_t(), p.get_mpz_t()) == 0) {
            inverse = 0;
        }
        EXPECT_EQ(f25519::to_integer(f25519::invert(ea)), inverse) << a;
        for (const std::uint32_t c : {0U, 1U, 9U, 38U, 121665U, 0xffffffffU}) {
            EXPECT_EQ(f25519::to_integer(f25519::mul_small(ea, c)), floor_mod(a * c, p))
                << a << " * " << c;
        }
        // Both orders of each pair occur, and so does a = b, so sub is tried with a borrow as
        // well: 0 - 1 must give p - 1.
        for (const mpz_class& b : values) {
            const f25519::Element eb = *f25519::from_integer(b);
            EXPECT_EQ(f25519::to_integer(f25519::add(ea, eb)), floor_mod(a + b, p));
            EXPECT_EQ(f25519::to_integer(f25519::sub(ea, eb)), floor_mod(a - b, p));
            EXPECT_EQ(f25519::to_integer(f25519::mul(ea, eb)), floor_mod(a * b, p));
        }
    }
}

TEST(Field25519, OnlyResiduesAreElements) {
    const mpz_class p = field_prime();
    EXPECT_TRUE(f25519::from_integer(p - 1));
    EXPECT_FALSE(f25519::from_integer(p));
    EXPECT_FALSE(f25519::from_integer(-1));
    for (const mpz_class& v :
         {mpz_class(-1), mpz_class(p), mpz_class(-p * p - 5), mpz_class(p * 7 + 3)}) {
        // Unlike from_integer, reduced accepts any integer and takes the floored residue: -1
        // becomes p - 1, -p * p - 5 becomes p - 5, and 7p + 3 becomes 3.
        EXPECT_EQ(f25519::to_integer(f25519::reduced(v)), floor_mod(v, p)) << v;
    }
}

#ifdef SIGNING_CHECK_FIELD
// The checking build stops on an operand of p or above instead of computing with it.
TEST(Field25519DeathTest, CheckedBuildStopsOnValuesOutsideTheField) {
    // In this style GoogleTest runs the test binary anew for each death test, instead of
    // continuing in a forked copy of a process that may have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const mpz_class p = field_prime();
    const f25519::Element one = *f25519::from_integer(1);
    // These are the smallest value outside the field, then 2^255 + 18, and 2p + 37 = 2^256 - 1,
    // the largest that four 64-bit limbs can hold.
    for (const mpz_class& v : {mpz_class(p), mpz_class(p + 37), mpz_class(2 * p + 37)}) {
        f25519::Element outside{};
        // Writes the limbs directly, least significant first, because from_integer would refuse
        // such a value.
        mpz_export(outside.data(), nullptr, -1, sizeof(mp_limb_t), 0, 0, v.get_mpz_t());
        EXPECT_DEATH(f25519::add(one, outside), "add: an element is not below p") << v;
        EXPECT_DEATH(f25519::sub(outside, one), "sub: an element is not below p") << v;
        EXPECT_DEATH(f25519::mul(outside, one), "mul: an element is not below p") << v;
        EXPECT_DEATH(f25519::square(outside), "square: an element is not below p") << v;
        EXPECT_DEATH(f25519::mul_small(outside, 9), "mul_small: an element is not below p") << v;
        EXPECT_DEATH(f25519::invert(outside), "invert: an element is not below p") << v;
    }
}
#endif

}  // namespace
}  // namespace signing
