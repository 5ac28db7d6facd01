// The bytes of the locale's codeset as UTF-8 text, decoded strictly.
#pragma once

#include <iconv.h>

#include <cstddef>
#include <string>
#include <vector>

#include "app/text/utf8.hpp"

namespace signing {

// One codeset to UTF-8, without //IGNORE or //TRANSLIT. UTF-8 and ASCII (the C locale's codeset)
// input is only checked, UTF-8 by RFC 3629's table: glibc's converters from UTF-8 to UTF-8 or to
// wchar_t let F4 90 80 80 and five-byte forms pass. Every other codeset goes through iconv.
class LocaleDecoder {
  public:
    // `codeset` as nl_langinfo(CODESET) names it.
    explicit LocaleDecoder(const char* codeset);
    ~LocaleDecoder();
    LocaleDecoder(const LocaleDecoder&) = delete;
    LocaleDecoder& operator=(const LocaleDecoder&) = delete;

    // The errno of iconv_open for a codeset that has no converter; 0 when it has one.
    int open_error() const { return open_error_; }

    // Appends the text of data[0..n) to `text`, up to the first invalid or cut-short sequence of
    // the codeset; bytes [0, consumed) became text.
    DecodeStep decode(char* data, std::size_t n, std::string& text);

  private:
    enum class Kind { utf8, ascii, other };

    DecodeStep convert(char* data, std::size_t n, std::string& text);

    Kind kind_;
    iconv_t converter_;
    int open_error_ = 0;
    std::vector<char> output_;
};

}  // namespace signing
