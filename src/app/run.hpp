// The program's one run: the five lines in order, the draw of N, and the end of a failed run.
#pragma once

#include <gmpxx.h>

#include <string>
#include <string_view>

#include "app/io/stdout_writer.hpp"

namespace signing {

// Writes the five lines to out, reading the secret file on secret_fd (which it takes over) only
// as far as each line needs. Throws InputError, BrokenPipe or OutputError at the first failure.
void run_signing(int secret_fd, StdoutWriter& out);

// argv[0] after its last '/'; empty when the argument vector is empty.
std::string program_name(int argc, const char* const* argv);

inline constexpr std::string_view kOutOfMemoryMessage = "out of memory";

// "<program>: <message>\n" on standard error with write(2); a failure to write it is ignored.
void write_error_line(std::string_view program, std::string_view message) noexcept;

// From now on GMP allocates through the program's own functions, and a GMP allocation that fails
// ends the run as an out-of-memory failure does: the complete lines handed to `out`, the error
// line, status 1. Call it before the run's first GMP allocation, with a name and a writer that
// outlive every GMP call.
void route_gmp_allocation_failures(std::string_view program, const StdoutWriter& out);

}  // namespace signing
