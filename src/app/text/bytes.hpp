// Texts and byte strings as the integers of the signing equation.
#pragma once

#include <gmpxx.h>

#include <string>
#include <string_view>

namespace signing {

// UTF-8 (RFC 3629) of the code points; surrogates U+D800..U+DFFF become U+FFFD (EF BF BD).
std::string utf8_encode(std::u32string_view text);

// The bytes read as a big-endian unsigned integer; empty gives 0.
mpz_class bytes_to_integer(std::string_view bytes);

}  // namespace signing
