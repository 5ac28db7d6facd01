// End-to-end tests: the built program run in a fresh working directory, its outputs captured.
#include <fcntl.h>
#include <gmp.h>
#include <gmpxx.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/io/secret_file.hpp"
#include "app/run.hpp"
#include "app/signing.hpp"
#include "app/text/bytes.hpp"
#include "curve/inverse.hpp"
#include "curve/params.hpp"
#include "curve/point.hpp"
#include "nonce/register.hpp"
#include "support.hpp"

// Starts the built program as a child process and judges it by its output, its error text and its
// wait status. A test usually writes secret.txt, calls start to fork and execute, then finish to
// wait and collect the captured files; run joins the two. Tests that pass their own descriptor for
// standard output must close their copy after start, and must read a pipe that can fill up before
// they call finish. The Output fixture adds curve arithmetic, so that printed values can be
// recomputed and signatures verified.
extern char** environ;

namespace signing {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using test_support::floor_mod;
using test_support::pow2;
using test_support::test_seed;

// Every wait on the program ends by then; a program still running is killed and the test fails.
constexpr auto kTimeout = std::chrono::seconds(60);
// Lines written to a terminal arrive at once; this is only the bound on a failing test's wait.
constexpr auto kLineWait = std::chrono::seconds(10);
constexpr rlim_t kMiB = rlim_t{1} << 20;

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer's shadow memory takes terabytes of address space, so no run fits under a limit.
constexpr bool kAddressSpaceLimitsWork = false;
#else
constexpr bool kAddressSpaceLimitsWork = true;
#endif

const std::string kLine1 = "\"Signing 42 messages...\"\n";
const std::string kValidFile =
    "40186727542651960133823862451960587532418233359802779102963128012633052155313\n"
    "91560311307366858862036327829208520217213587108627813745283633657713452233186\n"
    "a made-up private key\n";

std::string error_line(const std::string& message) { return "signing-demo: " + message + "\n"; }

// Every line has to end in a line feed, and text left after the last one fails the test. "a\nb\n"
// ends with start at 4, the full size; "a\nb" stops at 2 of 3. Empty text gives no lines.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(text.substr(start, end - start));
    }
    EXPECT_EQ(start, text.size()) << "output ends inside a line";
    return lines;
}

// A file that cannot be opened reads as an empty string, with no error. wait_until_in relies on
// this when an entry under /proc is closed to it.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The whole text of the quoted line between its prefix and the closing quote.
std::string value_of(const std::string& line, const std::string& prefix) {
    EXPECT_EQ(line.rfind("\"" + prefix, 0), 0U) << line;
    EXPECT_EQ(line.back(), '"') << line;
    // One more than the prefix skips the opening quote, and the length leaves out both quotes. For
    // the 24 characters of the quoted line "Signing 42 messages..." and the prefix "Signing ",
    // this takes 14 characters from position 9: "42 messages...".
    return line.substr(prefix.size() + 1, line.size() - prefix.size() - 2);
}

// A system call the program can be seen sleeping in: its number, which /proc/PID/syscall starts
// with, and the kernel function that /proc/PID/wchan names where that file is closed to us.
struct SystemCall {
    long number;
    const char* kernel_function;
};

const SystemCall kRead{SYS_read, "pipe_read"};
const SystemCall kWrite{SYS_write, "pipe_write"};
// poll(2) is a system call of its own on x86-64, the program's target; glibc makes it ppoll(2)
// where the kernel has no poll.
#ifdef SYS_poll
const SystemCall kPoll{SYS_poll, "poll"};
#else
const SystemCall kPoll{SYS_ppoll, "poll"};
#endif

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;  // as waitpid reports it
};

