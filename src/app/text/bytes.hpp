// Byte strings as the integers of the signing equation.
#pragma once

#include <gmpxx.h>

#include <string_view>

namespace signing {

// The bytes read as a big-endian unsigned integer; empty gives 0.
mpz_class bytes_to_integer(std::string_view bytes);

}  // namespace signing
