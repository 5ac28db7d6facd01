// The program's one run: the five lines in order, the draw of N, and the end of a failed run.
#include "app/run.hpp"

#include <gmp.h>
#include <signal.h>
#include <sys/uio.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <random>

#include "app/io/secret_file.hpp"
#include "app/output.hpp"
#include "app/signing.hpp"
#include "curve/params.hpp"
#include "nonce/register.hpp"

namespace signing {
namespace {

constexpr int kFirstShownIndex = 43;

// The process-wide generator, created and seeded from the clock when first asked for.
const std::mt19937_64& process_generator() {
    static const std::mt19937_64 generator(
        static_cast<std::uint64_t>(std::chrono::system_clock::now().time_since_epoch().count()));
    return generator;
}

void write_generator_line(const GeneratorSeed& seed, int index, StdoutWriter& out) {
    const mpz_class value = secure_generator(index, seed.initial_state, seed.tap_mask);
    out.write_line(quote_line(generator_line_text(value)));
}

// What a failed GMP allocation needs to end the run. GMP's memory functions take no context, so
// it is set here once, before GMP's first allocation, and only read afterwards.
struct MemoryFailureTarget {
    std::string_view program;
    const StdoutWriter* out = nullptr;
};
MemoryFailureTarget g_memory_failure;

// GMP allows neither a return from a failed allocation nor an exception through its code, and
// nothing more can be allocated: the run ends here, by system calls alone.
[[noreturn]] void end_out_of_memory() noexcept {
    // An interrupt from now on would write the same lines again.
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, nullptr);
    g_memory_failure.out->write_out_pending();
    write_error_line(g_memory_failure.program, kOutOfMemoryMessage);
    _exit(EXIT_FAILURE);
}

void* gmp_allocate(std::size_t size) {
    void* const block = std::malloc(size);
    if (block == nullptr) {
        end_out_of_memory();
    }
    return block;
}

void* gmp_reallocate(void* block, std::size_t /*old_size*/, std::size_t new_size) {
    void* const moved = std::realloc(block, new_size);
    if (moved == nullptr) {
        end_out_of_memory();
    }
    return moved;
}

void gmp_free(void* block, std::size_t /*size*/) { std::free(block); }

// One draw in 1..100 from the process's generator. The draw works on a copy of the generator's
// state; the advanced copy is not kept.
mpz_class draw_count() {
    std::mt19937_64 state = process_generator();
    std::uniform_int_distribution<int> count(1, 100);
    return count(state);
}

}  // namespace

void run_signing(int secret_fd, StdoutWriter& out) {
    SecretFile file(secret_fd);
    const CurveParams params = curve25519_params();
    out.write_line(quote_line(opening_line_text()));
    const GeneratorSeed& seed = file.seed();
    write_generator_line(seed, kFirstShownIndex, out);
    write_generator_line(seed, kSecondShownIndex, out);
    const mpz_class count = draw_count();
    out.write_line(quote_line(count_line_text(count)));
    const Signature signature = make_signature(count, seed, file.private_key(), params);
    out.write_line(quote_line(signature_line_text(signature)));
}

void route_gmp_allocation_failures(std::string_view program, const StdoutWriter& out) {
    g_memory_failure = {program, &out};
    mp_set_memory_functions(&gmp_allocate, &gmp_reallocate, &gmp_free);
}

std::string program_name(int argc, const char* const* argv) {
    if (argc < 1 || argv[0] == nullptr) {
        return "";
    }
    const std::string_view path = argv[0];
    const std::size_t slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

void write_error_line(std::string_view program, std::string_view message) noexcept {
    constexpr std::string_view kSeparator = ": ";
    constexpr std::string_view kEnd = "\n";
    std::array<iovec, 4> pieces{{
        {const_cast<char*>(program.data()), program.size()},
        {const_cast<char*>(kSeparator.data()), kSeparator.size()},
        {const_cast<char*>(message.data()), message.size()},
        {const_cast<char*>(kEnd.data()), kEnd.size()},
    }};
    // One writev for the whole line; a short write goes on from where it stopped.
    std::size_t first = 0;
    while (first < pieces.size()) {
        const ssize_t count =
            writev(STDERR_FILENO, pieces.data() + first, static_cast<int>(pieces.size() - first));
        if (count < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        auto left = static_cast<std::size_t>(count);
        while (first < pieces.size() && left >= pieces[first].iov_len) {
            left -= pieces[first].iov_len;
            ++first;
        }
        if (first < pieces.size()) {
            pieces[first].iov_base = static_cast<char*>(pieces[first].iov_base) + left;
            pieces[first].iov_len -= left;
        }
    }
}

}  // namespace signing
