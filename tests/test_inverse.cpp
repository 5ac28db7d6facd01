// Tests of extended_gcd and mod_inverse: worked values, the literal recursion, the plain oracle.
#include <gmp.h>
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "curve/inverse.hpp"
#include "plain_inverse.hpp"
#include "support.hpp"

namespace signing {
namespace {

using test_support::field_prime;
using test_support::floor_mod;
using test_support::pow2;
using test_support::RandomIntegers;
using test_support::test_seed;

std::string show(const GcdTriple& t) {
    return "(" + t.x.get_str() + ", " + t.y.get_str() + ", " + t.g.get_str() + ")";
}

// The recursive definition word for word; its depth follows the width of b (under 400 here).
GcdTriple recursive_gcd(const mpz_class& a, const mpz_class& b) {
    // The last divisor is returned with its sign, so g can be negative: (-3, 0) gives (1, 0, -3).
    if (b == 0) {
        return {1, 0, a};
    }
    mpz_class q, r;
    // Truncated division gives the remainder the sign of a, and that decides the sign of g. For
    // (-1, 11) the quotient is 0 and the remainder -1, which ends in g = -1; a floored division
    // would lead to another triple.
    mpz_tdiv_qr(q.get_mpz_t(), r.get_mpz_t(), a.get_mpz_t(), b.get_mpz_t());
    const GcdTriple inner = recursive_gcd(b, r);
    // The inner call gives b * x + r * y = g; putting in r = a - q * b yields a * y + b * (x - q *
    // y) = g. For (3, 11), q is 0 and the inner triple (-1, 4, 1) becomes (4, -1, 1).
    return {inner.y, inner.x - q * inner.y, inner.g};
}

// In each row a * x + b * y = g, for example 240 * -9 + 46 * 47 = 2.
struct GcdCase {
    long a, b, x, y, g;
};

TEST(ExtendedGcd, WorkedValuesIncludingTheSignOfG) {
    const std::vector<GcdCase> cases = {
        {3, 11, 4, -1, 1},    {10, 11, -1, 1, 1},    {14, 11, 4, -5, 1},      {-2, 11, 5, 1, 1},
        {-1, 11, 1, 0, -1},   {-3, 11, 4, 1, -1},    {0, 11, 0, 1, 11},       {22, 11, 0, 1, 11},
        {-3, 0, 1, 0, -3},    {0, 0, 1, 0, 0},       {7, 0, 1, 0, 7},         {240, 46, -9, 47, 2},
        {-240, 46, 9, 47, 2}, {240, -46, 9, 47, -2}, {-240, -46, -9, 47, -2},
    };
    for (const GcdCase& c : cases) {
        const std::string expected = show({c.x, c.y, c.g});
        EXPECT_EQ(show(extended_gcd(c.a, c.b)), expected) << c.a << ", " << c.b;
        EXPECT_EQ(show(plain::extended_gcd(c.a, c.b)), expected) << c.a << ", " << c.b;
    }
}

TEST(ModInverse, WorkedValuesModulo11) {
    struct Case {
        long a, expected;
    };
    // The result is x modulo 11 when g is exactly 1, otherwise 0. For 10 the x is -1, giving 10.
    // For -3 the triple has g = -1, so the answer is 0 although the residue 8 is invertible; -2
    // has g = 1 and x = 5.
    const std::vector<Case> cases = {
        {3, 4},  {10, 10}, {14, 4}, {0, 0},  {22, 0}, {-1, 0}, {-3, 0},  {-4, 0},
        {-6, 0}, {-9, 0},  {-2, 5}, {-5, 2}, {-7, 3}, {-8, 4}, {-10, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mod_inverse(c.a, 11), c.expected) << c.a;
        EXPECT_EQ(plain::mod_inverse(c.a, 11), c.expected) << c.a;
    }
}

TEST(ModInverse, WorkedValuesModuloTheFieldPrime) {
    const mpz_class p = field_prime();
    EXPECT_EQ(mod_inverse(2, p), pow2(254) - 9);
    EXPECT_EQ(mod_inverse(2, p), (p + 1) / 2);
    EXPECT_EQ(mod_inverse(-2, p), (p - 1) / 2);
    // Congruent arguments may differ in result: -1 gives 0, while p - 1 is its own inverse.
    // Callers that need the inverse of a residue must reduce first.
    EXPECT_EQ(mod_inverse(-1, p), 0);
    EXPECT_EQ(mod_inverse(p - 1, p), p - 1);
    EXPECT_EQ(mod_inverse(p, p), 0);
}

TEST(ModInverse, ModulusOneGivesZero) {
    for (const long a : {-5, -1, 0, 1, 2, 7}) {
        EXPECT_EQ(mod_inverse(a, 1), 0) << a;
    }
}

// Pairs from every shape of input: special moduli, multiples, shared factors, plain random.
std::pair<mpz_class, mpz_class> random_pair(RandomIntegers& random, int round) {
    static const std::array<long, 7> special_moduli = {-2, -1, 0, 1, 2, 3, 11};
    switch (round % 6) {
        case 0:
            // Dividing the round by 6 before taking the index steps through the seven moduli in
            // turn, since round % 6 is the same each time this case runs.
            return {random.at_limb_widths(), special_moduli[round / 6 % special_moduli.size()]};
        case 1: {
            const mpz_class m = random.at_limb_widths();
            return {m * random.small(5), m};
        }
        case 2: {
            const mpz_class f = random.at_limb_widths();
            return {f * random.at_limb_widths(), f * random.at_limb_widths()};
        }
        case 3:
            return {random.small(40), random.small(40)};
        case 4: {
            const mpz_class p = field_prime();
            // The explicit mpz_class gives both arms of the conditional one type; a GMP
            // subtraction on its own yields an expression object.
            return {
                random.coin() ? random.at_limb_widths() : mpz_class(random.at_limb_widths() - p),
                p};
        }
        default:
            return {random.at_limb_widths(), random.at_limb_widths()};
    }
}

TEST(ExtendedGcd, LoopsGiveTheTripleOfTheRecursion) {
    RandomIntegers random(test_seed(109));
    for (int round = 0; round < 6000; ++round) {
        const auto [a, b] = random_pair(random, round);
        const std::string expected = show(recursive_gcd(a, b));
        ASSERT_EQ(show(extended_gcd(a, b)), expected) << a << ", " << b;
        ASSERT_EQ(show(plain::extended_gcd(a, b)), expected) << a << ", " << b;
    }
}

TEST(ModInverse, FastPathEqualsThePlainForm) {
    RandomIntegers random(test_seed(110));
    int inverses = 0;
    for (int round = 0; round < 30000; ++round) {
        const auto [a, m] = random_pair(random, round);
        const mpz_class result = mod_inverse(a, m);
        ASSERT_EQ(result, plain::mod_inverse(a, m)) << a << ", " << m;
        // Zero stands for no inverse and has no product to check. A nonzero result must be below m
        // and satisfy a * result = 1 modulo m, a check that does not rely on the plain form.
        if (m >= 2 && result != 0) {
            ++inverses;
            ASSERT_LT(result, m);
            ASSERT_EQ(floor_mod(a * result - 1, m), 0) << a << ", " << m;
        }
    }
    EXPECT_GT(inverses, 3000);  // the inputs reach the inverse path, not only the zero result
}

}  // namespace
}  // namespace signing
