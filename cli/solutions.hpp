// The two command-line problems: a DIMACS text in, a checked solution out,
// with one flow per arc line of the text, in the text's order.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace flowlink::cli {

struct ArcFlow {
    std::int64_t tail = 0;  // node ids as in the text
    std::int64_t head = 0;
    std::int64_t flow = 0;
};

struct Solution {
    std::int64_t value = 0;      // the flow value, or the total cost
    std::vector<ArcFlow> arcs;   // one per arc line, in the order of the text
};

// Reads a DIMACS max-flow text with the max-flow engine's reader, solves it
// with its push-relabel solver, returns the stranded excess of the maximum
// preflow to the source and checks the flow (capacities, conservation at
// every node but the source and the sink, value equal to the solver's).
// Each arc line gets the flow of its own arc record, which the reader maps
// to the line.
// BadFile from the reader; std::bad_alloc when memory runs out;
// std::logic_error when a check fails.
Solution solve_max_flow(std::string_view text);

// Reads a DIMACS min-cost text with the min-cost engine's reader (warnings
// go to `warn`, one message without line breaks per call), solves it with
// the cost-scaling solver and checks the flow: every arc line within its
// bounds, and every node's net outflow equal to its supply. The value is the
// total cost, lower bounds included.
// BadFile from the reader; Infeasible when no flow meets the supplies
// (including a supply on a node that no arc line touches); BadInput when the
// costs are beyond the solver's range or the total cost beyond 64 bits;
// std::bad_alloc; std::logic_error when a check fails.
Solution solve_min_cost(std::string_view text, const std::function<void(std::string_view)>& warn);

// The solution in the DIMACS format: "s <value>\n", then
// "f <tail> <head> <flow>\n" for every arc, handed to `out` in pieces.
void write_solution(const Solution& solution, const std::function<void(std::string_view)>& out);

}  // namespace flowlink::cli
