// flowlink-maxflow: a maximum flow of a DIMACS max-flow file.
#include "cli/command.hpp"

namespace {

constexpr std::string_view HELP = R"(Usage: flowlink-maxflow FILE
       flowlink-maxflow -        read the problem from the standard input

Reads a maximum-flow problem in the DIMACS format, computes a maximum flow
from the source to the sink and prints it in the DIMACS solution format.

Input (one item per line; reads longer than 99 characters are split):
  c <text>                    comment
  p max <nodes> <arcs>        problem line, first, once
  n <id> s                    the source
  n <id> t                    the sink
  a <tail> <head> <capacity>  exactly <arcs> arc lines, after both node lines
Node ids run from 0 to <nodes>; capacities are 0 or more. The linking
tools leave such a file behind as myasiout13.txt.

Output:
  s <flow value>
  f <tail> <head> <flow>      one line per arc line, in the order of the input
The flow is conserved at every node but the source and the sink.

Exit status: 0 solved; 1 the file cannot be read or is malformed (the
message names the line); 2 wrong arguments; 4 out of memory, or a check
of the solution failed.
)";

}  // namespace

int main(int argc, char* argv[])
{
    const flowlink::cli::Command command{
        "flowlink-maxflow", HELP,
        [](std::string_view text, const auto&) { return flowlink::cli::solve_max_flow(text); }};
    return flowlink::cli::run_command(command, argc, argv);
}
