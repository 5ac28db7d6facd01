// The texts of the five output lines and their quoted display form.
#pragma once

#include <gmpxx.h>

#include <string>
#include <string_view>

#include "app/signing.hpp"

namespace signing {

// Decimal digits, a leading '-' when negative, no limit on the length.
std::string format_integer(const mpz_class& value);
// "(r,s)"
std::string format_signature(const Signature& signature);
// '"' + text + '"' + '\n'
std::string quote_line(std::string_view text);

// Line 1: "Signing 42 messages..."
std::string opening_line_text();
// Lines 2 and 3: "Output of secure_generator: " + the register's value.
std::string generator_line_text(const mpz_class& value);
// Line 4: "Signing " + count + " messages..."
std::string count_line_text(const mpz_class& count);
// Line 5: "The signature is " + "(r,s)"
std::string signature_line_text(const Signature& signature);

}  // namespace signing