// The exit code has a meaning only after a normal exit, so death by a signal does not match any
// code.
bool exited_with(int status, int code) { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

struct Launch {
    std::vector<std::string> argv{SIGNING_DEMO_PATH};
    int stdout_fd = -1;                    // -1: a file, read back into Outcome::out
    rlim_t address_space = RLIM_INFINITY;  // the program's RLIMIT_AS
    std::string name = "run";  // names the files of its outputs: runs at once need their own
};

class Program : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "signing-demo-test-XXXXXX").string();
        // mkdtemp writes the final name over the X characters in place, so it needs a writable
        // buffer, and pattern holds the real path afterwards.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // The working directory is one level below the root, which keeps the captured stdout and
        // stderr files out of the program's sight.
        work_ = root_ / "work";
        fs::create_directory(work_);
    }
    void TearDown() override {
        // wait_for removes the children it has reaped, so those left here belong to tests that an
        // assertion ended early.
        for (const pid_t pid : running_) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        fs::remove_all(root_);
    }

    fs::path secret_path() const { return work_ / "secret.txt"; }

    void write_secret(const std::string& bytes) const {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before the program can start.
        std::ofstream(secret_path(), std::ios::binary) << bytes;
    }

    // Starts the program in the working directory with LC_ALL=C.UTF-8 and stdin /dev/null.
    pid_t start(const Launch& launch) {
        std::vector<char*> argv;
        for (const std::string& arg : launch.argv) {
            argv.push_back(const_cast<char*>(arg.c_str()));
        }
        argv.push_back(nullptr);
        std::vector<std::string> env_text{"LC_ALL=C.UTF-8"};
        for (char** entry = environ; *entry != nullptr; ++entry) {
            if (std::strncmp(*entry, "LC_ALL=", 7) != 0) {
                env_text.emplace_back(*entry);
            }
        }
        std::vector<char*> env;
        for (std::string& entry : env_text) {
            env.push_back(entry.data());
        }
        env.push_back(nullptr);
        const std::string work = work_.string();
        const std::string out = stdout_path(launch).string();
        const std::string err = stderr_path(launch).string();
        const rlimit address_space{launch.address_space, launch.address_space};

        const pid_t pid = fork();
        if (pid == 0) {
            const int out_fd = launch.stdout_fd >= 0
                                   ? launch.stdout_fd
                                   : open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            const int in_fd = open("/dev/null", O_RDONLY);
            if (chdir(work.c_str()) != 0 || out_fd < 0 || err_fd < 0 || in_fd < 0 ||
                dup2(in_fd, 0) < 0 || dup2(out_fd, 1) < 0 || dup2(err_fd, 2) < 0 ||
                (launch.address_space != RLIM_INFINITY &&
                 setrlimit(RLIMIT_AS, &address_space) != 0)) {
                _exit(126);
            }
            signal(SIGINT, SIG_DFL);
            signal(SIGPIPE, SIG_DFL);
            sigset_t none;
            sigemptyset(&none);
            sigprocmask(SIG_SETMASK, &none, nullptr);
            execve(SIGNING_DEMO_PATH, argv.data(), env.data());
            _exit(127);
        }
        if (pid > 0) {
            running_.push_back(pid);
        }
        return pid;
    }

    // The wait status; a program that outlives kTimeout is killed and fails the test.
    int wait_for(pid_t pid) {
        const auto deadline = Clock::now() + kTimeout;
        int status = -1;
        // With WNOHANG the call returns 0 while the child still runs. An error returns -1 and ends
        // the loop too, leaving status at -1.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid, SIGKILL);
                // This wait may block, since SIGKILL cannot be caught; it reaps the child and
                // fills in the status.
                waitpid(pid, &status, 0);
                ADD_FAILURE() << "the program did not end in time";
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Once reaped, the process number can be given to another process, so TearDown must no
        // longer find it in the list.
        std::erase(running_, pid);
        return status;
    }

    Outcome finish(pid_t pid, const Launch& launch) {
        Outcome outcome;
        outcome.status = wait_for(pid);
        if (launch.stdout_fd < 0) {
            outcome.out = read_file(stdout_path(launch));
        }
        outcome.err = read_file(stderr_path(launch));
        return outcome;
    }

    fs::path stdout_path(const Launch& launch) const { return root_ / (launch.name + ".stdout"); }
    fs::path stderr_path(const Launch& launch) const { return root_ / (launch.name + ".stderr"); }

    Outcome run(const Launch& launch = {}) { return finish(start(launch), launch); }

    // Opens the FIFO's writing end once the program has opened its reading end.
    static int open_fifo_writer(const fs::path& fifo) {
        const auto deadline = Clock::now() + kTimeout;
        while (Clock::now() < deadline) {
            // A non-blocking open for writing fails while a FIFO has no reader, so success shows
            // that the program has opened its end. A blocking open could hang for good if the
            // program ended early.
            const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                // Only the open had to be non-blocking; later writes should wait for space as
                // usual.
                fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
                return fd;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return -1;
    }

    // True once the process sleeps in the system call: /proc/PID/syscall starts with its number
    // and a blank or, where that file is closed to us, /proc/PID/wchan names its kernel function.
    static bool wait_until_in(pid_t pid, const SystemCall& system_call) {
        const auto deadline = Clock::now() + kTimeout;
        const std::string proc = "/proc/" + std::to_string(pid);
        const std::string number = std::to_string(system_call.number) + " ";
        while (Clock::now() < deadline) {
            const std::string call = read_file(proc + "/syscall");
            const std::string channel = read_file(proc + "/wchan");
            if (call.rfind(number, 0) == 0 ||
                channel.find(system_call.kernel_function) != std::string::npos) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    fs::path root_;
    fs::path work_;
    std::vector<pid_t> running_;
};

void send(int fd, const std::string& bytes) {
    // ASSERT_EQ needs a function returning void, and on failure it leaves only this helper; the
    // calling test goes on.
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

TEST_F(Program, FailuresOfTheInput) {
    const struct {
        const char* name;
        std::optional<std::string> file;
        std::size_t lines;
        std::string err;
    } cases[] = {
        {"no file", std::nullopt, 0,
         "secret.txt: openFile: does not exist (No such file or directory)"},
        {"empty file", "", 1, std::string(kMissingLineMessage)},
        {"one integer line", "17\n", 1, std::string(kMissingLineMessage)},
        {"line 1 not an integer, no line 2", "12abc", 1, std::string(kNotIntegerMessage)},
        {"line 1 of 0, line 2 not an integer", "0\n1.0\nkey\n", 1, std::string(kNotIntegerMessage)},
        {"invalid bytes in line 1", "5\xff\n7\nkey\n", 1, std::string(kInvalidBytesMessage)},
        {"no line 3", "5\n7\n", 4, std::string(kMissingLineMessage)},
        {"invalid bytes in line 3", "5\n7\nk\xc3y\n", 4, std::string(kInvalidBytesMessage)},
        {"invalid bytes after line 3", "5\n7\nkey\n\xff\xfe\xc3\n", 5, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes the file of the previous case, so that a case without one really starts without
        // it.
        fs::remove(secret_path());
        if (c.file) {
            write_secret(*c.file);
        }
        const Outcome outcome = run();
        const std::vector<std::string> lines = split_lines(outcome.out);
        EXPECT_EQ(lines.size(), c.lines);
        if (c.lines > 0) {
            EXPECT_EQ(outcome.out.substr(0, kLine1.size()), kLine1);
        }
        EXPECT_EQ(outcome.err, c.err.empty() ? "" : error_line(c.err));
        EXPECT_TRUE(exited_with(outcome.status, c.lines == 5 ? 0 : 1)) << outcome.status;
    }
}

TEST_F(Program, DirectoryNamedSecretTxt) {
    fs::create_directory(secret_path());
    const Outcome outcome = run();
    // The failure comes before the first output line, unlike a file that opens but has bad
    // content.
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, error_line("secret.txt: openFile: inappropriate type (is a directory)"));
    EXPECT_TRUE(exited_with(outcome.status, 1));
}

TEST_F(Program, NameInTheErrorLineIsTheLastPathComponent) {
    const std::string message =
        "secret.txt: openFile: does not exist (No such file or directory)\n";
    const struct {
        std::vector<std::string> argv;
        std::string name;
    } cases[] = {
        {{SIGNING_DEMO_PATH}, "signing-demo"},
        {{"/some/where/other-name", "ignored argument"}, "other-name"},
        {{"plain-name"}, "plain-name"},
        {{"ends/with/slash/"}, ""},
        {{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.argv.empty() ? "empty argument vector" : c.argv.front());
        // No secret file exists in this test, so the cases fail alike and differ only in the name
        // before the colon.
        const Outcome outcome = run({.argv = c.argv});
        EXPECT_EQ(outcome.err, c.name + ": " + message);
        EXPECT_TRUE(exited_with(outcome.status, 1));
    }
}

class Output : public Program {
  protected:
    const CurveParams params = curve25519_params();
    const mpz_class& n = params.order;

    CurvePoint times(const mpz_class& k, const CurvePoint& point) const {
        return multiply_point(k, point, params.coeff_a, params.prime);
    }

    // Runs on the file and checks the lines that the seed fixes; returns N and the pair.
    std::pair<int, Signature> run_on(const mpz_class& state, const mpz_class& mask,
                                     const std::string& key) {
        write_secret(state.get_str() + "\n" + mask.get_str() + "\n" + key + "\n");
        const Outcome outcome = run();
        EXPECT_TRUE(exited_with(outcome.status, 0));
        EXPECT_EQ(outcome.err, "");
        const std::vector<std::string> lines = split_lines(outcome.out);
        // The checks below index five lines, so a wrong count must return here. A fatal assertion
        // cannot be used, because the function returns a value.
        if (lines.size() != 5) {
            ADD_FAILURE() << outcome.out;
            return {0, {}};
        }
        EXPECT_EQ(lines[0] + "\n", kLine1);
        for (int i : {1, 2}) {
            const std::string prefix = "Output of secure_generator: ";
            EXPECT_EQ(mpz_class(value_of(lines[i], prefix)), secure_generator(42 + i, state, mask));
        }
        // Conversion stops at the blank after the number. The next check rebuilds the whole line
        // from that number, so any deviation in the rest is caught.
        const int count = std::stoi(value_of(lines[3], "Signing "));
        EXPECT_EQ(lines[3], "\"Signing " + std::to_string(count) + " messages...\"");
        EXPECT_GE(count, 1);
        EXPECT_LE(count, 100);
        const std::string pair = value_of(lines[4], "The signature is ");
        const std::size_t comma = pair.find(',');
        EXPECT_TRUE(pair.front() == '(' && pair.back() == ')' && comma != std::string::npos);
        // In "(5,17)" the comma is at 2: the first part is one character from position 1, the
        // second is 6 - 2 - 2 = 2 characters from position 3.
        const Signature sig{mpz_class(pair.substr(1, comma - 1)),
                            mpz_class(pair.substr(comma + 1, pair.size() - comma - 2))};
        return {count, sig};
    }
};

// The pair verifies as an ECDSA signature of z under d*G, and its point is that of the nonce at
// the N of line 4.
TEST_F(Output, SignatureVerifiesWithThePrintedCount) {
    gmp_randclass random(gmp_randinit_default);
    random.seed(test_seed(99));
    std::set<int> counts;
    for (int round = 0; round < 6; ++round) {
        const mpz_class state = random.get_z_bits(256);
        const mpz_class mask = random.get_z_bits(256);
        const std::string key = "key number " + std::to_string(round);
        const auto [count, sig] = run_on(state, mask, key);
        counts.insert(count);
        ASSERT_TRUE(sig.r > 0 && sig.r < n && sig.s > 0 && sig.s < n);
        const mpz_class d = bytes_to_integer(key);
        const mpz_class w = mod_inverse(sig.s, n);
        const CurvePoint point =
            point_add(times(floor_mod(message_value() * w, n), params.base_point),
                      times(floor_mod(sig.r * w, n), times(d, params.base_point)), params.coeff_a,
                      params.prime);
        ASSERT_TRUE(point.has_value());
        EXPECT_EQ(floor_mod(point->x, n), sig.r);
        const mpz_class k = secure_generator(count + 45, state, mask);
        const CurvePoint nonce_point = times(floor_mod(k, n), params.base_point);
        ASSERT_TRUE(nonce_point.has_value());
        EXPECT_EQ(point->x, nonce_point->x);
    }
    // N is drawn afresh in every run: six equal draws would come once in 10^10.
    EXPECT_GT(counts.size(), 1U);
}

TEST_F(Output, FixedSignatures) {
    const Signature zero = run_on(0, 12345, "any key").second;
    EXPECT_EQ(zero.r, 0);
    EXPECT_EQ(zero.s, 0);
    for (const mpz_class& state : {mpz_class(-1), mpz_class(-12345), mpz_class(-pow2(256))}) {
        const Signature minus_one = run_on(state, 7, "").second;
        EXPECT_EQ(minus_one.r, 9);
        EXPECT_EQ(minus_one.s, 0);
    }
}

TEST_F(Output, BrokenPipeIsSilent) {
    const struct {
        const char* name;
        std::string file;
        int status;
        std::string err;
    } cases[] = {
        {"whole run", kValidFile, 0, ""},
        {"failing input", "", 1, error_line(std::string(kMissingLineMessage))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_secret(c.file);
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        // With the reading end closed before the program starts, its first write to the pipe
        // already fails.
        close(ends[0]);
        const Launch launch{.stdout_fd = ends[1]};
        const pid_t pid = start(launch);
        // The child has its own copy by now; this one is no longer needed.
        close(ends[1]);
        const Outcome outcome = finish(pid, launch);
        // A reader that went away changes neither the status nor the error text: the whole run
        // still ends with 0, and failing input still reports its own error.
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_TRUE(exited_with(outcome.status, c.status)) << outcome.status;
    }
}

TEST_F(Output, FullDeviceIsReported) {
    const struct {
        const char* name;
        std::string file;
        std::string err;
    } cases[] = {
        {"whole run", kValidFile,
         error_line("standard output: write: resource exhausted (No space left on device)")},
        {"failing input: its own line only", "5\n7\n",
         error_line(std::string(kMissingLineMessage))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        write_secret(c.file);
        // The device opens normally but refuses any write with "no space left", so the error can
        // come only from writing the output.
        const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
        ASSERT_GE(full, 0);
        const Launch launch{.stdout_fd = full};
        const pid_t pid = start(launch);
        close(full);
        const Outcome outcome = finish(pid, launch);
        // When the input fails too, only its message is expected; the write error must not add a
        // second line.
        EXPECT_EQ(outcome.err, c.err);
        EXPECT_TRUE(exited_with(outcome.status, 1)) << outcome.status;
    }
}

TEST_F(Output, FifoReadOnlyAsFarAsNeeded) {
    ASSERT_EQ(mkfifo(secret_path().c_str(), 0600), 0);
    const pid_t pid = start({});
    const int writer = open_fifo_writer(secret_path());
    ASSERT_GE(writer, 0);
    send(writer, "5\n7\nkey\n");
    // The writing end is still open here, so the program gets no end of file. Reading past the
    // third line would block it until the timeout.
    const Outcome outcome = finish(pid, {});
    close(writer);
    EXPECT_TRUE(exited_with(outcome.status, 0)) << outcome.status;
    EXPECT_EQ(split_lines(outcome.out).size(), 5U);
    EXPECT_EQ(outcome.err, "");
}

// Line 1 sits in the buffer while the program waits for the FIFO; the interrupt writes it out.
TEST_F(Output, InterruptWritesCompleteLinesAndDiesBySigint) {
    ASSERT_EQ(mkfifo(secret_path().c_str(), 0600), 0);
    const pid_t pid = start({});
    const int writer = open_fifo_writer(secret_path());
    ASSERT_GE(writer, 0);
    ASSERT_TRUE(wait_until_in(pid, kRead));
    kill(pid, SIGINT);
    const Outcome outcome = finish(pid, {});
    close(writer);
    EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGINT)
        << outcome.status;
    EXPECT_EQ(outcome.out, kLine1);
    EXPECT_EQ(outcome.err, "");
}

// A line of a megabyte fills the pipe and the program waits for it, in write(2), or in poll(2)
// when the pipe is non-blocking; the interrupt comes then. The line must arrive whole and once: the
// bytes that the interrupted write had already passed on are not written again, and a full
// non-blocking pipe is waited for, not left with part of the line.
TEST_F(Output, InterruptDuringBlockedWriteCompletesTheLineOnce) {
    const struct {
        const char* name;
        int flags;
        SystemCall waits_in;
    } cases[] = {
        {"blocking pipe", 0, kWrite},
        {"non-blocking pipe", O_NONBLOCK, kPoll},
    };
    const std::string state = "8" + std::string(999999, '1');
    write_secret(state + "\n0x1d\nkey\n");
    const mpz_class value = secure_generator(43, mpz_class(state), 0x1d);
    const std::string expected =
        kLine1 + "\"Output of secure_generator: " + value.get_str() + "\"\n";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        int ends[2];
        ASSERT_EQ(pipe2(ends, O_CLOEXEC), 0);
        ASSERT_EQ(fcntl(ends[1], F_SETFL, fcntl(ends[1], F_GETFL) | c.flags), 0);
        const Launch launch{.stdout_fd = ends[1]};
        const pid_t pid = start(launch);
        close(ends[1]);
        EXPECT_TRUE(wait_until_in(pid, c.waits_in));
        kill(pid, SIGINT);
        std::string out;
        char chunk[65536];
        for (ssize_t count; (count = read(ends[0], chunk, sizeof chunk)) > 0;) {
            out.append(chunk, static_cast<std::size_t>(count));
        }
        close(ends[0]);
        const Outcome outcome = finish(pid, launch);
        EXPECT_TRUE(WIFSIGNALED(outcome.status) && WTERMSIG(outcome.status) == SIGINT)
            << outcome.status;
        EXPECT_TRUE(out == expected) << out.size() << " bytes, not " << expected.size();
    }
}

// Each line has the start of the line of its place, and its closing quote.
void expect_line_shapes(const std::vector<std::string>& lines) {
    const std::string starts[] = {
        kLine1.substr(0, kLine1.size() - 1),
        "\"Output of secure_generator: ", "\"Output of secure_generator: ", "\"Signing ",
        "\"The signature is ("};
    ASSERT_LE(lines.size(), std::size(starts));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].rfind(starts[i], 0), 0U) << "line " << i + 1;
        EXPECT_EQ(lines[i].back(), '"') << "line " << i + 1;
    }
}

// Memory that runs out, in GMP or elsewhere, at whatever point the limit sets: the run ends with
// the five lines, or with complete lines only, the out-of-memory line and status 1; never by a
// signal, with the buffered lines lost.
TEST_F(Output, RunningOutOfMemoryKeepsTheCompleteLines) {
    if (!kAddressSpaceLimitsWork) GTEST_SKIP() << "no address space limit under the sanitizer";
    const struct {
        const char* name;
        std::size_t line1_digits;
        std::size_t line3_bytes;
    } inputs[] = {
        {"line 1 of 10^7 digits", 10'000'000, 3},
        {"line 3 of 10^8 bytes", 1, 100'000'000},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        write_secret(std::string(input.line1_digits, '7') + "\n0x1d\n" +
                     std::string(input.line3_bytes, 'k') + "\n");
        // The runs on one file go at once: a whole run on the wide line takes seconds.
        std::vector<std::pair<pid_t, Launch>> runs;
        for (const rlim_t mib : {40, 100, 150, 250}) {
            const Launch launch{.address_space = mib * kMiB, .name = std::to_string(mib) + " MiB"};
            runs.emplace_back(start(launch), launch);
        }
        int out_of_memory = 0;
        for (const auto& [pid, launch] : runs) {
            SCOPED_TRACE(launch.name);
            const Outcome outcome = finish(pid, launch);
            ASSERT_TRUE(WIFEXITED(outcome.status)) << outcome.status;
            const std::vector<std::string> lines = split_lines(outcome.out);
            expect_line_shapes(lines);
            if (exited_with(outcome.status, 0)) {
                EXPECT_EQ(lines.size(), 5U);
                EXPECT_EQ(outcome.err, "");
            } else {
                ++out_of_memory;
                EXPECT_TRUE(exited_with(outcome.status, 1)) << outcome.status;
                EXPECT_LT(lines.size(), 5U);
                EXPECT_EQ(outcome.err, error_line(std::string(kOutOfMemoryMessage)));
            }
        }
        EXPECT_GT(out_of_memory, 0) << "no limit reached a failure path";
    }
}

// Memory follows what is read: the two sparse gibibytes after line 3 are never read, nor is room
// made for them.
TEST_F(Output, UnreadTailTakesNoMemory) {
    if (!kAddressSpaceLimitsWork) GTEST_SKIP() << "no address space limit under the sanitizer";
    write_secret(kValidFile);
    fs::resize_file(secret_path(), std::uintmax_t{2} << 30);
    const Outcome outcome = run({.address_space = 300 * kMiB});
    EXPECT_TRUE(exited_with(outcome.status, 0)) << outcome.status;
    EXPECT_EQ(split_lines(outcome.out).size(), 5U);
    EXPECT_EQ(outcome.err, "");
}

// Reads from the terminal's master side until `lines` line feeds have come, or the timeout.
std::string read_lines(int master, std::size_t lines) {
    std::string text;
    const auto deadline = Clock::now() + kLineWait;
    while (static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) < lines &&
           Clock::now() < deadline) {
        pollfd entry{master, POLLIN, 0};
        // The short poll timeout returns control to the loop, so that the deadline is checked
        // about ten times a second even when nothing arrives.
        if (poll(&entry, 1, 100) <= 0) {
            continue;
        }
        char chunk[4096];
        const ssize_t count = read(master, chunk, sizeof chunk);
        // On Linux, reading the master fails once the terminal side has been closed everywhere, so
        // the end of the program also ends the loop with the text so far.
        if (count <= 0) {
            break;
        }
        text.append(chunk, static_cast<std::size_t>(count));
    }
    return text;
}

