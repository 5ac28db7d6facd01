// The secret file: lazy reads, strict decoding in the locale's codeset, faults and the opening.
#include <gtest/gtest.h>
#include <iconv.h>

#include <cstdlib>
#include <new>
#include <random>
#include <sstream>

#include "app/text/bytes.hpp"
#include "app/text/utf8.hpp"
#include "secret_file_support.hpp"
#include "support.hpp"

namespace signing {
namespace {

// The number of the next operator new on this thread that throws std::bad_alloc; -1: none.
thread_local long g_failing_allocation = -1;

}  // namespace
}  // namespace signing

// Every allocation of the test program, with the failure that g_failing_allocation asks for.
void* operator new(std::size_t size) {
    // Counts down once per allocation: at 2, two succeed and the third throws. The decrement is
    // part of the test, so the throwing call leaves -1 behind and later allocations, such as those
    // made while the error is handled, succeed again. The counter is thread-local, so other
    // threads are unaffected.
    long& failing = signing::g_failing_allocation;
    if (failing >= 0 && failing-- == 0) {
        throw std::bad_alloc();
    }
    // malloc(0) may return null, which would be taken for exhausted memory; asking for 1 byte
    // yields the non-null block that operator new owes its caller.
    if (void* const block = std::malloc(size == 0 ? 1 : size)) {
        return block;
    }
    throw std::bad_alloc();
}
// Out of line: inlined where a pointer from operator new meets free(), GCC warns of a mismatch.
[[gnu::noinline]] void operator delete(void* block) noexcept { std::free(block); }
[[gnu::noinline]] void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace signing {
namespace {

using namespace std::string_literals;
using namespace test_support;

// trace is the text that trace_reads gives for a file of these bytes: the two seed values in
// decimal, then the key in hex, with the error in place of the first part that could not be read.
struct TraceCase {
    std::string bytes;
    std::string trace;
};

// The reads of a pipe whose writer has sent `bytes` and stays open; the private key is read only
// when the expected trace names it.
std::string held_pipe_trace(const TraceCase& c) {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return "pipe failed";
    HeldWriter writer([write_end = ends[1]] { return write_end; }, c.bytes);
    SecretFile file(ends[0]);
    // With no third line in the pipe, reading the key would block until the writer closes, so a
    // case such as 17, 5 and nothing more stops after the seed.
    std::string trace = trace_reads(file, c.trace.find("key") != std::string::npos);
    // Called once the reads are done: true means that they returned only after the writer had
    // closed, and the added text then makes the trace differ from the expected one.
    if (writer.release()) trace += " (after waiting for the writer to close)";
    return trace;
}

std::string printable(std::string_view bytes) {
    std::ostringstream out;
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b >= 0x20 && b < 0x7F) {
            out << c;
        } else {
            out << "\\x" << std::hex << static_cast<int>(b);
        }
    }
    return out.str();
}

// Traces every case in one child under `locale` and compares; skips when the locale is missing.
void expect_traces_under(const Locale& locale, const std::vector<TraceCase>& cases,
                         bool through_held_pipe = false) {
    // The cases run in a child process, where a failed gtest check would not reach this one; the
    // child hands back one line per case and the parent compares them in order.
    const ChildRun run = run_under(locale, [&cases, through_held_pipe] {
        std::string traces;
        for (const TraceCase& c : cases) {
            traces += (through_held_pipe ? held_pipe_trace(c) : trace_reads(c.bytes)) + '\n';
        }
        return traces;
    });
    // This skips by returning from the present function only, so callers make the call their last
    // statement.
    if (run.skipped) GTEST_SKIP() << *run.skipped;
    ASSERT_EQ(run.failure, "");
    std::istringstream traces(run.output);
    for (const TraceCase& c : cases) {
        std::string trace;
        std::getline(traces, trace);
        EXPECT_EQ(trace, c.trace) << "file: \"" << printable(c.bytes) << "\"";
    }
}

// Lines 1 and 2 both give 17 in every codeset: the key is the UTF-8 of "17".
const TraceCase kPlainFile{"17\n17\n17\n", "seed 17 17; key 3137"};

