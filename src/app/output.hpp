// The texts of the five output lines and their quoted display form.
#pragma once

#include <gmpxx.h>

#include <string>
#include <string_view>

#include "app/signing.hpp"

namespace signing {

std::string format_integer(const mpz_class& value);
std::string format_signature(const Signature& signature);
// '"' + text + '"' + '\n'
std::string quote_line(std::string_view text);

}  // namespace signing
