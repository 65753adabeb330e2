#include <lemon/network_simplex.h>
#include <lemon/preflow.h>
#include <lemon/smart_graph.h>

#include "bench/dimacs_lines.hpp"
#include "bench/lemon_min_cost.hpp"
#include "bench/peers.hpp"

namespace flowlink::bench {

SolveRun lemon_preflow(const std::string& path)
{
    using Graph = lemon::SmartDigraph;
    Stopwatch clock;
    SolveRun run;
    Graph g;
    Graph::ArcMap<int> capacity(g);
    dimacs::Header header;
    const auto terminals = dimacs::read_max_flow(
        path,
        [&](const dimacs::Header& h) {
            header = h;
            g.reserveNode(static_cast<int>(h.nodes + 1));
            g.reserveArc(static_cast<int>(h.arcs));
            for (long long i = 0; i <= h.nodes; ++i) g.addNode();
        },
        [&](long long tail, long long head, long long cap) {
            dimacs::check_id(tail, header, path);
            dimacs::check_id(head, header, path);
            capacity[g.addArc(g.nodeFromId(static_cast<int>(tail)), g.nodeFromId(static_cast<int>(head)))] =
                static_cast<int>(cap);
        });
    dimacs::check_id(terminals.source, header, path);
    dimacs::check_id(terminals.sink, header, path);
    run.read_seconds = clock.lap();
    lemon::Preflow<Graph, Graph::ArcMap<int>> preflow(g, capacity, g.nodeFromId(static_cast<int>(terminals.source)),
                                                      g.nodeFromId(static_cast<int>(terminals.sink)));
    preflow.runMinCut();
    run.value = preflow.flowValue();
    run.solve_seconds = clock.lap();
    return run;
}

SolveRun lemon_network_simplex(const std::string& path)
{
    Stopwatch clock;
    SolveRun run;
    LemonMinCostNetwork net;
    net.read(path);
    run.read_seconds = clock.lap();
    lemon::NetworkSimplex<lemon::SmartDigraph, int, long long> solver(net.g);
    run.value = net.solve(solver);
    run.solve_seconds = clock.lap();
    return run;
}

}  // namespace flowlink::bench
