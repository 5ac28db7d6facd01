// File descriptors: owned and closed once, opened and read with EINTR retried.
#include "app/io/descriptor.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace signing {

// The source is left holding -1, so its destructor skips the close and two objects never close one
// descriptor.
Descriptor::Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

Descriptor::~Descriptor() {
    // 0 is a valid descriptor, so only negative values count as empty.
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

int Descriptor::release() noexcept { return std::exchange(fd_, -1); }

ssize_t Descriptor::read_some(char* buffer, std::size_t n) const {
    ssize_t got;
    // errno is tested only after a negative result, since a successful read may leave an old EINTR
    // in it.
    do {
        got = ::read(fd_, buffer, n);
    } while (got < 0 && errno == EINTR);
    return got;
}

int open_read_only(const char* path) {
    int fd;
    do {
        fd = ::open(path, O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

}  // namespace signing