TEST(SecretFileUtf8, WhichReadFailsAndWhatCameBefore) {
    expect_traces_under(
        kCUtf8,
        {
            kPlainFile,
            {"", "seed: MISSING"},
            {"\n", "seed: NOT_INTEGER"},
            {"17\n", "seed: MISSING"},
            {"17", "seed: MISSING"},
            {"x", "seed: NOT_INTEGER"},
            {"x\n\xFF", "seed: NOT_INTEGER"},  // line 1 is judged before line 2 is decoded
            {"17\n5 5\n", "seed: NOT_INTEGER"},
            {"17\n5\n", "seed 17 5; key: MISSING"},
            {"17\n5", "seed 17 5; key: MISSING"},
            {"17\n5\n\n", "seed 17 5; key 0"},
            {"17\n5\n\n\xFF", "seed 17 5; key 0"},
            {"17\n5\nabc", "seed 17 5; key 616263"},
            {"17\r\n5\r\nabc\r\n", "seed 17 5; key 6162630d"},
            {"17\n5\n abc", "seed 17 5; key 20616263"},
            {"17\n5\nabc ", "seed 17 5; key 61626320"},
            {"17\n5\n\0\0abc"s, "seed 17 5; key 616263"},
            {"17\n5\n\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xF4\x8F\xBF\xBF",
             "seed 17 5; key c3a9e282acf09f9880f48fbfbf"},
            {"17\n5\na\xC2\x85\xE2\x80\xA8\r", "seed 17 5; key 61c285e280a80d"},  // one line
            {"\xEF\xBB\xBF"
             "17\n5\n",
             "seed: NOT_INTEGER"},
            {"(17\xC2\xA0)\n\xE3\x80\x80-5\xE2\x80\x83\n", "seed 17 -5; key: MISSING"},
            {"-0x1F\n0o17\nabc\nnot an integer\n", "seed -31 15; key 616263"},
            {"1\xFF"
             "7\n5\nabc",
             "seed: INVALID"},
            {"17\xFF\n5\nabc", "seed: INVALID"},
            {"17\n5\xFF\nabc", "seed: INVALID"},
            {"17\n\xE2\x82", "seed: INVALID"},  // cut short by the end of the file
            {"17\n5\n\xFF", "seed 17 5; key: INVALID"},
            {"17\n5\na\x80", "seed 17 5; key: INVALID"},
            {"17\n5\na\xC0\x80", "seed 17 5; key: INVALID"},
            {"17\n5\na\xE0\x80\x80", "seed 17 5; key: INVALID"},
            {"17\n5\na\xED\xA0\x80", "seed 17 5; key: INVALID"},
            {"17\n5\na\xF4\x90\x80\x80", "seed 17 5; key: INVALID"},
            {"17\n5\na\xF8\x88\x80\x80\x80", "seed 17 5; key: INVALID"},
            {"17\n5\na\xE2\x82", "seed 17 5; key: INVALID"},
            {"17\n5\nabc\n\xFF\xFE", "seed 17 5; key 616263"},
            {"17\n5\nabc\n\xE2\x82", "seed 17 5; key 616263"},
            {"17\n5\nabc\nx\n\xED\xA0\x80\n", "seed 17 5; key 616263"},
        });
}

TEST(SecretFileAscii, EveryByteAbove7FInANeededLineIsInvalid) {
    expect_traces_under(kC, {
                                kPlainFile,
                                {"\t(0x1F)\r\n-0o17\r\nabc\r\n", "seed 31 -15; key 6162630d"},
                                {"17\xA0\n5\n", "seed: INVALID"},
                                {"17\n5\x80\n", "seed: INVALID"},
                                {"17\n5\n\xC3\xA9", "seed 17 5; key: INVALID"},
                                {"17\n5\nab\xFF", "seed 17 5; key: INVALID"},
                                {"17\n5\nabc\n\xC3\xA9", "seed 17 5; key 616263"},
                            });
}

// Each Latin-1 byte is the code point of its value; the key is the UTF-8 of those.
std::string latin1_as_utf8(std::string_view bytes) {
    std::u32string text;
    // The step through unsigned char keeps a negative char from being sign-extended: E9 must
    // become U+00E9, encoded as C3 A9, not FFFFFFE9.
    for (const char c : bytes) text += static_cast<char32_t>(static_cast<unsigned char>(c));
    return utf8_encode(text);
}

