#include "tools/pipeline/pipeline.hpp"

#include <cmath>
#include <cstdio>
#include <new>

#include "common/errors.hpp"

namespace flowlink::pipeline {
namespace {

constexpr const char* CANNOT_ROUTE = "the flow amount cannot be routed through the network.";

// Reads the written file back; the file is renamed into place whether or
// not the read succeeds, so the file left behind is this call's.
template <class Read>
auto read_then_commit(linknet::NetworkFile& file, Read&& read)
{
    try {
        auto network = read(file.temp_path());
        file.commit();
        return network;
    } catch (...) {
        file.commit();
        throw;
    }
}

void report_solver_stop(int code)
{
    std::fprintf(stderr, "\nError %d\n", code);
    std::fflush(stderr);
}

}  // namespace

double solve_max_flow(const WriteNetwork& write, bool has_arcs, const maxflow::ReportSink& print,
                      const InterruptPoll& interrupt)
{
    linknet::NetworkFile file(NETWORK_FILE, interrupt);
    write(file);
    file.close();
    if (!has_arcs) {
        file.commit();
        return 0.0;
    }
    auto network = read_then_commit(
        file, [&](const auto& path) { return maxflow::read_max_flow_file(path, print, interrupt); });
    maxflow::MaxFlowSolver solver(network, 0.5f);
    solver.set_interrupt(interrupt);
    if (!solver.prepare()) {
        std::fputs("Allocation error\n", stderr);
        std::fflush(stderr);
        throw OutOfMemory("memory ran out while preparing the max-flow solver.");
    }
    solver.solve();
    return solver.flow_value();
}

void solve_min_cost(const WriteNetwork& write, bool has_arcs, std::int32_t flow_amount,
                    const std::function<void(const mincost::MinCostNetwork&)>& extract,
                    const InterruptPoll& interrupt)
{
    linknet::NetworkFile file(NETWORK_FILE, interrupt);
    write(file);
    file.close();
    if (!has_arcs) {
        file.commit();
        if (flow_amount > 0) throw Infeasible(2, CANNOT_ROUTE);
        extract(mincost::MinCostNetwork{});
        return;
    }
    const auto output = mincost::ReaderOutput::standard();
    auto network = read_then_commit(
        file, [&](const auto& path) { return mincost::read_min_cost_file(path, output, interrupt); });
    try {
        mincost::MinCostSolver solver(network, 12);
        solver.set_interrupt(interrupt);
        solver.solve();
    } catch (const Infeasible& e) {
        report_solver_stop(e.code());
        throw;
    } catch (const std::bad_alloc&) {
        report_solver_stop(5);
        throw OutOfMemory("memory ran out while solving the network.");
    }
    extract(network);
}

std::int32_t flow_amount_of(double value)
{
    if (!std::isfinite(value) || value < 0 || value >= 2147483648.0)
        throw BadInput("flow amount must be a finite number from 0 to 2147483647.");
    return static_cast<std::int32_t>(value);
}

}  // namespace flowlink::pipeline
