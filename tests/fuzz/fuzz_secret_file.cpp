// Fuzzes the secret-file reader on arbitrary bytes under C.UTF-8 and C against a literal model of
// the file: strict decoding per line, lines at '\n', the line syntax, the key's bytes.
//
// Input: one selector byte, then the file's bytes. Selector bit 0 chooses the locale (0 C.UTF-8,
// 1 C), bit 1 feeds the file through a pipe instead of a memfd, bit 2 puts white space before the
// file (blanks, or U+3000 when bit 3 is set too) whose length, set by the next byte, brings the
// reader's 64 KiB chunk boundary to one of the file's first 256 bytes.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <clocale>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "app/io/secret_file.hpp"
#include "fuzz/fuzz_support.hpp"

namespace {

using signing::fuzz::finding;

// What a read yields: a value, or the message of the fault it raises.
template <typename T>
using Outcome = std::variant<T, std::string_view>;

struct Model {
    Outcome<signing::GeneratorSeed> seed;
    Outcome<mpz_class> key;
};

using Decoder = std::optional<std::u32string> (*)(std::string_view);

// Line `number` as code points, or the fault of obtaining it.
Outcome<std::u32string> obtain(std::string_view text, int number, Decoder decode) {
    const auto line = signing::fuzz::line_of(text, number);
    if (!line) {
        return signing::kMissingLineMessage;
    }
    auto decoded = decode(*line);
    if (!decoded) {
        return signing::kInvalidBytesMessage;
    }
    return std::move(*decoded);
}

Outcome<mpz_class> integer_line(std::string_view text, int number, Decoder decode) {
    const auto line = obtain(text, number, decode);
    if (const auto* fault = std::get_if<std::string_view>(&line)) {
        return *fault;
    }
    const auto value = signing::fuzz::parse_reference(std::get<std::u32string>(line));
    if (!value) {
        return signing::kNotIntegerMessage;
    }
    return *value;
}

// Every text under C.UTF-8 and C is its own UTF-8 when it decodes, so the key is line 3's bytes.
Model model_of(std::string_view text, Decoder decode) {
    Model m;
    const auto state = integer_line(text, 1, decode);
    if (const auto* fault = std::get_if<std::string_view>(&state)) {
        m.seed = *fault;
    } else {
        const auto mask = integer_line(text, 2, decode);
        if (const auto* mask_fault = std::get_if<std::string_view>(&mask)) {
            m.seed = *mask_fault;
        } else {
            m.seed = signing::GeneratorSeed{std::get<mpz_class>(state), std::get<mpz_class>(mask)};
        }
    }
    const auto line3 = obtain(text, 3, decode);
    if (const auto* fault = std::get_if<std::string_view>(&line3)) {
        m.key = *fault;
    } else {
        const std::string_view bytes = *signing::fuzz::line_of(text, 3);
        mpz_class key;
        mpz_import(key.get_mpz_t(), bytes.size(), 1, 1, 0, 0, bytes.data());
        m.key = key;
    }
    return m;
}

bool is_defined_message(std::string_view what) {
    return what == signing::kMissingLineMessage || what == signing::kNotIntegerMessage ||
           what == signing::kInvalidBytesMessage;
}

std::string show(const Outcome<signing::GeneratorSeed>& o) {
    if (const auto* fault = std::get_if<std::string_view>(&o)) {
        return "fault \"" + std::string(*fault) + "\"";
    }
    const auto& seed = std::get<signing::GeneratorSeed>(o);
    return "seed (" + seed.initial_state.get_str(10) + ", " + seed.tap_mask.get_str(10) + ")";
}

std::string show(const Outcome<mpz_class>& o) {
    if (const auto* fault = std::get_if<std::string_view>(&o)) {
        return "fault \"" + std::string(*fault) + "\"";
    }
    return "key " + std::get<mpz_class>(o).get_str(10);
}

bool same(const Outcome<signing::GeneratorSeed>& a, const Outcome<signing::GeneratorSeed>& b) {
    if (a.index() != b.index()) {
        return false;
    }
    if (a.index() == 1) {
        return std::get<1>(a) == std::get<1>(b);
    }
    const auto& x = std::get<0>(a);
    const auto& y = std::get<0>(b);
    return x.initial_state == y.initial_state && x.tap_mask == y.tap_mask;
}

bool same(const Outcome<mpz_class>& a, const Outcome<mpz_class>& b) { return a == b; }

// Runs one read, turning an InputError into its message; any other exception escapes and is a
// finding of its own, as is a message outside the three fixed ones.
template <typename T, typename Read>
Outcome<T> attempt(Read read) {
    try {
        return read();
    } catch (const signing::InputError& e) {
        const std::string_view what = e.what();
        if (!is_defined_message(what)) {
            finding("undefined fault message", std::string(what));
        }
        // The message constants outlive every read, so keep the constant, not e.what().
        if (what == signing::kMissingLineMessage) return signing::kMissingLineMessage;
        if (what == signing::kNotIntegerMessage) return signing::kNotIntegerMessage;
        return signing::kInvalidBytesMessage;
    }
}

int memfd_of(std::string_view bytes) {
    const int fd = memfd_create("secret.txt", MFD_CLOEXEC);
    if (fd < 0) {
        finding("memfd_create failed (descriptors leaking?)");
    }
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        lseek(fd, 0, SEEK_SET) != 0) {
        finding("memfd write failed");
    }
    return fd;
}

