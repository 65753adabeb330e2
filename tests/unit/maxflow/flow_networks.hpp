// Test networks for the max-flow engine: DIMACS text built from arc lists,
// random generators of general, matching-like and tracking-like networks,
// and the certificate of a maximum preflow.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "maxflow/maxflow.hpp"

namespace flowlink::maxflow::test {

struct ArcLine {
    std::int64_t tail = 0;
    std::int64_t head = 0;
    std::int64_t capacity = 0;
};

struct TestNetwork {
    std::int64_t node_count = 0;  // N of the problem line: ids 0..N
    std::int64_t source = 0;
    std::int64_t sink = 0;
    std::vector<ArcLine> arcs;
};

inline std::string dimacs_text(const TestNetwork& network)
{
    std::string text = "c test network\np max " + std::to_string(network.node_count) + " " +
                       std::to_string(network.arcs.size()) + "\n";
    text += "n " + std::to_string(network.source) + " s\n";
    text += "n " + std::to_string(network.sink) + " t\n";
    for (const auto& arc : network.arcs) {
        text += "a " + std::to_string(arc.tail) + " " + std::to_string(arc.head) + " " +
                std::to_string(arc.capacity) + "\n";
    }
    return text;
}

inline MaxFlowNetwork parse(const std::string& text) { return parse_max_flow(text, {}); }

inline std::int64_t pick(std::mt19937_64& rng, std::int64_t low, std::int64_t high)
{
    return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
}

// Ids 1..nodes, source 1, sink `nodes`; parallel arcs, self-loops and zero
// capacities turn up now and then.
inline TestNetwork random_network(std::mt19937_64& rng, std::int64_t nodes, std::int64_t arcs,
                                  std::int64_t max_capacity)
{
    TestNetwork network{nodes, 1, nodes, {}};
    network.arcs.push_back({1, pick(rng, 2, nodes), pick(rng, 1, max_capacity)});
    network.arcs.push_back({pick(rng, 1, nodes - 1), nodes, pick(rng, 1, max_capacity)});
    while (static_cast<std::int64_t>(network.arcs.size()) < arcs) {
        const auto roll = pick(rng, 0, 99);
        ArcLine arc{pick(rng, 1, nodes), pick(rng, 1, nodes), pick(rng, 0, max_capacity)};
        if (roll < 3) arc.head = arc.tail;                                   // self-loop
        if (roll >= 3 && roll < 8 && !network.arcs.empty()) arc = network.arcs.back();  // parallel
        if (roll >= 8 && roll < 12) arc.tail = 1;                            // more source arcs
        if (roll >= 12 && roll < 16) arc.head = nodes;                       // more sink arcs
        network.arcs.push_back(arc);
    }
    return network;
}

// A bipartite matching: source -> left (1), left -> right (1), right -> sink
// (1). Source 1, sink 2, left 3.., right after them.
inline TestNetwork matching_network(std::mt19937_64& rng, std::int64_t left, std::int64_t right,
                                    std::int64_t degree)
{
    const std::int64_t first_left = 3;
    const std::int64_t first_right = first_left + left;
    TestNetwork network{first_right + right - 1, 1, 2, {}};
    for (std::int64_t u = 0; u < left; ++u) network.arcs.push_back({1, first_left + u, 1});
    for (std::int64_t u = 0; u < left; ++u) {
        const auto links = pick(rng, 0, degree);
        for (std::int64_t k = 0; k < links; ++k)
            network.arcs.push_back({first_left + u, first_right + pick(rng, 0, right - 1), 1});
    }
    for (std::int64_t v = 0; v < right; ++v) network.arcs.push_back({first_right + v, 2, 1});
    return network;
}

// Points of consecutive frames, each split into an entry and an exit node
// joined by capacity 1; a track starts at any point (from the source),
// continues to one of a few points of the next frame, and ends at any point
// (to the sink). Capacities 1 or 3, as the linking networks have.
inline TestNetwork tracking_network(std::mt19937_64& rng, std::int64_t frames, std::int64_t points,
                                    std::int64_t candidates)
{
    const auto entry = [&](std::int64_t f, std::int64_t p) { return 3 + 2 * (f * points + p); };
    const auto exit = [&](std::int64_t f, std::int64_t p) { return entry(f, p) + 1; };
    TestNetwork network{2 + 2 * frames * points, 1, 2, {}};
    for (std::int64_t f = 0; f < frames; ++f) {
        for (std::int64_t p = 0; p < points; ++p) {
            if (f == 0 || pick(rng, 0, 9) == 0) network.arcs.push_back({1, entry(f, p), 3});
            network.arcs.push_back({entry(f, p), exit(f, p), 1});
            if (f + 1 < frames) {
                const auto links = pick(rng, 1, candidates);
                for (std::int64_t k = 0; k < links; ++k) {
                    const auto q = std::clamp<std::int64_t>(p + pick(rng, -3, 3), 0, points - 1);
                    network.arcs.push_back({exit(f, p), entry(f + 1, q), pick(rng, 0, 1) ? 3 : 1});
                }
            }
            if (f + 1 == frames || pick(rng, 0, 9) == 0) network.arcs.push_back({exit(f, p), 2, 3});
        }
    }
    return network;
}

// The tail of every arc slot, from the block ranges.
inline std::vector<std::int32_t> slot_tails(const MaxFlowNetwork& network)
{
    std::vector<std::int32_t> tails(network.arcs.size(), -1);
    for (std::int32_t v = 0; v < network.n; ++v)
        for (auto a = network.first_arc[v]; a < network.first_arc[v + 1]; ++a)
            tails[static_cast<std::size_t>(a)] = v;
    return tails;
}

// Certifies that `solved` holds a maximum preflow of `initial` (the network
// as read) with value `flow_value`, as `solver` reports it: every residual
// within its arc's capacity, no negative excess outside the source, the
// solver's excesses equal to the flow balances, each arc line's flow equal
// to its forward record's capacity less its residual, and a source-sink cut
// of the residual network (the nodes that can still reach the sink) whose
// capacity is the sink's excess.
inline void expect_maximum_preflow(const MaxFlowNetwork& initial, const MaxFlowNetwork& solved,
                                   const MaxFlowSolver& solver)
{
    ASSERT_EQ(initial.arcs.size(), solved.arcs.size());
    ASSERT_EQ(initial.n, solved.n);
    ASSERT_EQ(initial.first_arc, solved.first_arc);
    ASSERT_EQ(initial.arc_of_line, solved.arc_of_line);
    ASSERT_EQ(solved.arc_of_line.size(), static_cast<std::size_t>(solved.m));
    const auto tails = slot_tails(solved);
    const auto n = static_cast<std::size_t>(solved.n);
    std::vector<std::int64_t> balance(n, 0);
    for (std::size_t a = 0; a < solved.arcs.size(); ++a) {
        const auto& now = solved.arcs[a];
        const auto& before = initial.arcs[a];
        ASSERT_EQ(now.head, before.head) << a;
        ASSERT_EQ(now.reverse, before.reverse) << a;
        const auto r = static_cast<std::size_t>(now.reverse);
        ASSERT_GE(now.residual, 0) << a;
        ASSERT_EQ(std::int64_t{now.residual} + solved.arcs[r].residual,
                  std::int64_t{before.residual} + initial.arcs[r].residual)
            << a;
        balance[static_cast<std::size_t>(tails[a])] += std::int64_t{now.residual} - before.residual;
    }
    // The same balances from the lines' flows.
    std::vector<std::int64_t> line_balance(n, 0);
    for (std::int64_t line = 0; line < solved.m; ++line) {
        const auto p = static_cast<std::size_t>(solved.arc_of_line[static_cast<std::size_t>(line)]);
        const auto flow = solver.flow(line);
        ASSERT_EQ(flow, initial.arcs[p].residual - solved.arcs[p].residual) << "line " << line;
        line_balance[static_cast<std::size_t>(tails[p])] -= flow;
        line_balance[static_cast<std::size_t>(solved.arcs[p].head)] += flow;
    }
    for (std::size_t v = 0; v < n; ++v) {
        const auto node = static_cast<std::int32_t>(v);
        if (node == solved.source) continue;
        EXPECT_GE(balance[v], 0) << "node " << v;
        EXPECT_EQ(balance[v], solver.excess(node)) << "node " << v;
        EXPECT_EQ(line_balance[v], solver.excess(node)) << "node " << v;
    }
    const auto sink_excess = solver.excess(solved.sink);
    EXPECT_EQ(static_cast<double>(sink_excess), solver.flow_value());

    // reaches[v]: v has a residual path to the sink (a breadth-first search
    // over reversed residual arcs).
    std::vector<char> reaches(n, 0);
    std::vector<std::int32_t> queue{solved.sink};
    reaches[static_cast<std::size_t>(solved.sink)] = 1;
    for (std::size_t k = 0; k < queue.size(); ++k) {
        const auto w = queue[k];
        for (auto a = solved.first_arc[w]; a < solved.first_arc[w + 1]; ++a) {
            const auto& arc = solved.arcs[static_cast<std::size_t>(a)];
            const auto u = static_cast<std::size_t>(arc.head);
            if (!reaches[u] && solved.arcs[static_cast<std::size_t>(arc.reverse)].residual > 0) {
                reaches[u] = 1;
                queue.push_back(arc.head);
            }
        }
    }
    ASSERT_FALSE(reaches[static_cast<std::size_t>(solved.source)]) << "augmenting path left";
    std::int64_t cut = 0;
    for (std::size_t a = 0; a < initial.arcs.size(); ++a) {
        const auto& arc = initial.arcs[a];
        if (!reaches[static_cast<std::size_t>(tails[a])] && reaches[static_cast<std::size_t>(arc.head)])
            cut += arc.residual;
    }
    EXPECT_EQ(cut, sink_excess);
}

struct SolveResult {
    double flow = 0.0;
    std::int64_t global_relabels = 0;
};

// Reads, solves and certifies one network.
inline SolveResult solve_certified(const std::string& text, float update_frequency = 0.5f)
{
    auto network = parse(text);
    const auto initial = network;
    MaxFlowSolver solver(network, update_frequency);
    EXPECT_TRUE(solver.prepare());
    solver.solve();
    expect_maximum_preflow(initial, network, solver);
    return {solver.flow_value(), solver.global_relabel_count()};
}

}  // namespace flowlink::maxflow::test
