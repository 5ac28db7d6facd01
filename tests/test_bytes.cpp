// Byte strings as big-endian integers, and the worked texts whose UTF-8 bytes they read.
#include <gtest/gtest.h>
#include <nettle/sha2.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>

#include "app/text/bytes.hpp"
#include "app/text/utf8.hpp"
#include "support.hpp"

namespace signing {
namespace {

using namespace std::string_literals;
using test_support::hex;

// The definition itself: v = v * 256 + byte from the first byte on.
mpz_class plain_bytes_to_integer(const std::string& bytes) {
    mpz_class value = 0;
    for (const char byte : bytes) {
        // The cast to unsigned char matters where char is signed: byte 0xFF would otherwise add -1
        // instead of 255. Bytes 01 00 give 0 * 256 + 1 = 1, then 1 * 256 + 0 = 256.
        value = value * 256 + static_cast<unsigned char>(byte);
    }
    return value;
}

std::string sha256(const std::string& data) {
    sha256_ctx context;
    sha256_init(&context);
    sha256_update(&context, data.size(), reinterpret_cast<const uint8_t*>(data.data()));
    // The string must have its full 32 bytes before sha256_digest writes through its data pointer,
    // which cannot grow it.
    std::string digest(SHA256_DIGEST_SIZE, '\0');
    sha256_digest(&context, digest.size(), reinterpret_cast<uint8_t*>(digest.data()));
    return digest;
}

// One row checks two steps: text must encode to bytes, and those bytes must read as value, a
// decimal string because results may outgrow built-in integers.
struct TextCase {
    std::u32string text;
    std::string bytes;
    const char* value;
};

TEST(Utf8Encode, WorkedTextsGiveTheirBytesAndValues) {
    const TextCase cases[] = {
        {U"", "", "0"},
        {U"abc", "abc", "6382179"},
        {U"\u00E9", "\xC3\xA9", "50089"},
        {U"\u20AC", "\xE2\x82\xAC", "14844588"},
        {U"\U0001F600", "\xF0\x9F\x98\x80", "4036991104"},
        {std::u32string(1, char32_t{0xD800}), "\xEF\xBF\xBD", "15712189"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(hex(c.bytes));
        // For U+00E9 the bytes C3 A9 give 195 * 256 + 169 = 50089. The lone surrogate D800 has no
        // UTF-8 form, so its row expects EF BF BD, the encoding of U+FFFD.
        const std::string bytes = utf8_encode(c.text);
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(bytes_to_integer(bytes), mpz_class(c.value));
    }
}

TEST(BytesToInteger, WorkedByteStrings) {
    // The s suffix keeps embedded zero bytes; a plain literal would end at the first one and turn
    // 00 01 into an empty string.
    const std::pair<std::string, const char*> cases[] = {
        {"", "0"},
        {"\x00"s, "0"},
        {"\x00\x01"s, "1"},
        {"\x01\x00"s, "256"},
        {"\xFF", "255"},
        {"\x00\x00\xFF\x01"s, "65281"},
        {"\x00\x00\x01"s, "1"},
    };
    for (const auto& [bytes, value] : cases) {
        SCOPED_TRACE(hex(bytes));
        EXPECT_EQ(bytes_to_integer(bytes), mpz_class(value));
    }
}

TEST(BytesToInteger, DigestOfTheMessageKeepsAll256Bits) {
    const std::string digest = sha256("A very cool message to sign");
    EXPECT_EQ(hex(digest), "b0904da7f0af5c84d70e3937f8bc2ebf750bf1f9257cd06fd69a568015f6da05");
    const mpz_class z = bytes_to_integer(digest);
    EXPECT_EQ(z, mpz_class("798620232901098574817207006913760726461100433200921625429095110156560"
                           "77056517"));
    // The leading byte b0 has its top bit set, so the value needs exactly 256 bits; losing or
    // reducing high bits would show here.
    EXPECT_EQ(mpz_sizeinbase(z.get_mpz_t(), 2), 256u);
}

TEST(BytesToInteger, MatchesTheDefinitionOnRandomStrings) {
    std::mt19937 random(test_support::test_seed(20240607));
    std::uniform_int_distribution<int> length(0, 300);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int round = 0; round < 500; ++round) {
        // Length 0 can be drawn, so the empty string is among the possible inputs.
        std::string bytes(length(random), '\0');
        for (char& b : bytes) {
            b = static_cast<char>(byte(random));
        }
        // Every fourth round forces leading zeros, which random bytes seldom give. A string
        // shorter than three bytes becomes exactly three zero bytes.
        if (round % 4 == 0) {
            bytes.replace(0, std::min<std::size_t>(3, bytes.size()), 3, '\0');  // leading zeros
        }
        SCOPED_TRACE(hex(bytes));
        ASSERT_EQ(bytes_to_integer(bytes), plain_bytes_to_integer(bytes));
    }
}

TEST(BytesToInteger, TakesAMegabyteWhole) {
    const std::string bytes(1 << 20, '\xFF');
    mpz_class expected;
    // n bytes of 0xFF read as 2^(8n) - 1, as FF FF gives 65535, so a single dropped byte changes
    // the result.
    mpz_ui_pow_ui(expected.get_mpz_t(), 2, 8 * bytes.size());
    EXPECT_EQ(bytes_to_integer(bytes), expected - 1);
}

}  // namespace
}  // namespace signing
