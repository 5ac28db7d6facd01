// The integer syntax of the secret file's first two lines, read in one pass over the code points.
#include "app/text/integer_text.hpp"

#include <gmp.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

#include "app/text/utf8.hpp"

namespace signing {

namespace {

// U+FFFD, which stands where a line is not well-formed, is not among them. ASCII is asked about
// first, as nearly every character of a line is ASCII.
bool is_white_space(char32_t c) {
    if (c < 0x80) {
        return (c >= 0x09 && c <= 0x0D) || c == 0x20;
    }
    return c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

bool is_digit(char c, int base) {
    if (c >= '0' && c <= '9') {
        return c - '0' < base;
    }
    return base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'));
}

// A forward-only position in the line.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : text_(text) {}

    bool at_end() const { return pos_ == text_.size(); }

    void skip_white_space() {
        while (!at_end()) {
            const CodePoint c = decode_utf8_at(text_, pos_);
            if (!is_white_space(c.value)) {
                return;
            }
            pos_ += c.length;
        }
    }

    bool take(char c) {
        if (at_end() || text_[pos_] != c) {
            return false;
        }
        ++pos_;
        return true;
    }

    // Takes `c` followed by either case of `letter`.
    bool take_prefix(char c, char letter) {
        if (text_.size() - pos_ < 2 || text_[pos_] != c ||
            (text_[pos_ + 1] != letter && text_[pos_ + 1] != letter - 'a' + 'A')) {
            return false;
        }
        pos_ += 2;
        return true;
    }

    std::string_view take_digits(int base) {
        const std::size_t start = pos_;
        while (!at_end() && is_digit(text_[pos_], base)) {
            ++pos_;
        }
        return text_.substr(start, pos_ - start);
    }

  private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

int take_base(Cursor& in) {
    if (in.take_prefix('0', 'x')) {
        return 16;
    }
    if (in.take_prefix('0', 'o')) {
        return 8;
    }
    return 10;
}

int digit_value(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return (c | 0x20) - 'a' + 10;  // a-f in either case
}

// The value of a run of digits (at least one). mpn_set_str takes the digits as values, so the
// run is copied once, as bytes, and not again inside GMP as mpz_set_str would.
mpz_class digits_value(std::string_view digits, int base) {
    const std::size_t first = digits.find_first_not_of('0');
    if (first == std::string_view::npos) {
        return 0;
    }
    digits.remove_prefix(first);
    std::vector<unsigned char> values(digits.size());
    std::transform(digits.begin(), digits.end(), values.begin(),
                   [](char c) { return static_cast<unsigned char>(digit_value(c)); });
    // Room for the widest value of that many digits (at most 4 bits each), plus one limb.
    const auto room = static_cast<mp_size_t>(4 * digits.size() / GMP_NUMB_BITS + 2);
    mpz_class value;
    const mp_size_t size =
        mpn_set_str(mpz_limbs_write(value.get_mpz_t(), room), values.data(), values.size(), base);
    mpz_limbs_finish(value.get_mpz_t(), size);
    return value;
}

std::optional<mpz_class> take_magnitude(Cursor& in) {
    const int base = take_base(in);
    const std::string_view digits = in.take_digits(base);
    if (digits.empty()) {
        return std::nullopt;
    }
    return digits_value(digits, base);
}

}  // namespace

std::optional<mpz_class> parse_integer_line(std::string_view utf8_line) {
    Cursor in(utf8_line);
    in.skip_white_space();
    std::size_t open = 0;
    while (in.take('(')) {
        ++open;
        in.skip_white_space();
    }
    const bool negative = in.take('-');
    in.skip_white_space();
    std::optional<mpz_class> value = take_magnitude(in);
    if (!value) {
        return std::nullopt;
    }
    for (; open > 0; --open) {
        in.skip_white_space();
        if (!in.take(')')) {
            return std::nullopt;
        }
    }
    in.skip_white_space();
    if (!in.at_end()) {
        return std::nullopt;
    }
    if (negative) {
        mpz_neg(value->get_mpz_t(), value->get_mpz_t());
    }
    return value;
}

}  // namespace signing
