// What several test programs share: whole-integer helpers, bytes in hexadecimal, random integers,
// and the seed of every test on random inputs.
#pragma once

#include <gmp.h>
#include <gmpxx.h>

#include <array>
#include <charconv>
#include <cstdlib>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace signing::test_support {

// v mod m, floored, written here rather than taken from the product, so that the tests' literal
// formulas do not share the code they check.
inline mpz_class floor_mod(const mpz_class& v, const mpz_class& m) {
    mpz_class r;
    mpz_fdiv_r(r.get_mpz_t(), v.get_mpz_t(), m.get_mpz_t());
    return r;
}

// Bytes as lower-case hexadecimal digits, two a byte, for traces and digest comparisons.
inline std::string hex(std::string_view bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (const char byte : bytes) {
        out += kDigits[static_cast<unsigned char>(byte) >> 4];
        out += kDigits[static_cast<unsigned char>(byte) & 0x0F];
    }
    return out;
}

inline mpz_class pow2(unsigned long k) {
    mpz_class value;
    mpz_ui_pow_ui(value.get_mpz_t(), 2, k);
    return value;
}

// p = 2^255 - 19, the prime of Curve25519's field.
inline mpz_class field_prime() { return pow2(255) - 19; }

// The seed of a test's random inputs: the test's own fixed one, so that every run draws the same
// inputs, unless SIGNING_TEST_SEED holds a decimal number, which then replaces it. The seed is
// printed, so the output of a failed test (ctest shows it) says how to replay the failure.
inline unsigned long test_seed(unsigned long fixed) {
    unsigned long seed = fixed;
    if (const char* text = std::getenv("SIGNING_TEST_SEED"); text != nullptr && *text != '\0') {
        const std::string_view digits(text);
        const auto [end, error] =
            std::from_chars(digits.data(), digits.data() + digits.size(), seed);
        if (error != std::errc{} || end != digits.data() + digits.size()) {
            throw std::invalid_argument("SIGNING_TEST_SEED is not a decimal number: " +
                                        std::string(digits));
        }
    }
    std::cout << "seed " << seed << std::endl;
    return seed;
}

// Random integers of either sign in two mixes of widths.
class RandomIntegers {
  public:
    explicit RandomIntegers(unsigned long seed) { random_.seed(seed); }

    // At most one of the widths around the limb boundaries and the curve's sizes, 0 to 512 bits.
    mpz_class at_limb_widths() {
        static constexpr std::array<unsigned long, 14> widths = {0,  1,   2,   3,   8,   63,  64,
                                                                 65, 128, 253, 255, 256, 257, 512};
        const mpz_class v = random_.get_z_bits(widths[below(widths.size())]);
        return coin() ? v : mpz_class(-v);
    }

    // A quarter of them the values at the edges of 2^256 and 2^257, a quarter of exactly 255, 256,
    // 257, 320, 512 or 513 bits, and half of exactly 1 to 1000 bits.
    mpz_class across_2_256() {
        const unsigned long pick = below(16);
        if (pick < 4) {
            const std::vector<mpz_class> edges = {0,
                                                  1,
                                                  -1,
                                                  pow2(255),
                                                  pow2(256) - 1,
                                                  pow2(256),
                                                  pow2(256) + 1,
                                                  -pow2(256),
                                                  -pow2(256) - 1,
                                                  -pow2(256) + 1,
                                                  pow2(257) - 1,
                                                  -pow2(257)};
            return edges[below(edges.size())];
        }
        const std::vector<unsigned long> widths = {255, 256, 257, 320, 512, 513};
        const unsigned long width = pick < 8 ? widths[below(widths.size())] : 1 + below(1000);
        mpz_class value = random_.get_z_bits(width);
        mpz_setbit(value.get_mpz_t(), width - 1);
        return below(2) == 0 ? value : mpz_class(-value);
    }

    // In [-bound, bound].
    mpz_class small(long bound) { return random_.get_z_range(2 * bound + 1) - bound; }

    bool coin() { return random_.get_z_bits(1) == 0; }

  private:
    unsigned long below(unsigned long bound) {
        return mpz_class(random_.get_z_range(bound)).get_ui();
    }

    gmp_randclass random_{gmp_randinit_default};
};

}  // namespace signing::test_support
