// File descriptors: owned and closed once, opened and read with EINTR retried.
#pragma once

#include <sys/types.h>

#include <cstddef>

namespace signing {

// An open descriptor, closed once by whoever holds it last; so a constructor that fails part-way
// still closes the descriptor it was handed. A negative one holds nothing.
class Descriptor {
  public:
    explicit Descriptor(int fd) noexcept : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept;
    ~Descriptor();
    Descriptor& operator=(Descriptor&&) = delete;

    int get() const { return fd_; }

    // Hands the descriptor to the caller, who closes it from then on.
    int release() noexcept;

    // One read(2) of up to n bytes: the count, 0 at the end of the file, or -1 with errno set.
    ssize_t read_some(char* buffer, std::size_t n) const;

  private:
    int fd_;
};

// open(2) read-only and close-on-exec: the descriptor, or -1 with errno set.
int open_read_only(const char* path);

}  // namespace signing
