// Tests of the register generator: worked values, the range rules, the plain clock as oracle.
#include <gmp.h>
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "nonce/carryless.hpp"
#include "nonce/register.hpp"
#include "nonce/register_forms.hpp"
#include "plain_register.hpp"
#include "support.hpp"

namespace signing {
namespace {

using test_support::pow2;
using test_support::RandomIntegers;
using test_support::test_seed;

mpz_class floor_shift(const mpz_class& value, unsigned long bits) {
    return plain::shift_right(value, bits);
}

// The remainder of a floored division by 2^bits, so it lies in 0..2^bits - 1 even for a negative
// value: low_bits(-1, 8) is 255. These are the low bits of the two's complement.
mpz_class low_bits(const mpz_class& value, unsigned long bits) {
    mpz_class low;
    mpz_fdiv_r_2exp(low.get_mpz_t(), value.get_mpz_t(), bits);
    return low;
}

TEST(TapParity, CountsBitsZeroTo255OfTheTwosComplement) {
    struct Case {
        mpz_class value;
        int parity;
    };
    // A negative value has endless ones above its top bit, of which only those up to bit 255
    // count. So -1 gives 256 ones and parity 0, -2 lacks bit 0 and gives 255 ones and parity 1,
    // and -2^255 has bit 255 alone in range. In 2^900 + 6 the high bit falls outside and the two
    // ones of 6 cancel.
    const std::vector<Case> cases = {
        {-1, 0},
        {-2, 1},
        {pow2(255), 1},
        {pow2(256), 0},
        {pow2(256) - 1, 0},
        {0, 0},
        {pow2(256) + 1, 1},
        {7, 1},
        {-pow2(256), 0},
        {-pow2(255), 1},
        {pow2(900) + 6, 0},
        {-pow2(700) - 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tap_parity(c.value), c.parity) << c.value;
        EXPECT_EQ(plain::tap_parity(c.value), c.parity) << c.value;
    }
}

struct StepCase {
    unsigned long steps;
    mpz_class state;
    mpz_class tap_mask;
    mpz_class expected;
};

// Holds the fast form and the plain clock to the same worked value, so that an error shared by
// both cannot pass as agreement.
void expect_steps(const std::vector<StepCase>& cases) {
    for (const StepCase& c : cases) {
        const std::string where = std::to_string(c.steps) + " steps from " + c.state.get_str() +
                                  ", taps " + c.tap_mask.get_str();
        EXPECT_EQ(lfsr_advance(c.steps, c.state, c.tap_mask), c.expected) << where;
        EXPECT_EQ(plain::lfsr_advance(c.steps, c.state, c.tap_mask), c.expected) << where;
    }
}

TEST(LfsrAdvance, WorkedSteps) {
    const mpz_class top = pow2(255);
    // One step shifts the state right by one and ORs the parity of the tapped bits into bit 255.
    // From 1 with taps 11 (bits 0, 1 and 3), step 1 sets bit 255; that bit reaches cell 3 after
    // 253 steps and cell 1 after 255, so steps 254 and 256 feed in a one as well. After step 256
    // the three ones stand at bits 0, 253 and 255.
    expect_steps({
        {0, -5, 7, -5},
        {0, pow2(300) + 5, 1, pow2(300) + 5},
        {1, 1, 1, top},
        {1, top, 1, pow2(254)},
        {2, 1, 1, pow2(254)},
        {1, 7, 7, top + 3},  // three tapped ones
        {1, 6, 7, 3},        // two tapped ones
        {1, 7, -1, top + 3},
        {1, 3, -1, 1},
        {1, 1, top + 1, top},
        {2, 1, top + 1, top + pow2(254)},
        {3, 1, top + 1, top + pow2(254) + pow2(253)},
        {256, 1, top + 1, pow2(256) - 1},
        {256, 1, 11, top + pow2(253) + 1},
        // The feedback meets the bit from cell 256 by OR, not XOR.
        {1, pow2(256) + 1, 1, top},
        {256, pow2(256) + 1, 1, 1},
        {256, pow2(256), 1, 1},
    });
}

TEST(LfsrAdvance, TapMaskZeroIsAFlooredShift) {
    const std::vector<mpz_class> states = {pow2(256) - 1, pow2(600) + 12345, -pow2(700) - 3, -1};
    for (const mpz_class& state : states) {
        // The longest state here has 701 bits, so 1000 steps outlast them all: the positive ones
        // end at 0, the negative ones at -1.
        for (const unsigned long steps : {1UL, 256UL, 512UL, 1000UL}) {
            EXPECT_EQ(lfsr_advance(steps, state, 0), floor_shift(state, steps))
                << state << " >> " << steps;
        }
    }
}

// Tap mask 1 feeds bit 0 back into bit 255, so a step rotates the 256 cells. One index is 256
// steps, a full turn; index 3 is three turns.
TEST(SecureGenerator, IndexOneWithTapMaskOneRotatesBack) {
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(101));
    std::vector<mpz_class> states = {1, 2, pow2(255), pow2(256) - 1};
    for (int i = 0; i < 8; ++i) {
        states.push_back(random.get_z_bits(256));
    }
    for (const mpz_class& state : states) {
        EXPECT_EQ(secure_generator(1, state, 1), state) << state;
        EXPECT_EQ(secure_generator(3, state, 1), state) << state;
    }
}

TEST(SecureGenerator, StateZeroStaysZero) {
    // With no ones in the state there is no feedback, whatever the mask, and index 0 takes no
    // steps at all. The items are spelled as mpz_class because the braced list needs a single
    // element type.
    for (const mpz_class& mask :
         {mpz_class(0), mpz_class(1), mpz_class(-1), mpz_class(pow2(255) + 1)}) {
        for (const int index : {0, 1, 3}) {
            EXPECT_EQ(secure_generator(index, 0, mask), 0) << mask << " at " << index;
        }
    }
}

// All bits from 256 up are ones in these states, so each step shifts a one into bit 255 and the
// feedback ORed onto it changes nothing. After 256 steps the cells are all ones, which is -1, and
// -1 stays put under further steps, hence the same result at index 2.
TEST(SecureGenerator, StatesFromMinus2To256UpToMinusOneSettleAtMinusOne) {
    const std::vector<mpz_class> states = {
        -1, -2, -pow2(255), -pow2(256), -pow2(256) + 1, -pow2(200) - 12345};
    const std::vector<mpz_class> masks = {0, 1, 7, -1, pow2(255) + 1, pow2(256) + 1};
    for (const mpz_class& state : states) {
        for (const mpz_class& mask : masks) {
            for (const int index : {1, 2}) {
                EXPECT_EQ(secure_generator(index, state, mask), -1)
                    << state << " taps " << mask << " at " << index;
            }
        }
    }
}

TEST(SecureGenerator, OnlyBitsZeroTo255OfTheTapMaskCount) {
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(102));
    for (int i = 0; i < 20; ++i) {
        const mpz_class state = random.get_z_bits(256);
        const mpz_class mask = random.get_z_bits(256);
        const mpz_class expected = secure_generator(2, state, mask);
        // Adding 2^256 or subtracting 2^300 leaves the mask the same modulo 2^256, and so in bits
        // 0..255; the second also makes it negative.
        EXPECT_EQ(secure_generator(2, state, mask + pow2(256)), expected);
        EXPECT_EQ(secure_generator(2, state, mask - pow2(300)), expected);
    }
    EXPECT_EQ(secure_generator(1, 5, pow2(256) + 1), secure_generator(1, 5, 1));
    EXPECT_EQ(secure_generator(1, 5, -1), secure_generator(1, 5, pow2(256) - 1));
}

