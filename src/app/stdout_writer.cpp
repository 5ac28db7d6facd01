// Standard output over write(2): whole lines only, buffered, and written out at an interrupt.
#include "app/stdout_writer.hpp"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "app/system_error.hpp"

namespace signing {
namespace {

static_assert(std::is_trivially_destructible_v<StdoutWriter>);

// The writer whose lines SIGINT writes out; set once, before the handler is installed.
StdoutWriter* g_interrupt_target = nullptr;

// A line longer than the buffer is written from where it lies, in pieces whose length and offset
// fit a sig_atomic_t; an interrupt completes the piece under way (only lines over 1 GiB have two).
constexpr std::size_t kLongPiece = std::size_t{1} << 30;
static_assert(kLongPiece <= static_cast<std::size_t>(SIG_ATOMIC_MAX) &&
              StdoutWriter::kCapacity <= kLongPiece);

[[noreturn]] void throw_write_failure(int err) {
    if (err == EPIPE) {
        throw BrokenPipe();
    }
    throw OutputError("standard output: write: " + describe_error(err));
}

// A descriptor left non-blocking by whoever opened it: wait until it takes bytes again.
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
      critical_(0),
      interrupted_(0) {}

void StdoutWriter::write_line(std::string_view line) {
    if (line.size() > kCapacity - static_cast<std::size_t>(committed_)) {
        flush();
    }
    if (line.size() > kCapacity) {
        write_long_line(line);
        return;
    }
    std::memcpy(buffer_ + committed_, line.data(), line.size());
    // The bytes are in place before the handler can count them; one store makes the line count.
    std::atomic_signal_fence(std::memory_order_seq_cst);
    committed_ = committed_ + static_cast<std::sig_atomic_t>(line.size());
    if (line_flushed_ || static_cast<std::size_t>(committed_) == kCapacity) {
        flush();
    }
}

void StdoutWriter::flush() {
    while (written_ < committed_) {
        write_some();
    }
    publish(buffer_, 0);
}

void StdoutWriter::flush_ignoring_errors() noexcept {
    try {
        flush();
    } catch (const std::exception&) {
        publish(buffer_, 0);
    }
}

void StdoutWriter::write_long_line(std::string_view line) {
    try {
        for (std::size_t offset = 0; offset < line.size(); offset += kLongPiece) {
            publish(line.data() + offset, std::min(kLongPiece, line.size() - offset));
            while (written_ < committed_) {
                write_some();
            }
        }
    } catch (...) {
        // The handler must never see the caller's line once this returns.
        publish(buffer_, 0);
        throw;
    }
    publish(buffer_, 0);
}

// One write(2). The offset moves inside the critical section, so an interrupt arriving between
// the call's return and the update cannot write the same bytes again.
void StdoutWriter::write_some() {
    enter_critical();
    const ssize_t count = ::write(fd_, data_ + written_, committed_ - written_);
    const int err = errno;
    if (count > 0) {
        written_ = written_ + static_cast<std::sig_atomic_t>(count);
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
    committed_ = static_cast<std::sig_atomic_t>(committed);
    written_ = 0;
    leave_critical();
}

void StdoutWriter::enter_critical() {
    critical_ = 1;
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if (interrupted_) {
        finish_interrupt();
    }
}

void StdoutWriter::leave_critical() {
    std::atomic_signal_fence(std::memory_order_seq_cst);
    critical_ = 0;
    std::atomic_signal_fence(std::memory_order_seq_cst);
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

// Async-signal-safe: write(2) on the published bytes only, errors ignored.
void StdoutWriter::write_out_pending() const noexcept {
    const char* const data = data_;
    const std::sig_atomic_t end = committed_;
    std::sig_atomic_t offset = written_;
    while (offset < end) {
        const ssize_t count = ::write(fd_, data + offset, end - offset);
        if (count > 0) {
            offset += static_cast<std::sig_atomic_t>(count);
        } else if (count < 0 && errno == EINTR) {
            continue;
        } else {
            return;
        }
    }
}

void StdoutWriter::on_interrupt(int /*signal_number*/) {
    StdoutWriter* const writer = g_interrupt_target;
    if (writer->critical_) {
        writer->interrupted_ = 1;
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
