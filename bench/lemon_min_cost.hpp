// A DIMACS min-cost file read into LEMON's SmartDigraph with arc and node
// maps, shared by the LEMON min-cost peers. Compiles as C++17 as well.
#pragma once

#include <stdexcept>
#include <string>

#include <lemon/smart_graph.h>

#include "bench/dimacs_lines.hpp"

namespace flowlink::bench {

struct LemonMinCostNetwork {
    using Graph = lemon::SmartDigraph;
    // Declared before the maps, which are constructed on it and grow as nodes and arcs are added.
    Graph g;
    Graph::ArcMap<int> lower{g};
    Graph::ArcMap<int> upper{g};
    Graph::ArcMap<long long> cost{g};
    Graph::NodeMap<int> supply{g};
    bool has_lower = false;

    // The header callback has to run before the other two: they check ids against the header and
    // look up nodes it creates.
    void read(const std::string& path)
    {
        dimacs::Header header;
        dimacs::read_min_cost(
            path,
            [&](const dimacs::Header& h) {
                header = h;
                g.reserveNode(static_cast<int>(h.nodes + 1));
                g.reserveArc(static_cast<int>(h.arcs));
                // Makes one node more than the header names, so that DIMACS id 1 is LEMON id 1;
                // node 0 stays isolated with zero supply. The ids match only if the graph was
                // empty before.
                for (long long i = 0; i <= h.nodes; ++i) supply[g.addNode()] = 0;
            },
            [&](long long id, long long s) {
                dimacs::check_id(id, header, path);
                supply[g.nodeFromId(static_cast<int>(id))] = static_cast<int>(s);
            },
            [&](long long tail, long long head, long long low, long long cap, long long c) {
                dimacs::check_id(tail, header, path);
                dimacs::check_id(head, header, path);
                if (cap < 0) cap = 1000000000;  // an infinite capacity
                const Graph::Arc a = g.addArc(g.nodeFromId(static_cast<int>(tail)), g.nodeFromId(static_cast<int>(head)));
                lower[a] = static_cast<int>(low);
                upper[a] = static_cast<int>(cap);
                cost[a] = c;
                has_lower = has_lower || low != 0;
            });
    }

    // The solver must have been constructed on g, since the maps are indexed by its nodes and
    // arcs. An infeasible or unbounded problem throws.
    template <class Solver>
    double solve(Solver& solver)
    {
        // Without a lower map LEMON takes the lower bounds as zero, so the map is passed only when
        // some arc needs it.
        if (has_lower) solver.lowerMap(lower);
        solver.upperMap(upper).costMap(cost).supplyMap(supply);
        if (solver.run() != Solver::OPTIMAL) throw std::runtime_error("no optimal min-cost flow");
        // The sum is taken in 64 bits, as the cost map is, before it becomes a double.
        return static_cast<double>(solver.template totalCost<long long>());
    }
};

}  // namespace flowlink::bench
