// The project's max-flow and min-cost engines as benchmark entries, reading
// the same DIMACS files as the peers.
#include "bench/entries.hpp"

#if FLOWLINK_BENCH_ENGINES

#include <cstdio>
#include <stdexcept>
#include <string_view>

#include "maxflow/maxflow.hpp"
#include "mincost/mincost.hpp"

namespace flowlink::bench {
namespace {

void to_stderr(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

SolveRun project_max_flow(const std::string& path)
{
    Stopwatch clock;
    SolveRun run;
    maxflow::MaxFlowNetwork network = maxflow::read_max_flow_file(path, to_stderr);
    run.read_seconds = clock.lap();
    maxflow::MaxFlowSolver solver(network, 0.5f);
    if (!solver.prepare()) throw std::runtime_error("max-flow solver ran out of memory");
    solver.solve();
    run.value = solver.flow_value();
    run.solve_seconds = clock.lap();
    return run;
}

SolveRun project_min_cost(const std::string& path)
{
    Stopwatch clock;
    SolveRun run;
    const mincost::ReaderOutput output{to_stderr, to_stderr};
    mincost::MinCostNetwork network = mincost::read_min_cost_file(path, output);
    run.read_seconds = clock.lap();
    mincost::MinCostSolver solver(network, 12);
    run.value = solver.solve();
    run.solve_seconds = clock.lap();
    return run;
}

}  // namespace

std::vector<SolverEntry> project_solvers()
{
    return {{"flowlink MaxFlowSolver", "project", false, project_max_flow},
            {"flowlink MinCostSolver", "project", true, project_min_cost}};
}

}  // namespace flowlink::bench

#else

namespace flowlink::bench {
std::vector<SolverEntry> project_solvers() { return {}; }
}  // namespace flowlink::bench

#endif
