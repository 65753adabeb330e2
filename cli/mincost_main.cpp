// flowlink-mincost: a minimum-cost flow of a DIMACS min-cost file.
#include "cli/command.hpp"

namespace {

constexpr std::string_view HELP = R"(Usage: flowlink-mincost FILE
       flowlink-mincost -        read the problem from the standard input

Reads a minimum-cost flow problem in the DIMACS format, computes a flow
that meets every supply and demand at the least total cost and prints it
in the DIMACS solution format.

Input (one item per line; reads longer than 99 characters are split):
  c <text>                               comment
  p min <nodes> <arcs>                   problem line, first, once
  n <id> <supply>                        positive: supply, negative: demand
                                         (all node lines before the arcs)
  a <tail> <head> <low> <capacity> <cost>  exactly <arcs> arc lines
Node ids run from 0 to <nodes>; the flow on an arc lies within <low> and
<capacity>; a negative capacity is unbounded (1000000000). The linking
tools leave such a file behind as myasiout13.txt.

Output:
  s <total cost>
  f <tail> <head> <flow>      one line per arc line, in the order of the input

Exit status: 0 solved; 1 the file cannot be read or is malformed, or its
costs are too large; 2 wrong arguments; 3 no flow meets the supplies and
demands; 4 out of memory, or a check of the solution failed.
)";

}  // namespace

int main(int argc, char* argv[])
{
    const flowlink::cli::Command command{"flowlink-mincost", HELP, flowlink::cli::solve_min_cost};
    return flowlink::cli::run_command(command, argc, argv);
}