// A pipe whose writer has sent everything and closed; the bytes fit in its buffer.
std::optional<int> pipe_of(std::string_view bytes) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        finding("pipe failed (descriptors leaking?)");
    }
    fcntl(fds[1], F_SETPIPE_SZ, 256 * 1024);
    if (bytes.size() > static_cast<std::size_t>(fcntl(fds[1], F_GETPIPE_SZ)) ||
        write(fds[1], bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) {
        close(fds[0]);
        close(fds[1]);
        return std::nullopt;
    }
    close(fds[1]);
    return fds[0];
}

// White space that ends 1..256 bytes before a multiple of 64 KiB.
std::string padding(bool wide, unsigned shift) {
    const std::size_t length = 65536 - 1 - shift;
    if (!wide) {
        return std::string(length, ' ');
    }
    std::string pad;
    for (std::size_t i = 0; i < length / 3; ++i) {
        pad += "\xE3\x80\x80";
    }
    return pad + std::string(length % 3, ' ');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    const unsigned selector = data[0];
    const bool ascii = selector & 1;
    const bool through_pipe = selector & 2;
    const bool padded = (selector & 4) && size >= 2;
    std::string text(reinterpret_cast<const char*>(data + 1 + padded), size - 1 - padded);
    if (padded) {
        text = padding(selector & 8, data[1]) + text;
    }
    if (std::setlocale(LC_ALL, ascii ? "C" : "C.UTF-8") == nullptr) {
        finding("setlocale failed");
    }
    const Model expected =
        model_of(text, ascii ? signing::fuzz::decode_ascii : signing::fuzz::decode_utf8);

    std::optional<int> fd = through_pipe ? pipe_of(text) : std::nullopt;
    signing::SecretFile file(fd ? *fd : memfd_of(text));
    const auto seed = attempt<signing::GeneratorSeed>([&] { return file.seed(); });
    if (!same(seed, expected.seed)) {
        finding("seed", show(seed) + ", expected " + show(expected.seed));
    }
    const auto key = attempt<mpz_class>([&] { return file.private_key(); });
    // After a failed seed read the run is over; the key may then fail or be right, never wrong.
    const bool key_ok = same(key, expected.key) || (seed.index() == 1 && key.index() == 1);
    if (!key_ok) {
        finding("private_key", show(key) + ", expected " + show(expected.key));
    }
    if (seed.index() == 0 &&
        !same(attempt<signing::GeneratorSeed>([&] { return file.seed(); }), seed)) {
        finding("seed changed on a second read");
    }
    return 0;
}
