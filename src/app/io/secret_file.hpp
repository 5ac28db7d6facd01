// The secret file: lines 1 and 2 as the register's seed, line 3 as the private key, read lazily.
#pragma once

#include <gmpxx.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "nonce/register.hpp"

namespace signing {

// Every fault of the secret file, from opening to decoding; what() is the whole message.
class InputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kMissingLineMessage =
    "secret.txt is too short: it must hold the initial state on line 1, the tap mask on line 2 "
    "and the private key on line 3";
inline constexpr std::string_view kNotIntegerMessage =
    "secret.txt: lines 1 and 2 must each hold one integer (decimal, 0x hexadecimal or 0o octal)";
inline constexpr std::string_view kInvalidBytesMessage =
    "secret.txt: read: invalid argument (invalid byte sequence)";

// Opens "secret.txt" in the working directory (or `path`) read-only and close-on-exec; a failure
// or a directory throws InputError("<path>: openFile: <kind> (<text>)"). Returns the descriptor.
int open_secret_file(const char* path = "secret.txt");

class SecretFile {
  public:
    // Takes ownership of fd; decodes in the codeset of the current locale (LC_CTYPE).
    explicit SecretFile(int fd);
    ~SecretFile();
    SecretFile(const SecretFile&) = delete;
    SecretFile& operator=(const SecretFile&) = delete;

    // Lines 1 and 2, parsed once; throws InputError at the first read that meets a fault.
    const GeneratorSeed& seed();
    const mpz_class& initial_state() { return seed().initial_state; }
    const mpz_class& tap_mask() { return seed().tap_mask; }

    // bytes_to_integer of line 3's UTF-8 bytes, computed once. Line 3 follows the seed's lines,
    // so a first read before seed() reads the seed first.
    const mpz_class& private_key();

  private:
    struct Reader;
    GeneratorSeed read_seed();
    mpz_class read_private_key();

    std::unique_ptr<Reader> reader_;
    std::optional<GeneratorSeed> seed_;
    std::optional<mpz_class> private_key_;
    // The first fault, raised again by every later read: the file is never read past it.
    std::optional<std::string> fault_;
};

}  // namespace signing
