// The secret file, read lazily, decoded strictly in the locale's codeset, split at '\n'.
#include "app/io/secret_file.hpp"

#include <langinfo.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

#include "app/io/descriptor.hpp"
#include "app/io/locale_decoder.hpp"
#include "app/io/system_error.hpp"
#include "app/text/bytes.hpp"
#include "app/text/integer_text.hpp"

namespace signing {

namespace {

// One read(2) asks for this much; a pipe or FIFO returns what its writer has sent so far.
constexpr std::size_t kChunk = 64 * 1024;

InputError open_failure(const char* path, const std::string& reason) {
    return InputError(std::string(path) + ": openFile: " + reason);
}

InputError read_failure(int err) { return InputError("secret.txt: read: " + describe_error(err)); }

// Runs `read`, remembering the first InputError so that every later read raises it again.
template <typename Read>
auto remember_fault(std::optional<std::string>& fault, Read read) {
    if (fault) {
        throw InputError(*fault);
    }
    try {
        return read();
    } catch (const InputError& error) {
        fault = error.what();
        throw;
    }
}

mpz_class integer_line(std::optional<std::string_view> line) {
    if (!line) {
        throw InputError(std::string(kMissingLineMessage));
    }
    std::optional<mpz_class> value = parse_integer_line(*line);
    if (!value) {
        throw InputError(std::string(kNotIntegerMessage));
    }
    return *std::move(value);
}

}  // namespace

// Reads only when the text decoded so far holds no end for the line asked for, so it never waits
// on a pipe for more than that line; text and bytes beyond it are held, not judged. Memory follows
// what has been read, never the file's size: the text grows geometrically, so each byte of a long
// line is copied a constant number of times on average.
struct SecretFile::Reader {
    Reader(Descriptor fd, const char* codeset) : fd_(std::move(fd)), decoder_(codeset) {}
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    // The line after the last one returned, as UTF-8 without its '\n', or nothing when the text
    // has no further line. The view lasts until the next call.
    std::optional<std::string_view> next_line() {
        drop_returned_lines();
        while (true) {
            const std::size_t feed = text_.find('\n', scanned_);
            if (feed != std::string::npos) {
                return take_line(feed, feed + 1);
            }
            scanned_ = text_.size();
            if (invalid_ahead_) {
                throw InputError(std::string(kInvalidBytesMessage));
            }
            if (end_of_file_) {
                if (line_start_ == text_.size()) {
                    return std::nullopt;
                }
                return take_line(text_.size(), text_.size());
            }
            read_more();
        }
    }

  private:
    std::string_view take_line(std::size_t end, std::size_t next) {
        const std::string_view line(text_.data() + line_start_, end - line_start_);
        line_start_ = next;
        scanned_ = next;
        return line;
    }

    void drop_returned_lines() {
        text_.erase(0, line_start_);
        scanned_ -= line_start_;
        line_start_ = 0;
    }

    void read_more() {
        // A codeset without a converter fails the first read, not the opening.
        if (decoder_.open_error() != 0) {
            throw read_failure(decoder_.open_error());
        }
        raw_.resize(held_ + kChunk);
        const ssize_t got = fd_.read_some(raw_.data() + held_, kChunk);
        if (got < 0) {
            throw read_failure(errno);
        }
        if (got == 0) {
            end_of_file_ = true;
            invalid_ahead_ = held_ > 0;  // a sequence cut short by the end of the file
            return;
        }
        const std::size_t size = held_ + static_cast<std::size_t>(got);
        const DecodeStep step = decoder_.decode(raw_.data(), size, text_);
        if (step.status == Decoded::invalid) {
            invalid_ahead_ = true;  // nothing past an invalid sequence is ever needed
            held_ = 0;
            return;
        }
        held_ = size - step.consumed;
        std::memmove(raw_.data(), raw_.data() + step.consumed, held_);
    }

    Descriptor fd_;
    LocaleDecoder decoder_;
    std::string text_;            // decoded text from the start of the next line
    std::size_t line_start_ = 0;  // where the next line starts in text_
    std::size_t scanned_ = 0;     // text_[line_start_, scanned_) holds no '\n'
    std::vector<char> raw_;       // raw_[0, held_): bytes read but not yet decoded
    std::size_t held_ = 0;
    bool end_of_file_ = false;
    bool invalid_ahead_ = false;  // the bytes right after text_ are invalid
};

int open_secret_file(const char* path) {
    Descriptor fd(open_read_only(path));
    if (fd.get() < 0) {
        throw open_failure(path, describe_error(errno));
    }
    struct stat status {};
    if (::fstat(fd.get(), &status) != 0) {
        throw open_failure(path, describe_error(errno));
    }
    // open(2) accepts a directory for reading; only read(2) would refuse it.
    if (S_ISDIR(status.st_mode)) {
        throw open_failure(path, "inappropriate type (is a directory)");
    }
    return fd.release();
}

SecretFile::SecretFile(int fd)
    : reader_(std::make_unique<Reader>(Descriptor(fd), nl_langinfo(CODESET))) {}

SecretFile::~SecretFile() = default;

const GeneratorSeed& SecretFile::seed() {
    if (!seed_) {
        seed_ = remember_fault(fault_, [this] { return read_seed(); });
    }
    return *seed_;
}

const mpz_class& SecretFile::private_key() {
    if (!private_key_) {
        private_key_ = remember_fault(fault_, [this] { return read_private_key(); });
        reader_.reset();  // nothing after line 3 is ever read: close the file, free the text
    }
    return *private_key_;
}

GeneratorSeed SecretFile::read_seed() {
    // Line 1 is judged before line 2 is looked for.
    mpz_class initial_state = integer_line(reader_->next_line());
    mpz_class tap_mask = integer_line(reader_->next_line());
    return {std::move(initial_state), std::move(tap_mask)};
}

mpz_class SecretFile::read_private_key() {
    seed();
    const std::optional<std::string_view> line = reader_->next_line();
    if (!line) {
        throw InputError(std::string(kMissingLineMessage));
    }
    return bytes_to_integer(*line);
}

}  // namespace signing