TEST(LfsrAdvance, NegativeCountOrIndexThrows) {
    EXPECT_THROW(lfsr_advance(-1, 5, 7), std::invalid_argument);
    // The low 64 bits of -2^100 are all zero, so a sign check made after narrowing the count would
    // miss it.
    EXPECT_THROW(lfsr_advance(-pow2(100), 5, 7), std::invalid_argument);
    EXPECT_THROW(secure_generator(-1, 5, 7), std::invalid_argument);
    EXPECT_THROW(plain::lfsr_advance(-1, 5, 7), std::invalid_argument);
}

// The plain clock runs once to the largest count; the fast form starts afresh at each checkpoint.
void expect_matches_plain(const mpz_class& state, const mpz_class& mask,
                          const std::vector<unsigned long>& counts) {
    // This variable does not hide the namespace in plain::clock_step, since a name before :: is
    // looked up among namespaces and types only.
    mpz_class plain = state;
    unsigned long clocked = 0;
    for (const unsigned long count : counts) {
        // clocked carries over from one count to the next, so the counts must ascend: a smaller
        // one after a larger would be compared with a state clocked too far.
        for (; clocked < count; ++clocked) {
            plain = plain::clock_step(plain, mask);
        }
        const mpz_class fast = lfsr_advance(count, state, mask);
        ASSERT_EQ(fast, plain) << count << " steps from " << state.get_str(16) << ", taps "
                               << mask.get_str(16) << " [hex]";
    }
    if (sgn(state) < 0) {
        EXPECT_LT(plain, 0) << state;
    }
    // The shift takes a state below 2^256 to below 2^255, and the feedback adds at most 2^255, so
    // the state stays within the 256 cells.
    if (sgn(state) >= 0 && state < pow2(256)) {
        EXPECT_TRUE(sgn(plain) >= 0 && plain < pow2(256)) << state;
    }
}

