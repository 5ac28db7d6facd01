// UTF-8 (RFC 3629): the check, the decoder and the encoder against the table of well-formed
// sequences and against the set of all encodings.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <sstream>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/text/utf8.hpp"
#include "support.hpp"

namespace signing {
namespace {

using namespace std::string_literals;
using test_support::hex;

constexpr char32_t kLastCodePoint = 0x10FFFF;

bool is_surrogate(char32_t c) { return c >= 0xD800 && c <= 0xDFFF; }

std::string show(const DecodeStep& step) {
    const char* const status[] = {"complete", "incomplete", "invalid"};
    return std::to_string(step.consumed) + " " + status[static_cast<int>(step.status)];
}

std::string show(const CodePoint& c) {
    std::ostringstream out;
    out << "U+" << std::hex << std::uppercase << static_cast<std::uint32_t>(c.value) << " in "
        << c.length;
    return out.str();
}

bool same(const DecodeStep& a, const DecodeStep& b) {
    return a.consumed == b.consumed && a.status == b.status;
}

bool same(const CodePoint& a, const CodePoint& b) {
    return a.value == b.value && a.length == b.length;
}

TEST(Utf8Encode, EncodesEachLengthBoundaryAndReplacesSurrogates) {
    const std::pair<char32_t, std::string> cases[] = {
        {0x0000, "\0"s},
        {0x007F, "\x7F"},
        {0x0080, "\xC2\x80"},
        {0x07FF, "\xDF\xBF"},
        {0x0800, "\xE0\xA0\x80"},
        {0xD7FF, "\xED\x9F\xBF"},
        {0xD800, "\xEF\xBF\xBD"},
        {0xDBFF, "\xEF\xBF\xBD"},
        {0xDC00, "\xEF\xBF\xBD"},
        {0xDFFF, "\xEF\xBF\xBD"},
        {0xE000, "\xEE\x80\x80"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0x110000, "\xEF\xBF\xBD"},
        {0xFFFFFFFF, "\xEF\xBF\xBD"},
    };
    for (const auto& [code_point, bytes] : cases) {
        SCOPED_TRACE(static_cast<std::uint32_t>(code_point));
        EXPECT_EQ(utf8_encode(std::u32string(1, code_point)), bytes);
    }
    EXPECT_EQ(utf8_encode(U"a\u00E9\U0001F600"), "a\xC3\xA9\xF0\x9F\x98\x80");
}

struct SequenceCase {
    std::string bytes;
    DecodeStep check;  // validate_utf8 of the bytes
    CodePoint first;   // decode_utf8_at(bytes, 0)
};

constexpr DecodeStep kInvalidAtOnce{0, Decoded::invalid};
constexpr DecodeStep kCutShortAtOnce{0, Decoded::incomplete};
constexpr CodePoint kNone{kReplacementCharacter, 1};

TEST(Utf8Check, EdgesOfTheTableOfWellFormedSequences) {
    const SequenceCase cases[] = {
        // The first and last code point of each length, and the edges around the surrogates.
        {"\x7F", {1, Decoded::complete}, {0x7F, 1}},
        {"\xC2\x80", {2, Decoded::complete}, {0x80, 2}},
        {"\xDF\xBF", {2, Decoded::complete}, {0x7FF, 2}},
        {"\xE0\xA0\x80", {3, Decoded::complete}, {0x800, 3}},
        {"\xED\x9F\xBF", {3, Decoded::complete}, {0xD7FF, 3}},
        {"\xEE\x80\x80", {3, Decoded::complete}, {0xE000, 3}},
        {"\xEF\xBF\xBD", {3, Decoded::complete}, {0xFFFD, 3}},
        {"\xEF\xBF\xBF", {3, Decoded::complete}, {0xFFFF, 3}},
        {"\xF0\x90\x80\x80", {4, Decoded::complete}, {0x10000, 4}},
        {"\xF4\x8F\xBF\xBF", {4, Decoded::complete}, {0x10FFFF, 4}},
        // Overlong forms.
        {"\xC0\x80", kInvalidAtOnce, kNone},
        {"\xC1\xBF", kInvalidAtOnce, kNone},
        {"\xE0\x80\x80", kInvalidAtOnce, kNone},
        {"\xE0\x9F\xBF", kInvalidAtOnce, kNone},
        {"\xF0\x80\x80\x80", kInvalidAtOnce, kNone},
        {"\xF0\x8F\xBF\xBF", kInvalidAtOnce, kNone},
        // Surrogates.
        {"\xED\xA0\x80", kInvalidAtOnce, kNone},
        {"\xED\xBF\xBF", kInvalidAtOnce, kNone},
        // Above U+10FFFF.
        {"\xF4\x90\x80\x80", kInvalidAtOnce, kNone},
        {"\xF5\x80\x80\x80", kInvalidAtOnce, kNone},
        {"\xF7\xBF\xBF\xBF", kInvalidAtOnce, kNone},
        {"\xF8\x88\x80\x80\x80", kInvalidAtOnce, kNone},
        {"\xFF", kInvalidAtOnce, kNone},
        // A continuation byte without a lead, and a lead without its continuation.
        {"\x80", kInvalidAtOnce, kNone},
        {"\xBF", kInvalidAtOnce, kNone},
        {"\xC3\x28", kInvalidAtOnce, kNone},
        {"\xE2\x82\x28", kInvalidAtOnce, kNone},
        {"\xF0\x9F\x98\x28", kInvalidAtOnce, kNone},
        // Cut short by the end of the bytes: incomplete while the bytes so far may still begin
        // a well-formed sequence, invalid as soon as they cannot.
        {"\xC3", kCutShortAtOnce, kNone},
        {"\xE0", kCutShortAtOnce, kNone},
        {"\xE2\x82", kCutShortAtOnce, kNone},
        {"\xF0\x9F\x98", kCutShortAtOnce, kNone},
        {"\xF4\x8F", kCutShortAtOnce, kNone},
        {"\xE0\x9F", kInvalidAtOnce, kNone},
        {"\xED\xA0", kInvalidAtOnce, kNone},
        {"\xF4\x90", kInvalidAtOnce, kNone},
        // The check stops after the whole sequences before the fault, past the ASCII words too.
        {"abc\xE2\x82", {3, Decoded::incomplete}, {'a', 1}},
        {"abc\xFF", {3, Decoded::invalid}, {'a', 1}},
        {"\xC3\xA9\xC3", {2, Decoded::incomplete}, {0xE9, 2}},
        {"0123456789\xED\xA0\x80", {10, Decoded::invalid}, {'0', 1}},
        {"a\xC3\xA9\xE2\x82\xAC" + std::string(9, 'b'), {15, Decoded::complete}, {'a', 1}},
    };
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE("bytes " + hex(c.bytes));
        EXPECT_EQ(show(validate_utf8(c.bytes)), show(c.check));
        EXPECT_EQ(show(decode_utf8_at(c.bytes, 0)), show(c.first));
    }
    EXPECT_EQ(show(validate_utf8("")), show({0, Decoded::complete}));
}

TEST(Utf8Decode, WalksALineFromPositionToPosition) {
    const std::string line = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFF!";
    std::vector<std::string> walk;
    for (std::size_t pos = 0; pos < line.size();) {
        const CodePoint c = decode_utf8_at(line, pos);
        walk.push_back(show(c));
        pos += c.length;
    }
    EXPECT_EQ(walk, (std::vector<std::string>{"U+61 in 1", "U+E9 in 2", "U+20AC in 3",
                                              "U+1F600 in 4", "U+FFFD in 1", "U+21 in 1"}));
    // A sequence cut short by the end of the text is no code point.
    EXPECT_EQ(show(decode_utf8_at("ab\xE2\x82", 2)), show(kNone));
}

TEST(AsciiPrefixLength, StopsAtTheFirstByteAbove7F) {
    for (std::size_t length = 0; length <= 24; ++length) {
        for (std::size_t high = 0; high <= length; ++high) {
            for (const char byte : {'\x80', '\xFF'}) {
                std::string bytes(length, '\x7F');
                if (high < length) bytes[high] = byte;
                SCOPED_TRACE("bytes " + hex(bytes));
                EXPECT_EQ(ascii_prefix_length(bytes), high);
            }
        }
    }
}

// Every scalar value (U+0000..U+10FFFF without the surrogates, RFC 3629 section 3) encodes to the
// sequence of its range's length, which decodes to it, checks as complete, and whose every proper
// prefix checks as cut short.
TEST(Utf8, EveryCodePointRoundTrips) {
    std::u32string all;
    for (char32_t c = 0; c <= kLastCodePoint; ++c) {
        if (is_surrogate(c)) continue;
        all += c;
        const std::string bytes = utf8_encode(std::u32string(1, c));
        const std::size_t length = c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
        ASSERT_EQ(bytes.size(), length) << "bytes " << hex(bytes);
        ASSERT_TRUE(same(decode_utf8_at(bytes, 0), {c, length}))
            << "bytes " << hex(bytes) << ": " << show(decode_utf8_at(bytes, 0));
        ASSERT_TRUE(same(validate_utf8(bytes), {length, Decoded::complete}))
            << "bytes " << hex(bytes) << ": " << show(validate_utf8(bytes));
        for (std::size_t cut = 1; cut < length; ++cut) {
            const DecodeStep step = validate_utf8(std::string_view(bytes).substr(0, cut));
            ASSERT_TRUE(same(step, kCutShortAtOnce))
                << "bytes " << hex(bytes) << " cut to " << cut << ": " << show(step);
        }
    }
    const std::string text = utf8_encode(all);
    EXPECT_EQ(show(validate_utf8(text)), show({text.size(), Decoded::complete}));
    std::u32string decoded;
    for (std::size_t pos = 0; pos < text.size();) {
        const CodePoint c = decode_utf8_at(text, pos);
        decoded += c.value;
        pos += c.length;
    }
    EXPECT_TRUE(decoded == all);
}

// The well-formed sequences as a set: every scalar value's encoding, keyed by its bytes.
class AllSequences {
  public:
    AllSequences() {
        whole_.reserve(kLastCodePoint + 1);
        for (char32_t c = 0; c <= kLastCodePoint; ++c) {
            if (is_surrogate(c)) continue;
            const std::string bytes = utf8_encode(std::u32string(1, c));
            whole_.emplace(key(bytes), c);
            for (std::size_t cut = 1; cut < bytes.size(); ++cut) {
                proper_prefixes_.push_back(key(bytes.substr(0, cut)));
            }
        }
        std::sort(proper_prefixes_.begin(), proper_prefixes_.end());
        proper_prefixes_.erase(std::unique(proper_prefixes_.begin(), proper_prefixes_.end()),
                               proper_prefixes_.end());
    }

