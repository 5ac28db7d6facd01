// The texts of the five output lines and their quoted display form.
#include "app/output.hpp"

#include <gmp.h>

#include <cstring>

namespace signing {

std::string format_integer(const mpz_class& value) {
    // mpz_sizeinbase may overstate by one; the sign and the terminating NUL need two more.
    std::string digits(mpz_sizeinbase(value.get_mpz_t(), 10) + 2, '\0');
    mpz_get_str(digits.data(), 10, value.get_mpz_t());
    digits.resize(std::strlen(digits.c_str()));
    return digits;
}

std::string format_signature(const Signature& signature) {
    return "(" + format_integer(signature.r) + "," + format_integer(signature.s) + ")";
}

std::string quote_line(std::string_view text) {
    std::string line;
    line.reserve(text.size() + 3);
    line += '"';
    line += text;
    line += "\"\n";
    return line;
}

std::string opening_line_text() { return "Signing 42 messages..."; }

std::string generator_line_text(const mpz_class& value) {
    return "Output of secure_generator: " + format_integer(value);
}

std::string count_line_text(const mpz_class& count) {
    return "Signing " + format_integer(count) + " messages...";
}

std::string signature_line_text(const Signature& signature) {
    return "The signature is " + format_signature(signature);
}

}  // namespace signing