TEST(LfsrAdvance, MatchesThePlainClockOnRandomInputs) {
    RandomIntegers integers(test_seed(103));
    for (int i = 0; i < 500; ++i) {
        const mpz_class state = integers.across_2_256();
        const mpz_class mask = integers.across_2_256();
        expect_matches_plain(state, mask, {0, 1, 63, 64, 65, 255, 256, 257});
        // A failed ASSERT returns from the helper alone; this check ends the test at the first
        // mismatch instead of going on to later inputs.
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
    for (int i = 0; i < 6; ++i) {
        const mpz_class state = integers.across_2_256();
        const mpz_class mask = integers.across_2_256();
        expect_matches_plain(state, mask, {1000, 4096, 11008});
        if (::testing::Test::HasFatalFailure()) {
            return;
        }
    }
}

TEST(SecureGenerator, MatchesThePlainFormAtIndex43) {
    RandomIntegers integers(test_seed(104));
    for (int i = 0; i < 3; ++i) {
        const mpz_class state = integers.across_2_256();
        const mpz_class mask = integers.across_2_256();
        EXPECT_EQ(secure_generator(43, state, mask), plain::secure_generator(43, state, mask))
            << state.get_str(16) << ", taps " << mask.get_str(16) << " [hex]";
    }
}

// After c steps the part above the cells is floor(state / 2^(256 + c)), and the cells depend only
// on bits 0..255 + c of the state, so the plain clock on those bits alone gives them.
TEST(LfsrAdvance, MillionBitStateAdvances37120Steps) {
    // This is 256 * 145, so bits 0..37375 of the state decide the cells.
    constexpr unsigned long kSteps = 37120;
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(105));
    const mpz_class mask = random.get_z_bits(256);
    mpz_class wide = random.get_z_bits(1000000);
    // get_z_bits may return a shorter number; setting bit 999999 makes the state exactly a million
    // bits wide.
    mpz_setbit(wide.get_mpz_t(), 999999);
    for (const mpz_class& state : {wide, mpz_class(-wide)}) {
        const mpz_class fast = lfsr_advance(kSteps, state, mask);
        EXPECT_EQ(floor_shift(fast, 256), floor_shift(state, 256 + kSteps));
        const mpz_class cells = plain::lfsr_advance(kSteps, low_bits(state, 256 + kSteps), mask);
        EXPECT_EQ(low_bits(fast, 256), low_bits(cells, 256));
    }
}

struct NamedForm {
    const char* name;
    carryless::Form form;
};

// Both product forms, each called directly; pclmul only where the processor has it.
std::vector<NamedForm> forms() {
    std::vector<NamedForm> all = {{"portable", carryless::portable_form()}};
    if (carryless::has_pclmul()) {
        all.push_back({"pclmul", carryless::pclmul_form()});
    }
    return all;
}

struct Register {
    const char* what;
    mpz_class state;
    mpz_class tap_mask;
};

mpz_class random_of_width(gmp_randclass& random, unsigned long bits) {
    mpz_class value = random.get_z_bits(bits);
    // Setting the top bit makes the width exact. bits must be at least 1, since bits - 1 would
    // wrap at 0.
    mpz_setbit(value.get_mpz_t(), bits - 1);
    return value;
}

// The tap masks the reduction finds hardest or easiest, and the state ranges that reach the jump
// differently: directly, after exact steps, or never.
std::vector<Register> registers() {
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(106));
    const mpz_class state = random.get_z_bits(256);
    const mpz_class taps = random_of_width(random, 256);
    mpz_class even_taps = random.get_z_bits(256);
    mpz_clrbit(even_taps.get_mpz_t(), 0);
    // The order counts: the test of every count to 3000 takes the first five entries. A braced
    // list is evaluated left to right, so the draws come in a fixed order and a seed gives the
    // same registers again.
    return {
        {"random taps with cell 255", state, taps},
        {"cell 0 untapped", state, even_taps},
        {"only cell 255 tapped", state, pow2(255)},
        {"state of 300 bits", random_of_width(random, 300), taps},
        {"negative state of 400 bits", -random_of_width(random, 400), taps},
        {"random taps, narrow state", random.get_z_bits(200), random.get_z_bits(255)},
        {"negative random taps", random_of_width(random, 256), -random_of_width(random, 300)},
        {"tap mask 0", state, 0},
        {"tap mask 1", state, 1},
        {"all cells tapped", state, -1},
        {"state 0", 0, taps},
        {"state 1", 1, taps},
        {"state 1, all cells tapped", 1, -1},
        {"state of 600 bits", random_of_width(random, 600), random.get_z_bits(256)},
        {"negative 256-bit state", -random_of_width(random, 256), taps},
        {"state -1", -1, taps},
    };
}

