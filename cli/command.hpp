// The shared front end of the command-line solvers: arguments, input,
// output, and one exit status and message for every failure.
#pragma once

#include <functional>
#include <string_view>

#include "cli/solutions.hpp"

namespace flowlink::cli {

// Exit statuses, as --help lists them.
enum ExitStatus : int {
    SOLVED = 0,
    BAD_INPUT = 1,   // the input cannot be read, or its reader refused it
    BAD_USAGE = 2,   // wrong arguments
    INFEASIBLE = 3,  // no flow meets the supplies
    FAILED = 4,      // out of memory, or a check of the solution failed
};

struct Command {
    std::string_view name;  // the program's name in messages
    std::string_view help;  // the text of --help
    // Solves a DIMACS text; `warn` takes the reader's warnings.
    std::function<Solution(std::string_view text, const std::function<void(std::string_view)>& warn)> solve;
};

// Runs `command` on the arguments (argv[0] is the program) and returns the
// exit status: reads the file (or the standard input for "-"), prints the
// solution on the standard output, and messages "<name>: <text>" on the
// standard error.
int run_command(const Command& command, int argc, const char* const argv[]);

}  // namespace flowlink::cli
