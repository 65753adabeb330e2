// LEMON 1.3.1's CostScaling does not compile as C++20; this file is built
// as C++17 (see CMakeLists.txt) and includes nothing of the project.
#include <lemon/cost_scaling.h>
#include <lemon/smart_graph.h>

#include "bench/lemon_min_cost.hpp"
#include "bench/peers.hpp"

namespace flowlink::bench {

SolveRun lemon_cost_scaling(const std::string& path)
{
    Stopwatch clock;
    SolveRun run;
    LemonMinCostNetwork net;
    net.read(path);
    run.read_seconds = clock.lap();
    lemon::CostScaling<lemon::SmartDigraph, int, long long> solver(net.g);
    run.value = net.solve(solver);
    run.solve_seconds = clock.lap();
    return run;
}

}  // namespace flowlink::bench
