// Literal reference forms for the fuzz targets: the line syntax, strict UTF-8 (RFC 3629), line
// splitting, and the decoding of fuzz bytes into code points and integers.
#pragma once

#include <gmp.h>
#include <gmpxx.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace signing::fuzz {

// Prints what differs and aborts, so that libFuzzer keeps the input as a crash.
[[noreturn]] inline void finding(const char* what, const std::string& detail = {}) {
    std::fprintf(stderr, "FINDING: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    std::abort();
}

inline std::string describe(const std::optional<mpz_class>& v) {
    return v ? v->get_str(10) : std::string("not an integer");
}

// The white space of the line syntax: U+0009..U+000D, U+0020, U+00A0, U+1680, U+2000..U+200A,
// U+202F, U+205F, U+3000.
inline bool is_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

inline bool is_digit(char32_t c, int base) {
    if (c >= '0' && c <= '9') {
        return static_cast<int>(c - '0') < base;
    }
    return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// The line syntax, element by element: space, ( '(' space )*, ( '-' space )?, magnitude,
// ( space ')' ) as many as opened, space, end.
inline std::optional<mpz_class> parse_reference(std::u32string_view s) {
    std::size_t i = 0;
    const auto skip_space = [&] {
        while (i < s.size() && is_space(s[i])) {
            ++i;
        }
    };
    skip_space();
    std::size_t opened = 0;
    while (i < s.size() && s[i] == '(') {
        ++opened;
        ++i;
        skip_space();
    }
    bool negative = false;
    if (i < s.size() && s[i] == '-') {
        negative = true;
        ++i;
        skip_space();
    }
    int base = 10;
    if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X')) {
        base = 16;
        i += 2;
    } else if (i + 1 < s.size() && s[i] == '0' && (s[i + 1] == 'o' || s[i + 1] == 'O')) {
        base = 8;
        i += 2;
    }
    std::string digits;
    while (i < s.size() && is_digit(s[i], base)) {
        digits += static_cast<char>(s[i]);
        ++i;
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    for (std::size_t k = 0; k < opened; ++k) {
        skip_space();
        if (i == s.size() || s[i] != ')') {
            return std::nullopt;
        }
        ++i;
    }
    skip_space();
    if (i != s.size()) {
        return std::nullopt;
    }
    mpz_class value(digits, base);
    if (negative) {
        value = -value;
    }
    return value;
}

// Strict UTF-8 decoding by the well-formed byte sequences of RFC 3629, section 4; nothing when
// any sequence is ill-formed or cut short.
inline std::optional<std::u32string> decode_utf8(std::string_view bytes) {
    std::u32string out;
    std::size_t i = 0;
    const auto cont = [&](std::size_t k, unsigned lo, unsigned hi) {
        if (i + k >= bytes.size()) {
            return false;
        }
        const unsigned b = static_cast<unsigned char>(bytes[i + k]);
        return b >= lo && b <= hi;
    };
    while (i < bytes.size()) {
        const unsigned b0 = static_cast<unsigned char>(bytes[i]);
        std::size_t len = 0;
        unsigned lo = 0x80, hi = 0xBF;
        if (b0 < 0x80) {
            len = 1;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            len = 2;
        } else if (b0 >= 0xE0 && b0 <= 0xEF) {
            len = 3;
            lo = b0 == 0xE0 ? 0xA0 : 0x80;
            hi = b0 == 0xED ? 0x9F : 0xBF;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            len = 4;
            lo = b0 == 0xF0 ? 0x90 : 0x80;
            hi = b0 == 0xF4 ? 0x8F : 0xBF;
        } else {
            return std::nullopt;
        }
        if (len > 1 && !cont(1, lo, hi)) {
            return std::nullopt;
        }
        for (std::size_t k = 2; k < len; ++k) {
            if (!cont(k, 0x80, 0xBF)) {
                return std::nullopt;
            }
        }
        char32_t c = len == 1 ? b0 : (b0 & (0x7F >> len));
        for (std::size_t k = 1; k < len; ++k) {
            c = (c << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
        }
        out += c;
        i += len;
    }
    return out;
}

// ASCII (the C locale's codeset): every byte above 0x7F is invalid.
inline std::optional<std::u32string> decode_ascii(std::string_view bytes) {
    std::u32string out;
    for (const char ch : bytes) {
        const unsigned b = static_cast<unsigned char>(ch);
        if (b > 0x7F) {
            return std::nullopt;
        }
        out += static_cast<char32_t>(b);
    }
    return out;
}

// Line `number` (from 1) of text split at '\n': a final '\n' opens no line, an empty text has none.
inline std::optional<std::string_view> line_of(std::string_view text, int number) {
    std::size_t start = 0;
    for (int k = 1; k < number; ++k) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        start = end + 1;
    }
    if (start >= text.size()) {
        return std::nullopt;
    }
    const std::size_t end = text.find('\n', start);
    return text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
}

// Code points that the line syntax must tell apart: its white space, its near misses (U+0085,
// U+FEFF, U+200B, U+180E, the other separators), digits and signs of other scripts.
inline constexpr char32_t kInterestingCodePoints[] = {
    0x00A0, 0x1680,  0x2000,  0x2001,   0x2002, 0x2003, 0x2004, 0x2005, 0x2006, 0x2007, 0x2008,
    0x2009, 0x200A,  0x202F,  0x205F,   0x3000, 0x0085, 0xFEFF, 0x2028, 0x2029, 0x200B, 0x180E,
    0x001C, 0x001D,  0x001E,  0x001F,   0x00AD, 0x2060, 0x0660, 0x06F0, 0x0966, 0x0E50, 0xFF10,
    0xFF11, 0x1D7CE, 0x00B2,  0x2070,   0x2212, 0xFF0D, 0xFE63, 0xFF08, 0xFF09, 0xFE59, 0x2768,
    0xFFFD, 0xFFFE,  0xFFFF,  0x10FFFF, 0x0000, 0x007F, 0x0080, 0x00FF, 0x0100, 0x07FF, 0x0800,
    0xD7FF, 0xE000,  0x10000, 0x0131,   0x212A, 0x24EA, 0x2460, 0x00BD, 0xFF41,
};

// Fuzz bytes as code points: a byte below 0x80 is itself, 0x80..0xBF picks an interesting code
// point, 0xC0..0xFF takes the next three bytes as any code point (surrogates become U+FFFD, as
// utf8_encode makes them).
inline std::u32string code_points_of(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t kCount = sizeof(kInterestingCodePoints) / sizeof(char32_t);
    std::u32string out;
    std::size_t i = 0;
    while (i < size) {
        const unsigned b = data[i++];
        if (b < 0x80) {
            out += static_cast<char32_t>(b);
        } else if (b < 0xC0) {
            out += kInterestingCodePoints[(b - 0x80) % kCount];
        } else if (i + 3 <= size) {
            char32_t c = (static_cast<char32_t>(data[i]) << 16 |
                          static_cast<char32_t>(data[i + 1]) << 8 | data[i + 2]) %
                         0x110000;
            i += 3;
            out += (c >= 0xD800 && c <= 0xDFFF) ? char32_t{0xFFFD} : c;
        } else {
            break;
        }
    }
    return out;
}

// Reads fuzz bytes in order; past the end every byte is 0.
class ByteSource {
  public:
    ByteSource(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    unsigned byte() { return pos_ < size_ ? data_[pos_++] : 0; }

    unsigned u16() {
        const unsigned hi = byte();
        return hi << 8 | byte();
    }

    // An integer of any sign and width: a header byte (bit 7 the sign, bits 0..6 the length in
    // bytes, 0x7F meaning a two-byte length below 1024), the big-endian magnitude, then a shape
    // byte whose bit 0 asks for a left shift of 0..1023 bits and bit 1 for an added 2^(1..256).
    mpz_class integer() {
        const unsigned header = byte();
        std::size_t length = header & 0x7F;
        if (length == 0x7F) {
            length = u16() % 1024;
        }
        std::string bytes;
        for (std::size_t k = 0; k < length && pos_ < size_; ++k) {
            bytes += static_cast<char>(byte());
        }
        mpz_class v;
        mpz_import(v.get_mpz_t(), bytes.size(), 1, 1, 0, 0, bytes.data());
        const unsigned shape = byte();
        if (shape & 1) {
            v <<= static_cast<mp_bitcnt_t>(u16() % 1024);
        }
        if (shape & 2) {
            mpz_class top;
            mpz_ui_pow_ui(top.get_mpz_t(), 2, byte() + 1);
            v += top;
        }
        if (header & 0x80) {
            v = -v;
        }
        return v;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace signing::fuzz
