// Test networks for the min-cost engine: problems written as DIMACS text,
// random generators, and a certificate check of a solved network.
#pragma once

#include "mincost/mincost.hpp"
#include "tests/unit/mincost/residual_cycle.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace mincost_test {

using flowlink::mincost::MinCostNetwork;
using flowlink::mincost::MinCostSolver;

constexpr std::int64_t BIGGEST_FLOW = 1000000000;

struct ArcLine {
    std::int64_t tail, head, low, cap, cost;  // cap -1: infinite
    std::int64_t upper() const { return cap < 0 ? BIGGEST_FLOW : cap; }
};

struct Problem {
    std::int64_t nodes = 0;             // N of the problem line
    std::vector<std::int64_t> supply;   // by id, 0..N
    std::vector<ArcLine> arcs;
};

inline std::string to_dimacs(const Problem& p)
{
    std::string text = "c generated\np min " + std::to_string(p.nodes) + " " + std::to_string(p.arcs.size()) + "\n";
    for (std::size_t id = 0; id < p.supply.size(); ++id) {
        if (p.supply[id] != 0) text += "n " + std::to_string(id) + " " + std::to_string(p.supply[id]) + "\n";
    }
    for (const ArcLine& a : p.arcs) {
        text += "a " + std::to_string(a.tail) + " " + std::to_string(a.head) + " " + std::to_string(a.low) + " " +
                std::to_string(a.cap) + " " + std::to_string(a.cost) + "\n";
    }
    return text;
}

inline flowlink::mincost::ReaderOutput quiet()
{
    return {[](std::string_view) {}, [](std::string_view) {}};
}

inline std::int64_t uniform(std::mt19937_64& rng, std::int64_t lo, std::int64_t hi)
{
    return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng);
}

// Supplies taken from a flow that respects every bound, so the problem is
// feasible and balanced.
inline void supplies_from_flow(Problem& p, const std::vector<std::int64_t>& flow)
{
    p.supply.assign(static_cast<std::size_t>(p.nodes) + 1, 0);
    for (std::size_t k = 0; k < p.arcs.size(); ++k) {
        p.supply[p.arcs[k].tail] += flow[k];
        p.supply[p.arcs[k].head] -= flow[k];
    }
}

// Any digraph: negative costs, lower bounds, infinite and zero capacities,
// parallel arcs, a few self-loops, ids that need not start at 1.
inline Problem random_general(std::mt19937_64& rng, int nodes, int arcs, std::int64_t max_cost, bool infinite = true,
                              int self_loop_percent = 1)
{
    Problem p;
    const std::int64_t first = uniform(rng, 0, 4);
    p.nodes = first + nodes - 1 + uniform(rng, 0, 3);
    std::vector<std::int64_t> flow;
    for (int k = 0; k < arcs; ++k) {
        ArcLine a;
        a.tail = first + uniform(rng, 0, nodes - 1);
        a.head = uniform(rng, 0, 99) < self_loop_percent ? a.tail : first + uniform(rng, 0, nodes - 1);
        a.cost = uniform(rng, -max_cost / 3, max_cost);
        const std::int64_t kind = uniform(rng, 0, 99);
        a.low = kind < 75 ? 0 : uniform(rng, 0, 3);
        if (infinite && kind % 12 == 0) {
            a.cap = -1;
        } else if (kind == 1) {
            a.low = 0;
            a.cap = 0;
        } else {
            a.cap = a.low + uniform(rng, 0, 20);
        }
        const std::int64_t top = a.cap < 0 ? a.low + 10 : a.cap;
        flow.push_back(uniform(rng, a.low, top));
        p.arcs.push_back(a);
    }
    supplies_from_flow(p, flow);
    return p;
}

// Frames of points: the source feeds every point (in -> out, capacity 1),
// points link to points of the next frame with quantised distance costs
// (many ties), every point may end at the sink, and a costly bypass takes
// what the points cannot carry. Some points must be used (lower bound 1).
inline Problem random_tracking(std::mt19937_64& rng, int frames, int points)
{
    Problem p;
    const std::int64_t source = 1, sink = 2;
    auto in = [&](int f, int q) { return 3 + 2 * (f * points + q); };
    auto out = [&](int f, int q) { return in(f, q) + 1; };
    p.nodes = out(frames - 1, points - 1);
    std::vector<std::vector<std::pair<int, int>>> where(frames);
    for (int f = 0; f < frames; ++f) {
        for (int q = 0; q < points; ++q) where[f].push_back({int(uniform(rng, 0, 100)), int(uniform(rng, 0, 100))});
    }
    const std::int64_t amount = uniform(rng, 1, frames * points / 2);
    std::int64_t forced = 0;
    for (int f = 0; f < frames; ++f) {
        for (int q = 0; q < points; ++q) {
            p.arcs.push_back({source, in(f, q), 0, 1, 0});
            const bool must = forced < amount && uniform(rng, 0, 9) == 0;
            forced += must;
            p.arcs.push_back({in(f, q), out(f, q), must ? 1 : 0, 1, -5 * uniform(rng, 0, 2)});
            p.arcs.push_back({out(f, q), sink, 0, 1, 30});
            if (f + 1 == frames) continue;
            for (int r = 0; r < points; ++r) {
                const int dx = where[f][q].first - where[f + 1][r].first;
                const int dy = where[f][q].second - where[f + 1][r].second;
                const int d2 = dx * dx + dy * dy;
                if (d2 > 900) continue;
                p.arcs.push_back({out(f, q), in(f + 1, r), 0, 1, 5 * ((d2 + 50) / 100)});
            }
        }
    }
    p.arcs.push_back({source, sink, 0, -1, 1000});
    p.supply.assign(static_cast<std::size_t>(p.nodes) + 1, 0);
    p.supply[source] = amount;
    p.supply[sink] = -amount;
    return p;
}

