// The cost of a run that does no work: load the program's libraries, write five lines, exit.
#include <gmp.h>
#include <nettle/sha2.h>
#include <unistd.h>
#include <unwind.h>

#include <exception>
#include <string_view>

namespace {

// Lines of the program's shape and length, written in one write(2) as its writer does for a file.
constexpr std::string_view kLines =
    "\"Signing 42 messages...\"\n"
    "\"Output of secure_generator: "
    "40186727542651960133823862451960587532418233359802779102963128012633052155313\"\n"
    "\"Output of secure_generator: "
    "91560311307366858862036327829208520217213587108627813745283633657713452233186\"\n"
    "\"Signing 57 messages...\"\n"
    "\"The signature is "
    "(5281449963862357591052891736458225218707766916305036862834196283620785339806,"
    "1837407776930124418555659779040431081950203208036735779127102950785233453327)\"\n";

// One symbol of each shared library that the program needs (libgmp, libnettle, libstdc++,
// libgcc_s) and of no other, so that the linker keeps exactly those: bench/whole_run.sh compares
// the two lists.
void keep_libraries() {
    const void* symbols[] = {reinterpret_cast<const void*>(&mpz_init),
                             reinterpret_cast<const void*>(&nettle_sha256_init),
                             reinterpret_cast<const void*>(&std::terminate),
                             reinterpret_cast<const void*>(&_Unwind_Resume)};
    asm volatile("" : : "r"(symbols) : "memory");
}

}  // namespace

int main() {
    keep_libraries();
    const ssize_t written = write(STDOUT_FILENO, kLines.data(), kLines.size());
    return written == static_cast<ssize_t>(kLines.size()) ? 0 : 1;
}
