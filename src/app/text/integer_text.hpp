// The integer syntax of the secret file's first two lines.
#pragma once

#include <gmpxx.h>

#include <optional>
#include <string_view>

namespace signing {

// The value of a whole line given as valid UTF-8, or nothing when the line is not an integer.
std::optional<mpz_class> parse_integer_line(std::string_view utf8_line);

}  // namespace signing