// Left nodes 1..k supply one unit each, right nodes k+1..2k need one; each
// left node has its own right node and a few others, costs 0..3.
inline Problem random_assignment(std::mt19937_64& rng, int k)
{
    Problem p;
    p.nodes = 2 * k;
    p.supply.assign(static_cast<std::size_t>(p.nodes) + 1, 0);
    for (int i = 1; i <= k; ++i) {
        p.supply[i] = 1;
        p.supply[k + i] = -1;
        p.arcs.push_back({i, k + i, 0, 1, uniform(rng, 0, 3)});
        for (int e = 0; e < 8; ++e) p.arcs.push_back({i, k + uniform(rng, 1, k), 0, uniform(rng, 1, 2), uniform(rng, 0, 3)});
    }
    std::shuffle(p.arcs.begin(), p.arcs.end(), rng);
    return p;
}

// Checks that the solved network carries a minimum-cost flow of `p`: the
// arcs are the input's, every bound holds, flow is conserved with the
// supplies, the total is the returned one, and the residual network has no
// negative-cost cycle (potentials by Bellman-Ford). Returns the total cost.
inline std::int64_t check_certificate(const Problem& p, const MinCostNetwork& net, const MinCostSolver& solver,
                                      double total)
{
    EXPECT_EQ(solver.total_cost(), total);
    // The solver's flow of each arc line lies within the line's bounds and,
    // line by line, meets every supply.
    {
        std::vector<std::int64_t> line_balance(p.supply.size(), 0);
        for (std::size_t k = 0; k < p.arcs.size(); ++k) {
            const ArcLine& a = p.arcs[k];
            const std::int64_t flow = solver.flow(static_cast<std::int64_t>(k));
            EXPECT_TRUE(flow >= a.low && flow <= std::max<std::int64_t>(a.upper(), 0)) << "arc line " << k + 1;
            line_balance[static_cast<std::size_t>(a.tail)] -= flow;
            line_balance[static_cast<std::size_t>(a.head)] += flow;
        }
        for (std::size_t v = 0; v < p.supply.size(); ++v)
            EXPECT_EQ(p.supply[v] + line_balance[v], 0) << "line flows at id " << v;
    }
    using Tuple = std::tuple<std::int64_t, std::int64_t, std::int64_t, std::int64_t, std::int64_t>;
    std::vector<Tuple> expected, found;
    for (const ArcLine& a : p.arcs) {
        if (a.upper() > 0) expected.emplace_back(a.tail, a.head, a.low, a.upper(), a.cost);
    }
    const std::int32_t n = net.n;
    std::vector<std::int64_t> balance(static_cast<std::size_t>(n), 0);
    std::int64_t cost = 0;
    struct Edge {
        std::int32_t from, to;
        std::int64_t cost;
    };
    std::vector<Edge> residual;
    for (std::int32_t v = 0; v < n; ++v) {
        for (std::int64_t q = net.first_arc[v]; q < net.first_arc[v + 1]; ++q) {
            const auto& a = net.arcs[q];
            const auto reverse = net.reverses[q];
            const auto& r = net.arcs[reverse];
            EXPECT_GE(a.residual, 0);
            EXPECT_EQ(net.reverses[reverse], q);
            EXPECT_EQ(r.head, v);
            EXPECT_EQ(r.cost, -a.cost);
            const std::int64_t c = a.cost;
            if (a.residual > 0) residual.push_back({v, a.head, c});
            const std::int32_t cap = net.capacities[q];
            if (cap > 0) {
                const std::int64_t flow = cap - a.residual;
                const std::int64_t low = flow - r.residual;
                found.emplace_back(v + net.min_id, a.head + net.min_id, low, cap, c);
                balance[v] -= flow;
                balance[a.head] += flow;
                cost += flow * c;
            } else if (net.capacities[reverse] == 0) {
                EXPECT_EQ(a.residual, 0);  // an arc of capacity 0, or its reverse
            }
        }
    }
    std::sort(expected.begin(), expected.end());
    std::sort(found.begin(), found.end());
    EXPECT_TRUE(expected == found) << "arcs, bounds or costs changed";
    for (std::int32_t v = 0; v < n; ++v) {
        const std::int64_t supply = p.supply[static_cast<std::size_t>(v + net.min_id)];
        EXPECT_EQ(supply + balance[v], 0) << "conservation at id " << v + net.min_id;
    }
    EXPECT_EQ(static_cast<double>(cost), total);

    EXPECT_FALSE(has_negative_residual_cycle(static_cast<std::size_t>(n), residual))
        << "negative-cost cycle in the residual network";
    return cost;
}

}  // namespace mincost_test
