// Standard output over write(2): whole lines only, buffered, and written out at an interrupt.
#include "app/io/stdout_writer.hpp"

#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <type_traits>

#include "app/io/system_error.hpp"

namespace signing {
namespace {

static_assert(std::is_trivially_destructible_v<StdoutWriter>);

template <typename T>
constexpr bool kLockFree = std::atomic<T>::is_always_lock_free;
static_assert(kLockFree<StdoutWriter*> && kLockFree<const char*> && kLockFree<std::size_t> &&
              kLockFree<bool> && kLockFree<int>);

// The writer whose lines SIGINT writes out; set once, before the handler is installed.
std::atomic<StdoutWriter*> g_interrupt_target{nullptr};

[[noreturn]] void throw_write_failure(int err) {
    if (err == EPIPE) {
        throw BrokenPipe();
    }
    throw OutputError("standard output: write: " + describe_error(err));
}

// A descriptor left non-blocking by whoever opened it: wait until it takes bytes again. poll(2) is
// async-signal-safe, so the interrupt's write-out waits the same way.
void wait_writable(int fd) {
    pollfd entry{fd, POLLOUT, 0};
    poll(&entry, 1, -1);
}

}  // namespace

StdoutWriter::StdoutWriter(int fd)
    : fd_(fd),
      line_flushed_(isatty(fd) == 1),
      data_(buffer_),
      committed_(0),
      written_(0),
      critical_(false),
      interrupted_(false) {}

void StdoutWriter::write_line(std::string_view line) {
    if (line.size() > kCapacity - committed_) {
        flush();
    }
    if (line.size() > kCapacity) {
        write_long_line(line);
        return;
    }
    const std::size_t committed = committed_;
    std::memcpy(buffer_ + committed, line.data(), line.size());
    // The bytes are in place before the handler can count them: the store that makes the line
    // count releases them to the handler's load.
    committed_ = committed + line.size();
    if (line_flushed_ || committed_ == kCapacity) {
        flush();
    }
}

void StdoutWriter::flush() {
    write_published();
    publish(buffer_, 0);
}

void StdoutWriter::flush_ignoring_errors() noexcept {
    try {
        flush();
    } catch (const std::exception&) {
        publish(buffer_, 0);
    }
}

// A line longer than the buffer is written from where it lies, published whole, so that an
// interrupt completes it.
void StdoutWriter::write_long_line(std::string_view line) {
    publish(line.data(), line.size());
    try {
        write_published();
    } catch (...) {
        // The handler must never see the caller's line once this returns.
        publish(buffer_, 0);
        throw;
    }
    publish(buffer_, 0);
}

void StdoutWriter::write_published() {
    while (written_ < committed_) {
        write_some();
    }
}

// One write(2). The offset moves inside the critical section, so an interrupt arriving between
// the call's return and the update cannot write the same bytes again.
void StdoutWriter::write_some() {
    enter_critical();
    const ssize_t count = ::write(fd_, data_ + written_, committed_ - written_);
    const int err = errno;
    if (count > 0) {
        written_ += static_cast<std::size_t>(count);
    }
    leave_critical();
    if (count >= 0 || err == EINTR) {
        return;
    }
    if (err == EAGAIN || err == EWOULDBLOCK) {
        wait_writable(fd_);
        return;
    }
    throw_write_failure(err);
}

void StdoutWriter::publish(const char* data, std::size_t committed) {
    enter_critical();
    data_ = data;
    committed_ = committed;
    written_ = 0;
    leave_critical();
}

// The flags are sequentially consistent atomics: nothing of the section moves before the load
// of interrupted_ that follows the store of critical_, nor after the store that clears it.
void StdoutWriter::enter_critical() {
    critical_ = true;
    if (interrupted_) {
        finish_interrupt();
    }
}

void StdoutWriter::leave_critical() {
    critical_ = false;
    if (interrupted_) {
        finish_interrupt();
    }
}

// The part of the handler that was left to the end of a critical section. The handler has
// already been reset to the default action, so raise ends the process.
void StdoutWriter::finish_interrupt() const {
    write_out_pending();
    raise(SIGINT);
}

// The published bytes only; a full non-blocking descriptor is waited for, so that no line is cut.
void StdoutWriter::write_out_pending() const noexcept {
    const char* const data = data_;
    const std::size_t end = committed_;
    std::size_t offset = written_;
    while (offset < end) {
        const ssize_t count = ::write(fd_, data + offset, end - offset);
        if (count > 0) {
            offset += static_cast<std::size_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            wait_writable(fd_);
        } else {
            return;
        }
    }
}

void StdoutWriter::on_interrupt(int /*signal_number*/) {
    StdoutWriter* const writer = g_interrupt_target;
    if (writer->critical_) {
        writer->interrupted_ = true;
        return;
    }
    writer->write_out_pending();
    raise(SIGINT);
}

void StdoutWriter::route_interrupts() {
    g_interrupt_target = this;
    struct sigaction action {};
    action.sa_handler = &StdoutWriter::on_interrupt;
    sigemptyset(&action.sa_mask);
    // Reset at the first delivery, so raise in the handler ends the process; not deferred, so a
    // second SIGINT during the handler kills at once.
    action.sa_flags = SA_RESETHAND | SA_NODEFER;
    sigaction(SIGINT, &action, nullptr);
}

}  // namespace signing