// The plain clock runs once across the sorted counts; every form starts afresh at each.
void expect_forms_match_plain(const Register& r, std::vector<unsigned long> counts) {
    // Sorting the local copy lets one pass of the clock serve counts given in any order; a
    // repeated count adds no steps and is just compared again.
    std::sort(counts.begin(), counts.end());
    const std::vector<NamedForm> all = forms();
    mpz_class plain = r.state;
    unsigned long clocked = 0;
    for (const unsigned long count : counts) {
        for (; clocked < count; ++clocked) {
            plain = plain::clock_step(plain, r.tap_mask);
        }
        for (const NamedForm& f : all) {
            // A mismatch ends the run for this register only; the callers go on to the next one.
            ASSERT_EQ(lfsr_advance_with(f.form, count, r.state, r.tap_mask), plain)
                << f.name << ", " << r.what << ", " << count << " steps from "
                << r.state.get_str(16) << ", taps " << r.tap_mask.get_str(16) << " [hex]";
        }
    }
}

TEST(LfsrAdvanceForms, MatchThePlainClockAtEveryCountTo3000) {
    const std::vector<Register> all = registers();
    std::vector<unsigned long> counts(3001);
    for (unsigned long c = 0; c < counts.size(); ++c) {
        counts[c] = c;
    }
    for (std::size_t i = 0; i < 5; ++i) {
        expect_forms_match_plain(all[i], counts);
    }
}

TEST(LfsrAdvanceForms, MatchThePlainClockAtTheProgramsCountsAndRandomOnes) {
    // Indices 43, 44 and 46 to 145 at 256 steps each: 11008, 11264, then 11776 up to 37120.
    std::vector<unsigned long> program = {256 * 43, 256 * 44};
    for (unsigned long index = 46; index <= 145; ++index) {
        program.push_back(256 * index);
    }
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(107));
    for (const Register& r : registers()) {
        std::vector<unsigned long> counts = program;
        for (int i = 0; i < 40; ++i) {
            counts.push_back(mpz_class(random.get_z_range(40000)).get_ui());
        }
        expect_forms_match_plain(r, counts);
    }
}

// Counts past unsigned long, where no plain clock reaches: tap mask 1 rotates the 256 cells, so
// only the count mod 256 tells; a negative state is -1 long before; and c steps after b steps
// are b + c steps.
TEST(LfsrAdvanceForms, CountsBeyondUnsignedLong) {
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(108));
    const mpz_class state = random.get_z_bits(256);
    const mpz_class taps = random_of_width(random, 256);
    const std::vector<mpz_class> counts = {pow2(64), pow2(64) + 1, pow2(70) + 3, pow2(200) - 1};
    for (const NamedForm& f : forms()) {
        for (const mpz_class& count : counts) {
            // The low 8 bits are the count mod 256: 2^70 + 3 turns the cells by 3 and 2^200 - 1 by
            // 255.
            const mpz_class turn = low_bits(count, 8);
            EXPECT_EQ(lfsr_advance_with(f.form, count, state, 1),
                      plain::lfsr_advance(turn, state, 1))
                << f.name << ", " << count;
            // -state - 1 flips every bit of state, which gives a value in -2^256..-1; 256 steps
            // take that to -1 under whatever taps.
            EXPECT_EQ(lfsr_advance_with(f.form, count, -state - 1, taps), -1) << f.name;
            EXPECT_EQ(lfsr_advance_with(f.form, count, state, 0), 0) << f.name;
            const mpz_class first = lfsr_advance_with(f.form, count, state, taps);
            EXPECT_EQ(lfsr_advance_with(f.form, count + 1000, state, taps),
                      lfsr_advance_with(f.form, 1000, first, taps))
                << f.name << ", " << count;
        }
    }
}

}  // namespace
}  // namespace signing