    // Whole sequences from the start, one at a time: a sequence cannot begin another, so at
    // each position at most one of the four lengths is one.
    DecodeStep check(std::string_view bytes) const {
        std::size_t pos = 0;
        while (pos < bytes.size()) {
            const std::optional<CodePoint> c = sequence_at(bytes, pos);
            if (!c) {
                const std::string_view rest = bytes.substr(pos);
                const bool cut_short =
                    rest.size() < 4 &&
                    std::binary_search(proper_prefixes_.begin(), proper_prefixes_.end(), key(rest));
                return {pos, cut_short ? Decoded::incomplete : Decoded::invalid};
            }
            pos += c->length;
        }
        return {pos, Decoded::complete};
    }

    CodePoint decode_at(std::string_view bytes, std::size_t pos) const {
        return sequence_at(bytes, pos).value_or(kNone);
    }

  private:
    // The length, then the bytes: one key for each string of up to four bytes.
    static std::uint64_t key(std::string_view bytes) {
        std::uint64_t k = bytes.size();
        for (const char byte : bytes) {
            k = k << 8 | static_cast<unsigned char>(byte);
        }
        return k;
    }

    std::optional<CodePoint> sequence_at(std::string_view bytes, std::size_t pos) const {
        for (std::size_t length = 1; length <= 4 && pos + length <= bytes.size(); ++length) {
            const auto found = whole_.find(key(bytes.substr(pos, length)));
            if (found != whole_.end()) {
                return CodePoint{found->second, length};
            }
        }
        return std::nullopt;
    }

