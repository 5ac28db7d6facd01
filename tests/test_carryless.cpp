// Tests of the carry-less products: both forms against shift-and-add over GF(2) on whole integers.
#include <gmp.h>
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <vector>

#include "nonce/carryless.hpp"
#include "support.hpp"

namespace signing::carryless {
namespace {

using test_support::pow2;
using test_support::test_seed;

template <class Poly>
mpz_class value_of(const Poly& poly) {
    mpz_class value;
    // Order -1 puts the least significant word first and endian 0 uses the machine's byte order,
    // the same layout that poly_of writes.
    mpz_import(value.get_mpz_t(), poly.size(), -1, sizeof(poly[0]), 0, 0, poly.data());
    return value;
}

Poly256 poly_of(const mpz_class& value) {
    // Zeroing is needed because mpz_export writes only the words the value occupies, none for 0.
    // It does not know the array's size, so the value must fit.
    Poly256 poly{};
    mpz_export(poly.data(), nullptr, -1, sizeof(poly[0]), 0, 0, value.get_mpz_t());
    return poly;
}

// The sum over GF(2) of b shifted by each set bit of a.
mpz_class plain_product(const mpz_class& a, const mpz_class& b) {
    mpz_class product = 0;
    // For a = 0 mpz_sizeinbase returns 1, so one clear bit is tested and the product stays 0. With
    // a = b = 3 the terms 3 and 6 XOR to 5, not 9, as no carries propagate.
    for (mp_bitcnt_t i = 0; i < mpz_sizeinbase(a.get_mpz_t(), 2); ++i) {
        if (mpz_tstbit(a.get_mpz_t(), i) != 0) {
            product ^= b << i;
        }
    }
    return product;
}

std::vector<mpz_class> operands() {
    const mpz_class top = pow2(256);
    // These edges set all 256 bits, the highest alone, both ends, and bits 61 to 63, just under a
    // 64-bit boundary.
    std::vector<mpz_class> values = {0, 1, 2, top - 1, top / 2, top / 2 + 1, mpz_class(0xE) << 60};
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(201));
    for (int i = 0; i < 40; ++i) {
        values.push_back(random.get_z_bits(256));
    }
    return values;
}

void expect_form_matches_plain(const Form& form) {
    const std::vector<mpz_class> values = operands();
    for (const mpz_class& a : values) {
        EXPECT_EQ(value_of(form.square(poly_of(a))), plain_product(a, a)) << a.get_str(16);
        // Each pair is tried in both orders, so a form that treats its operands differently is
        // caught.
        for (const mpz_class& b : values) {
            ASSERT_EQ(value_of(form.product(poly_of(a), poly_of(b))), plain_product(a, b))
                << a.get_str(16) << " * " << b.get_str(16) << " [hex]";
        }
    }
}

TEST(Carryless, PortableFormMatchesShiftAndAdd) { expect_form_matches_plain(portable_form()); }

TEST(Carryless, PclmulFormMatchesShiftAndAdd) {
    // This check must come first, since executing the instruction on a processor without it would
    // kill the test program.
    if (!has_pclmul()) {
        GTEST_SKIP() << "this processor has no PCLMULQDQ";
    }
    expect_form_matches_plain(pclmul_form());
}

}  // namespace
}  // namespace signing::carryless