TEST_F(Output, TerminalGetsEachLineAtOnce) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    termios mode{};
    tcgetattr(terminal, &mode);
    // Raw mode turns off output processing, which would otherwise turn a line feed into carriage
    // return and line feed and break the comparison with kLine1.
    cfmakeraw(&mode);
    tcsetattr(terminal, TCSANOW, &mode);
    ASSERT_EQ(mkfifo(secret_path().c_str(), 0600), 0);

    const Launch launch{.stdout_fd = terminal};
    const pid_t pid = start(launch);
    close(terminal);
    const int writer = open_fifo_writer(secret_path());
    ASSERT_GE(writer, 0);
    // The third line is held back, so the program is still running when its four lines are read.
    // Had it kept them in a buffer, read_lines would time out with fewer.
    send(writer, "5\n7\n");
    const std::string four = read_lines(master, 4);
    EXPECT_EQ(split_lines(four).size(), 4U) << four;
    EXPECT_EQ(four.substr(0, kLine1.size()), kLine1);
    send(writer, "key\n");
    close(writer);
    // The first call has taken the four earlier lines, so one more line feed completes the output.
    const std::string fifth = read_lines(master, 1);
    const Outcome outcome = finish(pid, launch);
    close(master);
    EXPECT_EQ(split_lines(fifth).size(), 1U) << fifth;
    EXPECT_EQ(fifth.rfind("\"The signature is (", 0), 0U) << fifth;
    EXPECT_TRUE(exited_with(outcome.status, 0)) << outcome.status;
}

// A seed of a million decimal digits: the register's values are printed whole, and the nonce,
// millions of bits wide, still signs.
TEST_F(Output, MillionDigitSeedRunsToTheEnd) {
    write_secret("9" + std::string(999999, '7') + "\n0x1d\nkey\n");
    const Outcome outcome = run();
    EXPECT_TRUE(exited_with(outcome.status, 0)) << outcome.status;
    EXPECT_EQ(outcome.err, "");
    const std::vector<std::string> lines = split_lines(outcome.out);
    ASSERT_EQ(lines.size(), 5U);
    // 256 * 43 steps shift out 11008 bits, about 3314 digits.
    EXPECT_GT(lines[1].size(), 990000U);
    // The second value is 256 steps further on, which makes it about 77 digits shorter.
    EXPECT_GT(lines[1].size(), lines[2].size());
    EXPECT_EQ(lines[4].rfind("\"The signature is (", 0), 0U);
}

}  // namespace
}  // namespace signing
