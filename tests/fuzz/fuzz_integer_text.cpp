// Fuzzes the integer scanner on arbitrary code points against the literal form of the syntax.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/text/integer_text.hpp"
#include "app/text/utf8.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

using signing::fuzz::describe;
using signing::fuzz::finding;

// Writing a parsed value in the program's own syntax, plainly and dressed up, reads it back.
void check_round_trip(const mpz_class& value) {
    const std::string decimal = value.get_str(10);
    const mpz_class magnitude = abs(value);
    const std::string dressed = std::string("\t( ( ") + (value < 0 ? "- " : "") + "0x" +
                                magnitude.get_str(16) + " ) )\xC2\xA0\r";
    for (const std::string& text : {decimal, dressed}) {
        const auto again = signing::parse_integer_line(text);
        if (!again || *again != value) {
            finding("round trip",
                    value.get_str(10) + " written as [" + text + "] parses as " + describe(again));
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u32string text = signing::fuzz::code_points_of(data, size);
    const std::string utf8 = signing::utf8_encode(text);
    const auto got = signing::parse_integer_line(utf8);
    const auto expected = signing::fuzz::parse_reference(text);
    if (got.has_value() != expected.has_value() || (got && *got != *expected)) {
        finding("parse_integer_line",
                "line [" + utf8 + "] gives " + describe(got) + ", expected " + describe(expected));
    }
    if (got) {
        check_round_trip(*got);
    }
    return 0;
}
