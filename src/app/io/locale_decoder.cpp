// The bytes of the locale's codeset as UTF-8 text, decoded strictly.
#include "app/io/locale_decoder.hpp"

#include <cerrno>
#include <cstring>
#include <string_view>

namespace signing {

namespace {

const iconv_t kNoConverter = reinterpret_cast<iconv_t>(-1);

// iconv goes on after E2BIG, so this only sets how much one call yields: the UTF-8 of a 64 KiB
// read at up to four bytes a character.
constexpr std::size_t kOutputBytes = 4 * 64 * 1024;

DecodeStep validate_ascii(std::string_view bytes) {
    const std::size_t valid = ascii_prefix_length(bytes);
    return {valid, valid == bytes.size() ? Decoded::complete : Decoded::invalid};
}

}  // namespace

LocaleDecoder::LocaleDecoder(const char* codeset) : converter_(kNoConverter) {
    if (std::strcmp(codeset, "UTF-8") == 0) {
        kind_ = Kind::utf8;
    } else if (std::strcmp(codeset, "ANSI_X3.4-1968") == 0) {
        kind_ = Kind::ascii;
    } else {
        kind_ = Kind::other;
        // The buffer first: an allocation that fails then leaves no converter open.
        output_.resize(kOutputBytes);
        converter_ = iconv_open("UTF-8", codeset);
        open_error_ = converter_ == kNoConverter ? errno : 0;
    }
}

LocaleDecoder::~LocaleDecoder() {
    if (converter_ != kNoConverter) {
        iconv_close(converter_);
    }
}

DecodeStep LocaleDecoder::decode(char* data, std::size_t n, std::string& text) {
    if (kind_ == Kind::other) {
        return convert(data, n, text);
    }
    const std::string_view bytes(data, n);
    const DecodeStep step = kind_ == Kind::utf8 ? validate_utf8(bytes) : validate_ascii(bytes);
    text.append(data, step.consumed);
    return step;
}

DecodeStep LocaleDecoder::convert(char* data, std::size_t n, std::string& text) {
    char* in = data;
    std::size_t in_left = n;
    while (true) {
        char* out = output_.data();
        std::size_t out_left = output_.size();
        const std::size_t result = iconv(converter_, &in, &in_left, &out, &out_left);
        const int err = errno;
        text.append(output_.data(), static_cast<std::size_t>(out - output_.data()));
        if (result != static_cast<std::size_t>(-1)) {
            return {n, Decoded::complete};
        }
        if (err != E2BIG) {
            return {n - in_left, err == EINVAL ? Decoded::incomplete : Decoded::invalid};
        }
    }
}

}  // namespace signing
