// What the benchmark times: solvers that read a DIMACS file and solve it
// (the peers and the project's engines), and the project's linking tools,
// stage by stage and as whole calls, on an instance's tables.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "bench/link_networks.hpp"
#include "bench/peers.hpp"

namespace flowlink::bench {

struct SolverEntry {
    std::string name;
    std::string role;  // "peer" or "project"
    bool min_cost = false;
    std::function<SolveRun(const std::string& path)> run;
};

inline const char* const TOOL_STAGES[] = {"build", "write", "read", "solve", "extract", "release"};
inline constexpr std::size_t TOOL_STAGE_COUNT = 6;

struct StagedRun {
    double seconds[TOOL_STAGE_COUNT] = {};
    double value = 0;   // flow value, or total cost of the solve
    double groups = 0;  // result groups written (min-cost tools)
};

// Runs in the current folder, where the tools write their files.
struct ToolEntry {
    Tool tool = Tool::maxlink;
    std::string name;
    // Stage by stage through the tool's own functions; leaves the tool's
    // network file "myasiout13.txt" behind.
    std::function<StagedRun(const Instance&)> staged;
    // The whole call: flow value (max-flow tools) or groups written.
    std::function<double(const Instance&)> whole;
    // The whole call's result matrix ({flow value} for the max-flow tools),
    // for comparing results across builds.
    std::function<std::vector<double>(const Instance&)> result;
};

// Peers from Boost Graph and LEMON.
std::vector<SolverEntry> peer_solvers();
// The project's engines and tools; empty when the benchmark is built
// without them (FLOWLINK_BENCH_PROJECT=OFF).
std::vector<SolverEntry> project_solvers();
std::vector<ToolEntry> project_tools();

}  // namespace flowlink::bench