TEST(SecretFileLatin1, EveryByteIsACharacterReencodedForTheKey) {
    std::string why_not;
    const std::optional<Locale> latin1 = compiled_locale("en_US", "ISO-8859-1", why_not);
    if (!latin1) GTEST_SKIP() << why_not;
    std::string every_byte;
    for (int b = 0; b < 256; ++b) {
        if (b != '\n') every_byte += static_cast<char>(b);
    }
    expect_traces_under(
        *latin1, {
                     kPlainFile,
                     {"17\xA0\n\xA0-5\n\xE9", "seed 17 -5; key c3a9"},  // A0 is the no-break space
                     {"\x85"
                      "17\n5\n",
                      "seed: NOT_INTEGER"},  // U+0085 is not white space
                     {"17\n5\n\xC3\xA9", "seed 17 5; key c383c2a9"},
                     {"17\n5\n" + every_byte,
                      "seed 17 5; key " + bytes_to_integer(latin1_as_utf8(every_byte)).get_str(16)},
                 });
}

// glibc's converter from UTF-8 to UTF-32LE rejects every ill-formed sequence: the oracle.
bool oracle_valid_utf8(std::string bytes) {
    const iconv_t converter = iconv_open("UTF-32LE", "UTF-8");
    // A UTF-32 character takes 4 bytes and uses up at least one input byte, so the output cannot
    // run out of room, and a result of -1 tells of an ill-formed or cut-short sequence.
    std::string out(4 * bytes.size() + 4, '\0');
    char* in = bytes.data();
    char* to = out.data();
    std::size_t in_left = bytes.size(), out_left = out.size();
    const bool valid = iconv(converter, &in, &in_left, &to, &out_left) != static_cast<size_t>(-1);
    iconv_close(converter);
    return valid;
}

TEST(SecretFileUtf8, AcceptsExactlyWellFormedUtf8) {
    const ChildRun run = run_under(kCUtf8, [] {
        const std::vector<std::string> pieces = {
            "a",    "\x80", "\x8F", "\x90", "\x9F", "\xA0",     "\xBF",        "\xC0", "\xC1",
            "\xC2", "\xDF", "\xE0", "\xE1", "\xEC", "\xED",     "\xEE",        "\xEF", "\xF0",
            "\xF1", "\xF3", "\xF4", "\xF5", "\xFF", "\xC3\xA9", "\xE2\x82\xAC"};
        std::mt19937 random(test_support::test_seed(3629));
        for (int round = 0; round < 20000; ++round) {
            std::string line;
            for (int n = 1 + static_cast<int>(random() % 5); n > 0; --n) {
                line += pieces[random() % pieces.size()];
            }
            const std::string expected = oracle_valid_utf8(line)
                                             ? "seed 1 2; key " + bytes_to_integer(line).get_str(16)
                                             : "seed 1 2; key: INVALID";
            const std::string trace = trace_reads("1\n2\n" + line + "\nx");
            if (trace != expected) return printable(line) + ": " + trace + ", not " + expected;
        }
        return std::string("agreed");
    });
    if (run.skipped) GTEST_SKIP() << *run.skipped;
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.output, "agreed");
}

// Long lines that cross many reads, with multi-byte characters at every offset of a read's end.
std::string long_lines_check(const std::string& key_text, const std::string& key_utf8) {
    const std::string digits(1000000, '9');
    // This is -1 inside a million pairs of parentheses, 2000002 characters in all; a parser that
    // called itself for each pair would need a million nested calls.
    const std::string nested = std::string(1000000, '(') + "-1" + std::string(1000000, ')');
    SecretFile file(file_holding(digits + "\n" + nested + "\n" + key_text + "\nrest"));
    mpz_class nines;
    // A million nines are 10^1000000 - 1, so the expected value is built without parsing decimal
    // digits.
    mpz_ui_pow_ui(nines.get_mpz_t(), 10, 1000000);
    if (file.initial_state() != nines - 1) return "line 1 misread";
    if (file.tap_mask() != -1) return "line 2 misread";
    if (file.private_key() != bytes_to_integer(key_utf8)) return "line 3 misread";
    return "read";
}

TEST(SecretFileUtf8, LongLinesAcrossManyReads) {
    const ChildRun run = run_under(kCUtf8, [] {
        std::string result;
        // Each text has 20000 pairs of a 3-byte and a 4-byte character, 140000 bytes, and the lead
        // moves them all by 0 to 3 bytes against the ends of the reads.
        for (const char* lead : {"", "a", "ab", "abc"}) {
            std::string text = lead;
            for (int i = 0; i < 40000; ++i)
                text += i % 2 == 0 ? "\xE2\x82\xAC" : "\xF0\x9F\x98\x80";
            result += long_lines_check(text, text) + " ";
        }
        return result;
    });
    if (run.skipped) GTEST_SKIP() << *run.skipped;
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.output, "read read read read ");
}

