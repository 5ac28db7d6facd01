// Tests of the output lines: the decimal and pair display forms and the quoted lines.
#include <gmpxx.h>
#include <gtest/gtest.h>

#include <string>

#include "app/output.hpp"

namespace signing {
namespace {

// Compares the display texts character by character. The functions ending in _line_text build a
// line's bare content, and quote_line then wraps it in double quotes and adds the line feed.
// Integers are printed in full decimal, and a signature is a pair in parentheses with no blank
// after the comma.
TEST(FormatInteger, DecimalWithSignAndNoLimit) {
    const std::string hundred_digits = "1" + std::string(99, '0');
    const struct {
        mpz_class value;
        std::string text;
    } cases[] = {
        {0, "0"},
        {7, "7"},
        {12345, "12345"},
        {-12345, "-12345"},
        {-1, "-1"},
        {mpz_class(hundred_digits), hundred_digits},
        {-mpz_class(hundred_digits), "-" + hundred_digits},
        // Powers of ten and their predecessors, where the digit count estimate is off by one.
        {mpz_class("999999999999999999999"), "999999999999999999999"},
        {mpz_class("-1000000000000000000000"), "-1000000000000000000000"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_integer(c.value), c.text);
    }
}

TEST(FormatSignature, PairWithoutBlanks) {
    EXPECT_EQ(format_signature({5, 17}), "(5,17)");
    EXPECT_EQ(format_signature({0, 0}), "(0,0)");
    EXPECT_EQ(signature_line_text({5, 17}), "The signature is (5,17)");
}

TEST(Lines, QuotedForms) {
    EXPECT_EQ(quote_line(""), "\"\"\n");
    const std::string first = quote_line(opening_line_text());
    EXPECT_EQ(first, "\"Signing 42 messages...\"\n");
    // The text has 22 characters; two quotes and the line feed make 25.
    EXPECT_EQ(first.size(), 25U);
    EXPECT_EQ(generator_line_text(-12345), "Output of secure_generator: -12345");
    EXPECT_EQ(count_line_text(1), "Signing 1 messages...");
    EXPECT_EQ(count_line_text(7), "Signing 7 messages...");
    EXPECT_EQ(quote_line(count_line_text(100)), "\"Signing 100 messages...\"\n");
}

TEST(Lines, LongestSignatureLineIs175Bytes) {
    const mpz_class n(
        "7237005577332262213973186563042994240857116359379907606001950938285454250989");
    // n - 1 is the largest residue modulo n and has 76 digits. The text before the first number
    // takes 18 bytes, the numbers 152, the comma and parenthesis 2, and the quotes and line feed
    // 3, giving 175.
    EXPECT_EQ(quote_line(signature_line_text({n - 1, n - 1})).size(), 175U);
}

}  // namespace
}  // namespace signing
