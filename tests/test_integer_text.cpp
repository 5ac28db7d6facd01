// The integer syntax of the secret file's first two lines.
#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <vector>

#include "app/text/integer_text.hpp"
#include "app/text/utf8.hpp"
#include "support.hpp"

namespace signing {
namespace {

// The string is built with an explicit length of one, so U+0000 also becomes a one-character
// string and not an empty one.
std::string utf8(char32_t c) { return utf8_encode(std::u32string(1, c)); }

// The white space of the syntax, written out once here as the independent list.
std::vector<char32_t> white_space() {
    std::vector<char32_t> list = {0x20, 0xA0, 0x1680, 0x202F, 0x205F, 0x3000};
    for (char32_t c = 0x09; c <= 0x0D; ++c) list.push_back(c);
    // Stops at U+200A on purpose: U+200B, the zero width space, is among the characters the tests
    // expect to be refused.
    for (char32_t c = 0x2000; c <= 0x200A; ++c) list.push_back(c);
    return list;
}

bool listed_white_space(char32_t c) {
    for (const char32_t w : white_space()) {
        if (w == c) return true;
    }
    return false;
}

// The line is a std::string so that it can contain a NUL byte; the expected value is decimal text,
// whatever base the line uses.
struct LineCase {
    std::string line;
    std::optional<const char*> value;  // nothing: not an integer
};

TEST(ParseIntegerLine, TableOfLines) {
    // The rows fix the order of the parts: parentheses outside, then an optional minus, then a
    // prefix directly followed by its digits. So "( ( -0x1F ) )" is -(16 + 15) = -31, but "-(17)"
    // is refused. Leading zeros do not mean octal: "007" is 7, and "00x1" has no valid prefix.
    const LineCase cases[] = {
        {"17", "17"},
        {"  17  ", "17"},
        {"007", "7"},
        {"-17", "-17"},
        {"- 17", "-17"},
        {"(17)", "17"},
        {"( ( -0x1F ) )", "-31"},
        {"0X1f", "31"},
        {"0xABCdef", "11259375"},
        {"0o17", "15"},
        {"0O777", "511"},
        {"-0", "0"},
        {"-0x0", "0"},
        {"0", "0"},
        {"17\r", "17"},
        {"\t\v\f17\r\n", "17"},
        {"((((1))))", "1"},
        {"123456789012345678901234567890", "123456789012345678901234567890"},
        {"-0xFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF", "-340282366920938463463374607431768211455"},
        {"+17", std::nullopt},
        {"1.0", std::nullopt},
        {"1e3", std::nullopt},
        {"1E3", std::nullopt},
        {"-(17)", std::nullopt},
        {"--17", std::nullopt},
        {"- -5", std::nullopt},
        {"0b101", std::nullopt},
        {"1_000", std::nullopt},
        {"1,000", std::nullopt},
        {"1 000", std::nullopt},
        {"12abc", std::nullopt},
        {"(17", std::nullopt},
        {"17)", std::nullopt},
        {"((17)", std::nullopt},
        {"(17))", std::nullopt},
        {")17(", std::nullopt},
        {"()", std::nullopt},
        {"0x", std::nullopt},
        {"0X", std::nullopt},
        {"0o", std::nullopt},
        {"0O", std::nullopt},
        {"-0x", std::nullopt},
        {"(0o)", std::nullopt},
        {"0x 1F", std::nullopt},
        {"0 x1F", std::nullopt},
        {"0xg", std::nullopt},
        {"0o8", std::nullopt},
        {"1f", std::nullopt},
        {"00x1", std::nullopt},
        {"0x-1", std::nullopt},
        {"-", std::nullopt},
        {"", std::nullopt},
        {" \t\r", std::nullopt},
        {"\xEF\xBC\x91\xEF\xBC\x97", std::nullopt},  // fullwidth 17
        {"\xD9\xA3", std::nullopt},                  // Arabic-Indic three
        {"\xEF\xBB\xBF"
         "17",
         std::nullopt},  // byte-order mark
        {"\xC2\x85"
         "17",
         std::nullopt},                    // U+0085
        {"17\xE2\x80\xA8", std::nullopt},  // U+2028
        {"17\xE2\x80\x8B", std::nullopt},  // U+200B, zero width space
        {std::string("17\0", 3), std::nullopt},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE("line: \"" + c.line + "\"");
        const std::optional<mpz_class> value = parse_integer_line(c.line);
        if (c.value) {
            ASSERT_TRUE(value.has_value());
            EXPECT_EQ(*value, mpz_class(*c.value));
        } else {
            // The streamed text is evaluated only when the expectation fails, which is when a
            // value is present, so the empty optional is not dereferenced.
            EXPECT_FALSE(value.has_value()) << value->get_str();
        }
    }
}

// `w` in each of the five places that allow white space: before, after '(', after '-', before
// ')' and after.
std::vector<std::string> lines_with(const std::string& w) {
    return {w + "(-17)", "(" + w + "-17)", "(-" + w + "17)", "(-17" + w + ")", "(-17)" + w};
}

TEST(ParseIntegerLine, EveryWhiteSpaceCharacterInEveryPlace) {
    for (const char32_t c : white_space()) {
        // The character is doubled to show that a run of white space is accepted in each place,
        // not just a single one.
        for (const std::string& line : lines_with(utf8(c) + utf8(c))) {
            SCOPED_TRACE(line);
            // An empty optional compares unequal to any integer, so this also fails when the line
            // is refused.
            EXPECT_EQ(parse_integer_line(line), mpz_class(-17));
        }
    }
}

TEST(ParseIntegerLine, NotWhiteSpaceInAnyPlace) {
    for (const char32_t c : {0x0085, 0xFEFF, 0x2028, 0x2029, 0x200B, 0x180E, 0x00AD, 0x0000}) {
        for (const std::string& line : lines_with(utf8(c))) {
            SCOPED_TRACE(line);
            EXPECT_FALSE(parse_integer_line(line).has_value());
        }
    }
}

TEST(ParseIntegerLine, WhiteSpaceNeverInsideTheMagnitude) {
    // The literals are split where a hex digit follows an escape: a \x escape takes in all hex
    // digits after it, so the 7 would otherwise become part of \xA0.
    for (const std::string line : {"1\xC2\xA0"
                                   "7",
                                   "0\xE3\x80\x80x1F",
                                   "0x\xE2\x80\x83"
                                   "1F"}) {
        SCOPED_TRACE(line);
        EXPECT_FALSE(parse_integer_line(line).has_value());
    }
}

// Over all of Unicode: a character before "(17)" is accepted exactly when it is listed white space.
TEST(ParseIntegerLine, OnlyTheListedCharactersAreWhiteSpace) {
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // Surrogates are not characters and have no valid UTF-8 encoding.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        // The parentheses keep the tested character from joining the number. Before a bare 17, a
        // "0" or a "-" would form a valid integer, whereas "0(17)", "-(17)" and "((17)" are all
        // refused.
        const bool parsed = parse_integer_line(utf8(c) + "(17)").has_value();
        ASSERT_EQ(parsed, listed_white_space(c)) << "U+" << std::hex << static_cast<unsigned>(c);
    }
}

TEST(ParseIntegerLine, RandomValuesRoundTripInEveryBase) {
    std::mt19937 random(test_support::test_seed(1107));
    gmp_randclass gmp_random(gmp_randinit_default);
    gmp_random.seed(test_support::test_seed(1107));
    const std::pair<int, std::string> bases[] = {{10, ""}, {16, "0x"}, {16, "0X"}, {8, "0o"}};
    for (int round = 0; round < 400; ++round) {
        mpz_class value = gmp_random.get_z_bits(random() % 700);
        if (round % 2 == 1) value = -value;
        const auto& [base, prefix] = bases[round % 4];
        // The sign is taken off first, since get_str would put the minus before the digits and so
        // after the prefix, as in "0x-1f", which is not valid syntax.
        std::string magnitude = mpz_class(abs(value)).get_str(base);
        if (round % 3 == 0) magnitude = "000" + magnitude;
        const int depth = static_cast<int>(random() % 4);
        // For -31 in base 16 with depth 1 and no added zeros, the line is a space, "(- 0x1f)" and
        // a carriage return.
        const std::string line = " " + std::string(depth, '(') + (value < 0 ? "- " : "") + prefix +
                                 magnitude + std::string(depth, ')') + "\r";
        SCOPED_TRACE(line);
        ASSERT_EQ(parse_integer_line(line), value);
    }
}

// Long magnitudes, a few leading zeros first, against GMP's own conversion of the digit string: the
// digit values the parser hands to its one mpn_set_str call, and the room it sets aside for the
// limbs, at lengths on both sides of powers of two.
TEST(ParseIntegerLine, LongRandomMagnitudesInEveryBase) {
    std::mt19937 random(test_support::test_seed(2048));
    const std::pair<int, std::string> bases[] = {{10, ""}, {16, "0x"}, {8, "0o"}};
    for (const std::size_t length : {2047, 2048, 2049, 4095, 4096, 4097, 6144, 10001, 65537}) {
        for (const auto& [base, prefix] : bases) {
            std::string digits(length, '0');
            // The string starts as all zeros and the first length % 7 digits are left so: 2048
            // keeps 4 leading zeros and 2049 keeps 5. The digits proper are thus shorter than the
            // text, which must not change the value.
            for (std::size_t i = length % 7; i < length; ++i) {  // a few leading zeros
                digits[i] = "0123456789abcdef"[random() % static_cast<unsigned>(base)];
            }
            SCOPED_TRACE(prefix + std::to_string(length));
            ASSERT_EQ(parse_integer_line(prefix + digits), mpz_class(digits, base));
        }
    }
}

TEST(ParseIntegerLine, AMillionDigits) {
    mpz_class nines;
    mpz_ui_pow_ui(nines.get_mpz_t(), 10, 1000000);
    // A million nines are 10^1000000 - 1.
    EXPECT_EQ(parse_integer_line(std::string(1000000, '9')), nines - 1);
    mpz_class effs;
    mpz_ui_pow_ui(effs.get_mpz_t(), 2, 4000000);
    // Each hex digit holds four bits, so a million f digits are 2^4000000 - 1, and the negated
    // value is 1 - 2^4000000.
    EXPECT_EQ(parse_integer_line("-0x" + std::string(1000000, 'f')), 1 - effs);
}

TEST(ParseIntegerLine, AMillionNestedParentheses) {
    // A parser that called itself for each parenthesis would go a million calls deep on these
    // lines.
    const std::string open(1000000, '('), close(1000000, ')');
    EXPECT_EQ(parse_integer_line(open + "-7" + close), mpz_class(-7));
    EXPECT_EQ(parse_integer_line(open + " 7 " + close + " "), mpz_class(7));
    EXPECT_FALSE(parse_integer_line(open + "7" + close + ")").has_value());
    // Here one closing parenthesis is missing, and in the line before there is one too many; at
    // this depth a single unmatched one must still be noticed.
    EXPECT_FALSE(parse_integer_line(open + "7" + close.substr(1)).has_value());
}

}  // namespace
}  // namespace signing