TEST(SecretFileLatin1, LongLinesAcrossManyReads) {
    std::string why_not;
    const std::optional<Locale> latin1 = compiled_locale("en_US", "ISO-8859-1", why_not);
    if (!latin1) GTEST_SKIP() << why_not;
    const ChildRun run = run_under(*latin1, [] {
        std::string text;
        // Runs through 80..FF over and over: there is no newline among them, and every byte
        // becomes two in UTF-8, so the expected key has 600000 bytes.
        for (int i = 0; i < 300000; ++i) text += static_cast<char>(0x80 + i % 128);
        return long_lines_check(text, latin1_as_utf8(text));
    });
    if (run.skipped) GTEST_SKIP() << *run.skipped;
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.output, "read");
}

// A multi-byte codeset other than UTF-8: iconv's invalid and cut-short sequences.
TEST(SecretFileEucJp, InvalidAndCutShortSequences) {
    std::string why_not;
    const std::optional<Locale> euc_jp = compiled_locale("ja_JP", "EUC-JP", why_not);
    if (!euc_jp) GTEST_SKIP() << why_not;
    expect_traces_under(*euc_jp, {
                                     kPlainFile,
                                     {"17\xA1\xA1\n5\n", "seed 17 5; key: MISSING"},  // U+3000
                                     {"17\n5\n\xA4\xA2", "seed 17 5; key e38182"},
                                     {"1\xFF"
                                      "7\n5\n",
                                      "seed: INVALID"},
                                     {"17\n5\na\xA4 ", "seed 17 5; key: INVALID"},
                                     {"17\n5\na\xA4", "seed 17 5; key: INVALID"},
                                     {"17\n5\nabc\n\xA4", "seed 17 5; key 616263"},
                                     {"17\n5\nabc\n\xFF", "seed 17 5; key 616263"},
                                 });
}

TEST(SecretFileEucJp, LongLinesAcrossManyReads) {
    std::string why_not;
    const std::optional<Locale> euc_jp = compiled_locale("ja_JP", "EUC-JP", why_not);
    if (!euc_jp) GTEST_SKIP() << why_not;
    const ChildRun run = run_under(*euc_jp, [] {
        std::string result;
        // The characters are 2 bytes wide, so leads of 0 and 1 bytes cover both alignments.
        for (const char* lead : {"", "a"}) {
            std::string text = lead, utf8 = lead;
            for (int i = 0; i < 100000; ++i) {
                text += "\xA4\xA2";
                utf8 += "\xE3\x81\x82";
            }
            result += long_lines_check(text, utf8) + " ";
        }
        return result;
    });
    if (run.skipped) GTEST_SKIP() << *run.skipped;
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.output, "read read ");
}

// A writer that has sent only these bytes and stays open: the reads that need no more return.
const std::vector<TraceCase> kHeldPipeCases = {
    {"x\n", "seed: NOT_INTEGER"},
    {"17\n5\n", "seed 17 5"},
    {"17\n5\nabc\n", "seed 17 5; key 616263"},
    {"1\xFF", "seed: INVALID"},
    {"17\n5\nab\xFF", "seed 17 5; key: INVALID"},
};

// One test per locale, so that a locale that is missing skips only its own.
TEST(SecretFileLaziness, NeverWaitsForMoreThanTheLineNeededInUtf8) {
    // The last argument sends the bytes through a pipe that stays open, where a read beyond the
    // needed line would block. The case of 1 followed by FF has no newline, yet INVALID has to
    // come without waiting for one.
    expect_traces_under(kCUtf8, kHeldPipeCases, true);
}

TEST(SecretFileLaziness, NeverWaitsForMoreThanTheLineNeededInAscii) {
    expect_traces_under(kC, kHeldPipeCases, true);
}

TEST(SecretFileLaziness, NeverWaitsForMoreThanTheLineNeededInEucJp) {
    std::string why_not;
    const std::optional<Locale> euc_jp = compiled_locale("ja_JP", "EUC-JP", why_not);
    if (!euc_jp) GTEST_SKIP() << why_not;
    expect_traces_under(*euc_jp, kHeldPipeCases, true);
}

TEST(SecretFileLaziness, FifoWhoseWriterStaysOpen) {
    const TempDir dir;
    const std::string path = dir.path() + "/secret.txt";
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer opens it too, so the writer must
    // be started before open_secret_file is called.
    HeldWriter writer([path] { return open_fifo_for_writing(path); }, "17\n5\nabc\n");
    std::string first, second;
    try {
        SecretFile file(open_secret_file(path.c_str()));
        first = trace_reads(file);
        second = trace_reads(file);  // the retained values: the FIFO cannot be read again
    } catch (const InputError& error) {
        first = error.what();
    }
    EXPECT_FALSE(writer.release()) << "the reads waited for the writer to close";
    EXPECT_EQ(first, "seed 17 5; key 616263");
    EXPECT_EQ(second, first);
}

