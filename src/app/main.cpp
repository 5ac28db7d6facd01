// signing-demo: signs one fixed message with the nonce of a shift register read from secret.txt.
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "app/io/secret_file.hpp"
#include "app/io/stdout_writer.hpp"
#include "app/run.hpp"

namespace {

int run_to_end(const std::string& program, signing::StdoutWriter& out) {
    try {
        signing::run_signing(signing::open_secret_file(), out);
        // A failure of this last flush counts like any other: five lost lines are not a success.
        out.flush();
        return EXIT_SUCCESS;
    } catch (const signing::BrokenPipe&) {
        // Whoever read the output has gone: nothing to report, to nobody.
        return EXIT_SUCCESS;
    } catch (const signing::OutputError& error) {
        signing::write_error_line(program, error.what());
        return EXIT_FAILURE;
    } catch (const std::bad_alloc&) {
        out.flush_ignoring_errors();
        signing::write_error_line(program, signing::kOutOfMemoryMessage);
        return EXIT_FAILURE;
    } catch (const std::exception& error) {
        out.flush_ignoring_errors();
        signing::write_error_line(program, error.what());
        return EXIT_FAILURE;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    const std::string program = signing::program_name(argc, argv);
    std::signal(SIGPIPE, SIG_IGN);
    // Static and trivially destructible: still there for a SIGINT that comes during exit.
    static signing::StdoutWriter out(STDOUT_FILENO);
    out.route_interrupts();
    signing::route_gmp_allocation_failures(program, out);
    return run_to_end(program, out);
}
