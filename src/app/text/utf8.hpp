// UTF-8 (RFC 3629): its well-formed byte sequences checked, decoded and encoded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace signing {

// U+FFFD, the replacement character: what the decoder yields where no well-formed sequence
// starts, and what the encoder writes for a code point that has no UTF-8 form.
inline constexpr char32_t kReplacementCharacter = 0xFFFD;

// What stops a check of bytes: their end, a sequence that the bytes cut short (more bytes may
// complete it), or an ill-formed sequence (no bytes can).
enum class Decoded { complete, incomplete, invalid };

// Bytes [0, consumed) are whole well-formed sequences; `status` tells what follows them.
struct DecodeStep {
    std::size_t consumed;
    Decoded status;
};

// The number of leading bytes below 0x80, each an ASCII character and a sequence of its own.
std::size_t ascii_prefix_length(std::string_view bytes);

// The longest prefix of `bytes` made of whole well-formed sequences, and what follows it.
DecodeStep validate_utf8(std::string_view bytes);

struct CodePoint {
    char32_t value;
    std::size_t length;  // of its sequence, in bytes
};

// decode_utf8_at where bytes[pos] is not ASCII. Out of line and cold, so that a scan over a line's
// ASCII keeps its state in registers rather than saving it around a call it seldom makes.
[[gnu::cold]] CodePoint decode_multibyte_at(std::string_view bytes, std::size_t pos);

// The code point whose sequence starts at bytes[pos] (pos < bytes.size()), or U+FFFD with length
// 1 where no well-formed sequence starts there.
inline CodePoint decode_utf8_at(std::string_view bytes, std::size_t pos) {
    const auto lead = static_cast<unsigned char>(bytes[pos]);
    if (lead < 0x80) {
        return {lead, 1};
    }
    return decode_multibyte_at(bytes, pos);
}

// UTF-8 of the code points; the surrogates U+D800..U+DFFF, and anything above U+10FFFF, become
// U+FFFD (EF BF BD).
std::string utf8_encode(std::u32string_view text);

}  // namespace signing