TEST(SecretFileFaults, ReadErrorIsReportedAndRaisedAgainByLaterReads) {
    const TempDir dir;
    // A directory can be opened for reading, but read() on it fails with EISDIR, which gives a
    // read error without any special device.
    SecretFile file(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    const std::string expected = "secret.txt: read: inappropriate type (Is a directory)";
    EXPECT_EQ(trace_reads(file, false), "seed: " + expected);
    EXPECT_EQ(trace_reads(file), "seed: " + expected);
    try {
        file.private_key();
        ADD_FAILURE() << "private_key() returned";
    } catch (const InputError& error) {
        EXPECT_EQ(error.what(), expected);
    }
}

// Each allocation in turn fails, in the constructor or in a read, until none is left to fail:
// the descriptor handed over is closed every time.
TEST(SecretFileFaults, FailedAllocationClosesTheDescriptor) {
    // Fails allocation 0, then 1, and so on; a run that meets no failure has got past the last
    // allocation and ends the loop.
    for (long failing = 0;; ++failing) {
        const int fd = file_holding(kPlainFile.bytes);
        bool failed = false;
        // Set after file_holding, whose own allocations must not be counted, and cleared before
        // the assertion, which may allocate.
        g_failing_allocation = failing;
        try {
            SecretFile file(fd);
            trace_reads(file);
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        g_failing_allocation = -1;
        // F_GETFD gives -1 on a closed descriptor. The check comes before the next file is opened,
        // since that one could take the same number.
        ASSERT_EQ(::fcntl(fd, F_GETFD), -1)
            << "the descriptor stays open after allocation " << failing << " failed";
        if (!failed) break;
    }
}

// Reading on after x would take 5 as the tap mask and give seed 17 5.
TEST(SecretFileFaults, NotIntegerIsRaisedAgainWithoutReadingOn) {
    SecretFile file(file_holding("17\nx\n5\n6\n"));
    EXPECT_EQ(trace_reads(file, false), "seed: NOT_INTEGER");
    EXPECT_EQ(trace_reads(file, false), "seed: NOT_INTEGER");
    EXPECT_EQ(trace_reads(file), "seed: NOT_INTEGER");
}

TEST(OpenSecretFile, InTheWorkingDirectory) {
    const TempDir dir;
    const ChildRun run = run_under(kC, [&dir] {
        if (::chdir(dir.path().c_str()) != 0) return std::string("chdir failed");
        std::string outcomes;
        // Adds one line for each state of the directory: secret.txt absent, then a directory, then
        // a file. The directory has to be removed before a file can be created under its name.
        const auto attempt = [&outcomes] {
            try {
                const int fd = open_secret_file();
                outcomes +=
                    (::fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0 ? "close-on-exec" : "inherited";
                SecretFile file(fd);
                outcomes += ", " + trace_reads(file) + "\n";
            } catch (const InputError& error) {
                outcomes += error.what() + "\n"s;
            }
        };
        attempt();
        ::mkdir("secret.txt", 0700);
        attempt();
        ::rmdir("secret.txt");
        write_all(::open("secret.txt", O_WRONLY | O_CREAT | O_CLOEXEC, 0600), "1\n2\n3");
        attempt();
        return outcomes;
    });
    ASSERT_FALSE(run.skipped);
    EXPECT_EQ(run.failure, "");
    EXPECT_EQ(run.output,
              "secret.txt: openFile: does not exist (No such file or directory)\n"
              "secret.txt: openFile: inappropriate type (is a directory)\n"
              "close-on-exec, seed 1 2; key 33\n");
}

TEST(OpenSecretFile, MessageNamesThePathGiven) {
    const TempDir dir;
    // The parent directory does not exist, so the open fails, and the message has to begin with
    // the whole path, not with secret.txt alone.
    const std::string path = dir.path() + "/absent/secret.txt";
    try {
        ::close(open_secret_file(path.c_str()));
        ADD_FAILURE() << "opened " << path;
    } catch (const InputError& error) {
        EXPECT_EQ(error.what(), path + ": openFile: does not exist (No such file or directory)");
    }
}

}  // namespace
}  // namespace signing