    std::unordered_map<std::uint64_t, char32_t> whole_;
    std::vector<std::uint64_t> proper_prefixes_;
};

// What the check and the decoder say of `bytes`, where they disagree with the set; empty if not.
std::string disagreement(const AllSequences& all, std::string_view bytes) {
    const DecodeStep checked = validate_utf8(bytes);
    const CodePoint decoded = decode_utf8_at(bytes, 0);
    if (same(checked, all.check(bytes)) && same(decoded, all.decode_at(bytes, 0))) {
        return "";
    }
    return "bytes " + hex(bytes) + ": " + show(checked) + ", " + show(decoded) + "; the set says " +
           show(all.check(bytes)) + ", " + show(all.decode_at(bytes, 0));
}

// Every string of one or two bytes, and every lead and second byte before a third (and, after the
// leads from E0, a fourth) byte taken from the edges of the table's ranges: exactly the
// well-formed sequences pass, and exactly their proper prefixes count as cut short.
TEST(Utf8Check, AgreesWithTheSetOfAllEncodings) {
    const AllSequences all;
    const unsigned char edges[] = {0x00, 0x7F, 0x80, 0x8F, 0x90, 0x9F, 0xA0, 0xBF,
                                   0xC0, 0xC2, 0xE0, 0xED, 0xF0, 0xF4, 0xFF};
    char bytes[4];
    std::string first_disagreement;
    const auto check = [&](std::size_t length) {
        if (first_disagreement.empty()) {
            first_disagreement = disagreement(all, std::string_view(bytes, length));
        }
    };
    for (int lead = 0; lead < 256; ++lead) {
        bytes[0] = static_cast<char>(lead);
        check(1);
        for (int second = 0; second < 256; ++second) {
            bytes[1] = static_cast<char>(second);
            check(2);
            for (const unsigned char third : edges) {
                bytes[2] = static_cast<char>(third);
                check(3);
                if (lead < 0xE0) continue;  // no sequence of that lead is longer than two bytes
                for (const unsigned char fourth : edges) {
                    bytes[3] = static_cast<char>(fourth);
                    check(4);
                }
            }
        }
    }
    EXPECT_EQ(first_disagreement, "");
}

}  // namespace
}  // namespace signing
