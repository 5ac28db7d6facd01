// UTF-8 (RFC 3629): its well-formed byte sequences checked, decoded and encoded.
#include "app/text/utf8.hpp"

#include <cstdint>
#include <cstring>

namespace signing {

namespace {

struct SequenceShape {
    std::size_t length;  // 0: the byte cannot start a sequence
    unsigned char second_low;
    unsigned char second_high;
};

// RFC 3629, section 4: the lead byte fixes the length and the range of the second byte, which
// shuts out overlong forms, the surrogates ED A0..BF and everything above U+10FFFF.
SequenceShape shape_of(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF) return {2, 0x80, 0xBF};
    if (lead == 0xE0) return {3, 0xA0, 0xBF};
    if (lead == 0xED) return {3, 0x80, 0x9F};
    if (lead >= 0xE1 && lead <= 0xEF) return {3, 0x80, 0xBF};
    if (lead == 0xF0) return {4, 0x90, 0xBF};
    if (lead >= 0xF1 && lead <= 0xF3) return {4, 0x80, 0xBF};
    if (lead == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// The multi-byte sequence at p[0..n): complete (its length stored), a valid prefix that the
// input cuts short, or invalid at once. Inline: without the hint GCC keeps one copy for both
// callers, and the check of a long line pays a call for every sequence.
inline Decoded check_sequence(const unsigned char* p, std::size_t n, std::size_t& length) {
    const SequenceShape shape = shape_of(p[0]);
    if (shape.length == 0) {
        return Decoded::invalid;
    }
    for (std::size_t i = 1; i < shape.length; ++i) {
        if (i == n) {
            return Decoded::incomplete;
        }
        const unsigned char low = i == 1 ? shape.second_low : 0x80;
        const unsigned char high = i == 1 ? shape.second_high : 0xBF;
        if (p[i] < low || p[i] > high) {
            return Decoded::invalid;
        }
    }
    length = shape.length;
    return Decoded::complete;
}

const unsigned char* unsigned_bytes(std::string_view bytes) {
    return reinterpret_cast<const unsigned char*>(bytes.data());
}

// Eight bytes at a time while no byte has its high bit set.
std::size_t ascii_run(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
    for (; n - i >= 8; i += 8) {
        std::uint64_t word;
        std::memcpy(&word, p + i, sizeof word);
        if ((word & 0x8080808080808080u) != 0) {
            break;
        }
    }
    while (i < n && p[i] < 0x80) {
        ++i;
    }
    return i;
}

// Surrogates have no UTF-8 form (RFC 3629, section 3), nor has anything past U+10FFFF.
char32_t encodable(char32_t c) {
    return (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF ? kReplacementCharacter : c;
}

void append_utf8(std::string& out, char32_t c) {
    const auto byte = [&out](char32_t b) { out.push_back(static_cast<char>(b)); };
    if (c < 0x80) {
        byte(c);
    } else if (c < 0x800) {
        byte(0xC0 | (c >> 6));
        byte(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        byte(0xE0 | (c >> 12));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    } else {
        byte(0xF0 | (c >> 18));
        byte(0x80 | ((c >> 12) & 0x3F));
        byte(0x80 | ((c >> 6) & 0x3F));
        byte(0x80 | (c & 0x3F));
    }
}

}  // namespace

std::size_t ascii_prefix_length(std::string_view bytes) {
    return ascii_run(unsigned_bytes(bytes), bytes.size());
}

DecodeStep validate_utf8(std::string_view bytes) {
    const unsigned char* const p = unsigned_bytes(bytes);
    const std::size_t n = bytes.size();
    std::size_t i = 0;
    while (true) {
        i += ascii_run(p + i, n - i);
        if (i == n) {
            return {n, Decoded::complete};
        }
        std::size_t length = 0;
        const Decoded status = check_sequence(p + i, n - i, length);
        if (status != Decoded::complete) {
            return {i, status};
        }
        i += length;
    }
}

CodePoint decode_multibyte_at(std::string_view bytes, std::size_t pos) {
    const unsigned char* const p = unsigned_bytes(bytes) + pos;
    std::size_t length = 0;
    if (check_sequence(p, bytes.size() - pos, length) != Decoded::complete) {
        return {kReplacementCharacter, 1};
    }
    char32_t value = p[0] & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        value = (value << 6) | (p[i] & 0x3F);
    }
    return {value, length};
}

std::string utf8_encode(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char32_t c : text) {
        append_utf8(out, encodable(c));
    }
    return out;
}

}  // namespace signing
