// Test helpers for the secret file: files made from bytes, traces of the reads, runs under a
// chosen locale in a child process, and writers that keep a pipe open.
#pragma once

#include <fcntl.h>
#include <langinfo.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <clocale>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "app/io/secret_file.hpp"

namespace signing::test_support {

// A fresh directory under /tmp, removed with everything in it at the end of the scope.
class TempDir {
  public:
    TempDir() {
        std::string pattern = "/tmp/secret-file-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

inline void write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw std::runtime_error("write failed");
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

inline std::string read_all(int fd) {
    std::string out;
    char buffer[4096];
    while (true) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return out;
        out.append(buffer, static_cast<std::size_t>(got));
    }
}

// An anonymous file holding `bytes`, open for reading at its start.
inline int file_holding(std::string_view bytes) {
    const int fd = memfd_create("secret.txt", MFD_CLOEXEC);
    if (fd < 0) throw std::runtime_error("memfd_create failed");
    write_all(fd, bytes);
    ::lseek(fd, 0, SEEK_SET);
    return fd;
}

// The fixed messages by short names, so that expectations stay readable.
inline std::string fault_name(std::string_view message) {
    if (message == kMissingLineMessage) return "MISSING";
    if (message == kNotIntegerMessage) return "NOT_INTEGER";
    if (message == kInvalidBytesMessage) return "INVALID";
    return std::string(message);
}

// "seed A B; key K" (A and B in decimal, K in hex), cut at the first fault as "seed: FAULT" or
// "seed A B; key: FAULT": which read fails with which fault, and what came before it.
inline std::string trace_reads(SecretFile& file, bool read_key = true) {
    std::string trace;
    try {
        const GeneratorSeed& seed = file.seed();
        trace = "seed " + seed.initial_state.get_str() + " " + seed.tap_mask.get_str();
    } catch (const InputError& error) {
        return "seed: " + fault_name(error.what());
    }
    if (read_key) {
        try {
            trace += "; key " + file.private_key().get_str(16);
        } catch (const InputError& error) {
            trace += "; key: " + fault_name(error.what());
        }
    }
    return trace;
}

inline std::string trace_reads(std::string_view bytes) {
    SecretFile file(file_holding(bytes));
    return trace_reads(file);
}

struct Locale {
    std::string name;     // the value of LC_ALL
    std::string codeset;  // what nl_langinfo(CODESET) must then say
    std::string locpath;  // LOCPATH, when not empty
};

inline const Locale kCUtf8{"C.UTF-8", "UTF-8", ""};
inline const Locale kC{"C", "ANSI_X3.4-1968", ""};

// The outcome of a body run in a child process: its text, or why it could not run.
struct ChildRun {
    std::optional<std::string> skipped;
    std::string output;
    std::string failure;  // empty when the child ended normally
};

namespace detail {

inline std::string child_report(const Locale& locale, const std::function<std::string()>& body) {
    if (!locale.locpath.empty()) setenv("LOCPATH", locale.locpath.c_str(), 1);
    setenv("LC_ALL", locale.name.c_str(), 1);
    if (std::setlocale(LC_ALL, "") == nullptr) {
        return "S" + std::string("setlocale returned NULL for LC_ALL=") + locale.name;
    }
    const std::string codeset = nl_langinfo(CODESET);
    if (codeset != locale.codeset) {
        return "S" + locale.name + " has the codeset " + codeset + ", not " + locale.codeset;
    }
    try {
        return "R" + body();
    } catch (const std::exception& error) {
        return "E" + std::string(error.what());
    }
}

}  // namespace detail

// Runs `body` in a forked child under `locale`, so that neither the locale nor LOCPATH leaks
// into the test process. The child dies by SIGALRM if it hangs.
inline ChildRun run_under(const Locale& locale, const std::function<std::string()>& body) {
    int channel[2];
    if (::pipe(channel) != 0) return {std::nullopt, "", "pipe failed"};
    const pid_t child = ::fork();
    if (child < 0) return {std::nullopt, "", "fork failed"};
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(120);
        write_all(channel[1], detail::child_report(locale, body));
        ::_exit(0);
    }
    ::close(channel[1]);
    const std::string report = read_all(channel[0]);
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || report.empty()) {
        return {std::nullopt, "",
                "the child ended abnormally (status " + std::to_string(status) + ")"};
    }
    if (report[0] == 'S') return {report.substr(1), "", ""};
    if (report[0] == 'E') return {std::nullopt, "", "exception: " + report.substr(1)};
    return {std::nullopt, report.substr(1), ""};
}

// The locale `source` in `charmap`, compiled with localedef into a directory of this test process
// (once per locale) and selected through LOCPATH; nothing when that fails, with the reason in
// `why_not`.
inline std::optional<Locale> compiled_locale(const std::string& source, const std::string& charmap,
                                             std::string& why_not) {
    static TempDir directory;
    static std::map<std::string, std::string> failures;
    const std::string name = source + "." + charmap;
    if (failures.count(name) == 0) {
        const std::string target = directory.path() + "/" + name;
        const pid_t child = ::fork();
        if (child == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execlp("localedef", "localedef", "-i", source.c_str(), "-f", charmap.c_str(),
                     target.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        int status = 0;
        if (child < 0 || ::waitpid(child, &status, 0) != child) {
            failures[name] = "fork failed";
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            failures[name] = "localedef -i " + source + " -f " + charmap + " failed (status " +
                             std::to_string(status) + ")";
        } else {
            failures[name] = "";
        }
    }
    if (!failures[name].empty()) {
        why_not = failures[name];
        return std::nullopt;
    }
    return Locale{name, charmap, directory.path()};
}

// Writes `bytes` to a pipe or FIFO and keeps it open until released, or until a deadline, so
// that a reader waiting for more than it needs is caught without hanging the suite.
class HeldWriter {
  public:
    // `open_end` yields the write end; it runs on the writer's thread (opening a FIFO blocks).
    HeldWriter(std::function<int()> open_end, std::string bytes)
        : thread_([this, open_end = std::move(open_end), bytes = std::move(bytes)] {
              const int fd = open_end();
              if (fd >= 0) write_all(fd, bytes);
              std::unique_lock lock(mutex_);
              timed_out_ = !released_cv_.wait_for(lock, std::chrono::seconds(20),
                                                  [this] { return released_; });
              if (fd >= 0) ::close(fd);
          }) {}
    ~HeldWriter() { release(); }
    HeldWriter(const HeldWriter&) = delete;
    HeldWriter& operator=(const HeldWriter&) = delete;

    // Closes the write end; true when the deadline closed it first (the reader waited too long).
    bool release() {
        if (thread_.joinable()) {
            {
                std::lock_guard lock(mutex_);
                released_ = true;
            }
            released_cv_.notify_all();
            thread_.join();
        }
        return timed_out_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable released_cv_;
    bool released_ = false;
    bool timed_out_ = false;
    std::thread thread_;
};

// Opens a FIFO for writing once a reader has it open, retrying until a deadline.
inline int open_fifo_for_writing(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::fcntl(fd, F_SETFL, 0);
            return fd;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return -1;
}

}  // namespace signing::test_support
