// Standard output over write(2): whole lines only, buffered, and written out at an interrupt.
#pragma once

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string_view>

namespace signing {

// A write to standard output met a pipe whose reading end is closed.
class BrokenPipe : public std::exception {
  public:
    const char* what() const noexcept override { return "standard output: broken pipe"; }
};

// Any other failed write to standard output: "standard output: write: <kind> (<text>)".
class OutputError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// Holds complete lines in an 8192-byte buffer and writes them with write(2): after every line
// when the descriptor is a terminal, otherwise when the buffer is full and at flush(). It is
// trivially destructible, so a writer of static storage stays valid for a signal at exit.
class StdoutWriter {
  public:
    static constexpr std::size_t kCapacity = 8192;

    explicit StdoutWriter(int fd);
    StdoutWriter(const StdoutWriter&) = delete;
    StdoutWriter& operator=(const StdoutWriter&) = delete;

    // Hands over one complete line (its '\n' included). Throws BrokenPipe or OutputError.
    void write_line(std::string_view line);
    // Writes every byte handed over. Throws BrokenPipe or OutputError.
    void flush();
    // The same at the end of a failed run, where a failure of the output is not reported.
    void flush_ignoring_errors() noexcept;

    // From now on SIGINT writes out the complete lines handed over and not yet written, then
    // ends the process by SIGINT; a second SIGINT kills at once. Call once, on a writer that
    // lives until the process ends.
    void route_interrupts();

    // Writes out the complete lines handed over and not yet written, with write(2) and poll(2)
    // alone, errors ignored: safe in a signal handler and where nothing may be allocated. It
    // leaves the writer as it was, so it serves only a process about to end, with SIGINT blocked
    // when called outside the handler (an interrupt would write the same lines again).
    void write_out_pending() const noexcept;

  private:
    static void on_interrupt(int signal_number);

    void write_published();
    void write_some();
    void write_long_line(std::string_view line);
    void publish(const char* data, std::size_t committed);
    void enter_critical();
    void leave_critical();
    void finish_interrupt() const;

    // Everything the handler reads or writes is a lock-free atomic, the one kind of object
    // (beside volatile sig_atomic_t) whose value a signal handler may rely on.
    const std::atomic<int> fd_;
    const bool line_flushed_;
    char buffer_[kCapacity];
    // What the interrupt handler may write out: data_[written_, committed_), complete lines.
    // They change only inside a critical section, except committed_ growing by one whole line;
    // a SIGINT inside a critical section is left to its end (interrupted_).
    std::atomic<const char*> data_;
    std::atomic<std::size_t> committed_;
    std::atomic<std::size_t> written_;
    std::atomic<bool> critical_;
    std::atomic<bool> interrupted_;
};

}  // namespace signing
