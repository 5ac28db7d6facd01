// The locale's codeset to UTF-8: what each kind of codeset turns into text, and where it stops.
#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "app/io/locale_decoder.hpp"

namespace signing {
namespace {

// Runs the decoder over small table cases, one long input and one unknown codeset. Each table case
// gets a decoder of its own and a single decode call, whose appended text, consumed count and
// status are checked together, so a stop is pinned both by its place and by its reason.
struct DecodeCase {
    const char* codeset;
    std::string bytes;
    std::string text;  // appended after "x", which was there before
    // Counts input bytes, not output, and leaves out the sequence that stopped decoding: the UTF-8
    // case ending in E2 82 has 5 bytes and consumes 3.
    std::size_t consumed;
    Decoded status;
};

TEST(LocaleDecoder, TextAndStopOfEachKindOfCodeset) {
    const DecodeCase cases[] = {
        {"UTF-8", "a\xC3\xA9", "a\xC3\xA9", 3, Decoded::complete},
        {"UTF-8", "a\xC3\xA9\xE2\x82", "a\xC3\xA9", 3, Decoded::incomplete},
        {"UTF-8", "a\xF4\x90\x80\x80", "a", 1, Decoded::invalid},
        {"ANSI_X3.4-1968", "ab\x7F", "ab\x7F", 3, Decoded::complete},
        {"ANSI_X3.4-1968", "ab\xC3\xA9", "ab", 2, Decoded::invalid},
        {"ISO-8859-1", "a\xE9\xFF", "a\xC3\xA9\xC3\xBF", 3, Decoded::complete},
        {"EUC-JP", "a\xA4\xA2", "a\xE3\x81\x82", 3, Decoded::complete},
        {"EUC-JP", "a\xA4\xA2\xA4", "a\xE3\x81\x82", 3, Decoded::incomplete},
        {"EUC-JP", "a\xFF\xA4\xA2", "a", 1, Decoded::invalid},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(std::string(c.codeset) + ": " + c.bytes);
        LocaleDecoder decoder(c.codeset);
        // A codeset the system can't convert ends the whole test here, later cases included.
        ASSERT_EQ(decoder.open_error(), 0);
        std::string bytes = c.bytes;
        std::string text = "x";
        const DecodeStep step = decoder.decode(bytes.data(), bytes.size(), text);
        EXPECT_EQ(text, "x" + c.text);
        EXPECT_EQ(step.consumed, c.consumed);
        EXPECT_EQ(step.status, c.status);
    }
}

// Text of more bytes than the converter's output buffer holds comes out whole.
TEST(LocaleDecoder, TextLongerThanOneConversion) {
    LocaleDecoder decoder("ISO-8859-1");
    // Each E9 becomes two bytes, so 300000 bytes in give 600000 out.
    std::string bytes(300000, '\xE9');
    std::string text;
    const DecodeStep step = decoder.decode(bytes.data(), bytes.size(), text);
    EXPECT_EQ(step.consumed, bytes.size());
    EXPECT_EQ(step.status, Decoded::complete);
    std::string expected;
    for (std::size_t i = 0; i < bytes.size(); ++i) expected += "\xC3\xA9";
    // Comparing inside EXPECT_TRUE keeps a failure from printing both long strings.
    EXPECT_TRUE(text == expected) << text.size() << " bytes of text";
}

TEST(LocaleDecoder, CodesetWithoutAConverter) {
    // An unknown name doesn't throw; the constructor leaves the errno value in open_error.
    EXPECT_EQ(LocaleDecoder("NO-SUCH-CODESET").open_error(), EINVAL);
}

}  // namespace
}  // namespace signing
