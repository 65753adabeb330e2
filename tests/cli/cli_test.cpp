// The command-line solvers' core: the return of stranded excess on random
// preflows, and whole solutions certified on random max-flow and min-cost
// texts (a cut as large as the flow; no negative residual cycle).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "cli/dimacs_input.hpp"
#include "cli/preflow_to_flow.hpp"
#include "cli/solutions.hpp"
#include "common/errors.hpp"
#include "tests/unit/maxflow/flow_networks.hpp"
#include "tests/unit/mincost/residual_cycle.hpp"

namespace flowlink::cli {
namespace {

std::int64_t pick(std::mt19937_64& rng, std::int64_t low, std::int64_t high)
{
    return std::uniform_int_distribution<std::int64_t>(low, high)(rng);
}

std::vector<std::int64_t> excesses(const FlowGraph& g)
{
    std::vector<std::int64_t> excess(static_cast<std::size_t>(g.n), 0);
    for (std::size_t a = 0; a < g.arc_count(); ++a) {
        excess[static_cast<std::size_t>(g.head[a])] += g.flow[a];
        excess[static_cast<std::size_t>(g.tail[a])] -= g.flow[a];
    }
    return excess;
}

// A preflow with stranded excess and cycles of flow: walks from the source
// that stop anywhere (some at the sink) and closed walks off the sink, each
// adding its units along the way; capacities a little above the flows.
FlowGraph random_preflow(std::mt19937_64& rng, std::int32_t n, int walks)
{
    FlowGraph g;
    g.n = n;
    const std::int32_t source = 0;
    const std::int32_t sink = n - 1;
    const auto add_walk = [&](std::vector<std::int32_t> nodes, std::int64_t units) {
        for (std::size_t k = 0; k + 1 < nodes.size(); ++k) {
            // Reuse an arc between the same pair now and then.
            bool reused = false;
            for (std::size_t a = 0; a < g.arc_count() && pick(rng, 0, 1) == 0; ++a) {
                if (g.tail[a] == nodes[k] && g.head[a] == nodes[k + 1]) {
                    g.flow[a] += units;
                    g.capacity[a] += units;
                    reused = true;
                    break;
                }
            }
            if (!reused) g.add_arc(nodes[k], nodes[k + 1], units + pick(rng, 0, 2), units);
        }
    };
    for (int w = 0; w < walks; ++w) {
        const bool closed = n > 2 && pick(rng, 0, 3) == 0;
        std::vector<std::int32_t> nodes{closed ? static_cast<std::int32_t>(pick(rng, 1, n - 2)) : source};
        const auto length = pick(rng, 1, 6);
        for (std::int64_t k = 0; k < length; ++k) {
            // Nothing leaves the sink, as in the solver's preflows.
            const auto v = static_cast<std::int32_t>(pick(rng, 1, closed ? n - 2 : n - 1));
            if (v != nodes.back()) nodes.push_back(v);
            if (v == sink) break;
        }
        if (closed) nodes.push_back(nodes.front());
        add_walk(nodes, pick(rng, 1, 5));
    }
    // A few arcs without flow.
    for (int k = 0; k < n; ++k)
        g.add_arc(static_cast<std::int32_t>(pick(rng, 0, n - 1)), static_cast<std::int32_t>(pick(rng, 0, n - 1)),
                  pick(rng, 0, 3), 0);
    return g;
}

TEST(CliStrandedExcess, RandomPreflowsBecomeFlowsOfTheSameValue)
{
    std::mt19937_64 rng(11);
    for (int round = 0; round < 300; ++round) {
        const auto n = static_cast<std::int32_t>(pick(rng, 2, 12));
        FlowGraph g = random_preflow(rng, n, static_cast<int>(pick(rng, 1, 15)));
        const auto before = g.flow;
        const auto excess_before = excesses(g);
        const std::int32_t sink = n - 1;
        for (std::int32_t v = 1; v < n; ++v) ASSERT_GE(excess_before[static_cast<std::size_t>(v)], 0);

        return_stranded_excess(g, 0, sink);
        for (std::size_t a = 0; a < g.arc_count(); ++a) {
            ASSERT_GE(g.flow[a], 0);
            ASSERT_LE(g.flow[a], before[a]) << "round " << round << " arc " << a;
        }
        EXPECT_EQ(checked_flow_value(g, 0, sink), excess_before[static_cast<std::size_t>(sink)]) << round;
    }
}

TEST(CliStrandedExcess, CancelsACycleThatHoldsTheOnlyWayBack)
{
    // 0 -> 1 -> 2 -> 1 (a cycle of 4 units), 2 keeps 3 units, 3 is the sink.
    FlowGraph g;
    g.n = 4;
    g.add_arc(0, 1, 5, 5);
    g.add_arc(1, 2, 9, 9);
    g.add_arc(2, 1, 4, 4);
    g.add_arc(2, 3, 2, 2);
    g.add_arc(2, 2, 7, 7);  // a self-loop carrying flow
    return_stranded_excess(g, 0, 3);
    EXPECT_EQ(g.flow, (std::vector<std::int64_t>{2, 2, 0, 2, 0}));
    EXPECT_EQ(checked_flow_value(g, 0, 3), 2);
}

TEST(CliFlowCheck, NamesTheFault)
{
    FlowGraph g;
    g.n = 3;
    g.add_arc(0, 1, 2, 2);
    g.add_arc(1, 2, 1, 1);
    EXPECT_THROW(checked_flow_value(g, 0, 2), std::logic_error);  // one unit left at 1
    g.flow[1] = 3;
    EXPECT_THROW(checked_flow_value(g, 0, 2), std::logic_error);  // above capacity
}

struct MaxArc {
    std::int64_t tail, head, capacity;
};

// Certifies a max-flow solution of `arcs`: it lists the arc lines in order,
// respects capacities, conserves flow at every node but the terminals, and
// the nodes that reach the sink in its residual network cut off arcs whose
// capacity is the flow value.
void expect_maximum_flow(const std::vector<MaxArc>& arcs, std::int64_t source, std::int64_t sink,
                         std::int64_t node_limit, const Solution& solution)
{
    ASSERT_EQ(solution.arcs.size(), arcs.size());
    const auto n = static_cast<std::size_t>(node_limit + 1);
    std::vector<std::int64_t> excess(n, 0);
    for (std::size_t i = 0; i < arcs.size(); ++i) {
        const ArcFlow& f = solution.arcs[i];
        ASSERT_EQ(f.tail, arcs[i].tail);
        ASSERT_EQ(f.head, arcs[i].head);
        ASSERT_GE(f.flow, 0);
        ASSERT_LE(f.flow, arcs[i].capacity);
        excess[static_cast<std::size_t>(f.head)] += f.flow;
        excess[static_cast<std::size_t>(f.tail)] -= f.flow;
    }
    for (std::size_t v = 0; v < n; ++v) {
        if (static_cast<std::int64_t>(v) == source || static_cast<std::int64_t>(v) == sink) continue;
        ASSERT_EQ(excess[v], 0) << "node " << v;
    }
    EXPECT_EQ(excess[static_cast<std::size_t>(sink)], solution.value);
    EXPECT_EQ(-excess[static_cast<std::size_t>(source)], solution.value);

    std::vector<char> reaches(n, 0);
    reaches[static_cast<std::size_t>(sink)] = 1;
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t i = 0; i < arcs.size(); ++i) {
            const auto t = static_cast<std::size_t>(arcs[i].tail);
            const auto h = static_cast<std::size_t>(arcs[i].head);
            const auto flow = solution.arcs[i].flow;
            if (!reaches[t] && reaches[h] && flow < arcs[i].capacity) reaches[t] = grew = 1;
            if (!reaches[h] && reaches[t] && flow > 0) reaches[h] = grew = 1;
        }
    }
    ASSERT_FALSE(reaches[static_cast<std::size_t>(source)]) << "augmenting path left";
    std::int64_t cut = 0;
    for (const MaxArc& arc : arcs) {
        if (!reaches[static_cast<std::size_t>(arc.tail)] && reaches[static_cast<std::size_t>(arc.head)])
            cut += arc.capacity;
    }
    EXPECT_EQ(cut, solution.value);
}

void check_max_network(const maxflow::test::TestNetwork& network)
{
    std::vector<MaxArc> arcs;
    for (const auto& a : network.arcs) arcs.push_back({a.tail, a.head, a.capacity});
    const Solution solution = solve_max_flow(maxflow::test::dimacs_text(network));
    expect_maximum_flow(arcs, network.source, network.sink, network.node_count, solution);
}

TEST(CliMaxFlow, RandomNetworksGiveCertifiedFlows)
{
    std::mt19937_64 rng(5);
    for (int round = 0; round < 200; ++round) {
        const auto nodes = pick(rng, 2, 30);
        check_max_network(maxflow::test::random_network(rng, nodes, pick(rng, 2, 4 * nodes), pick(rng, 1, 20)));
    }
}

TEST(CliMaxFlow, TrackingNetworksStrandMuchExcessAndStillGiveFlows)
{
    std::mt19937_64 rng(6);
    for (int round = 0; round < 40; ++round)
        check_max_network(maxflow::test::tracking_network(rng, pick(rng, 2, 8), pick(rng, 2, 25), 3));
}

TEST(CliMaxFlow, ArcLinesAreReadAsTheReaderCutsThem)
{
    // The 100th character of a long comment starts a read of its own, here
    // an arc line; the reader counts it, and so must the solution.
    std::string comment = "c" + std::string(98, '-') + "a 1 2 6\n";
    const std::string text = "p max 2 2\nn 1 s\nn 2 t\n" + comment + "a 1 2 3\n";
    const Solution solution = solve_max_flow(text);
    EXPECT_EQ(solution.value, 9);
    ASSERT_EQ(solution.arcs.size(), 2u);
    EXPECT_EQ(solution.arcs[0].flow, 6);
    EXPECT_EQ(solution.arcs[1].flow, 3);
}

struct CostArc {
    std::int64_t tail, head, low, capacity, cost;  // capacity < 0: unbounded
};

struct CostNetwork {
    std::int64_t node_limit = 0;
    std::vector<std::pair<std::int64_t, std::int64_t>> supplies;  // node lines
    std::vector<CostArc> arcs;
};

std::string dimacs_text(const CostNetwork& network)
{
    std::string text = "p min " + std::to_string(network.node_limit) + " " + std::to_string(network.arcs.size()) + "\n";
    for (const auto& [id, supply] : network.supplies) text += "n " + std::to_string(id) + " " + std::to_string(supply) + "\n";
    for (const CostArc& a : network.arcs) {
        text += "a " + std::to_string(a.tail) + " " + std::to_string(a.head) + " " + std::to_string(a.low) + " " +
                std::to_string(a.capacity) + " " + std::to_string(a.cost) + "\n";
    }
    return text;
}

// Random arcs with lower bounds, parallel copies and unbounded capacities;
// supplies taken from a random flow within the bounds, so a feasible flow
// exists.
CostNetwork random_cost_network(std::mt19937_64& rng, std::int64_t nodes, std::int64_t arc_count)
{
    CostNetwork network;
    network.node_limit = nodes;
    std::vector<std::int64_t> supply(static_cast<std::size_t>(nodes + 1), 0);
    while (static_cast<std::int64_t>(network.arcs.size()) < arc_count) {
        CostArc arc{pick(rng, 1, nodes), pick(rng, 1, nodes), 0, pick(rng, 0, 8), pick(rng, -4, 15)};
        const auto roll = pick(rng, 0, 9);
        if (roll == 0 && !network.arcs.empty()) arc = network.arcs.back();  // a parallel copy
        if (roll == 1) arc.capacity = -1;
        if (roll == 2 || roll == 3) arc.low = pick(rng, 0, std::max<std::int64_t>(arc.capacity, 0));
        if (roll == 0 && pick(rng, 0, 1)) arc.low = pick(rng, 0, std::max<std::int64_t>(arc.capacity, 0));
        if (arc.capacity < 0) arc.cost = std::max<std::int64_t>(arc.cost, 0);  // no unbounded gain
        const std::int64_t top = arc.capacity < 0 ? arc.low + 10 : arc.capacity;
        const auto flow = pick(rng, arc.low, top);
        supply[static_cast<std::size_t>(arc.tail)] += flow;
        supply[static_cast<std::size_t>(arc.head)] -= flow;
        network.arcs.push_back(arc);
    }
    for (std::int64_t v = 1; v <= nodes; ++v) {
        if (supply[static_cast<std::size_t>(v)] != 0 || pick(rng, 0, 4) == 0)
            network.supplies.emplace_back(v, supply[static_cast<std::size_t>(v)]);
    }
    std::shuffle(network.supplies.begin(), network.supplies.end(), rng);
    return network;
}

// Certifies a min-cost solution: arc lines in order, within their bounds,
// supplies met, the cost the sum of the arcs' costs, and no negative-cost
// cycle in the residual network (Bellman-Ford from all nodes at once).
void expect_minimum_cost_flow(const CostNetwork& network, const Solution& solution)
{
    ASSERT_EQ(solution.arcs.size(), network.arcs.size());
    const auto n = static_cast<std::size_t>(network.node_limit + 1);
    std::vector<std::int64_t> net_outflow(n, 0);
    std::int64_t cost = 0;
    struct Residual {
        std::size_t from, to;
        std::int64_t cost;
    };
    std::vector<Residual> residual;
    for (std::size_t i = 0; i < network.arcs.size(); ++i) {
        const CostArc& a = network.arcs[i];
        const std::int64_t capacity = a.capacity < 0 ? 1000000000 : a.capacity;
        const ArcFlow& f = solution.arcs[i];
        ASSERT_EQ(f.tail, a.tail);
        ASSERT_EQ(f.head, a.head);
        ASSERT_GE(f.flow, a.low) << "arc line " << i;
        ASSERT_LE(f.flow, capacity) << "arc line " << i;
        net_outflow[static_cast<std::size_t>(a.tail)] += f.flow;
        net_outflow[static_cast<std::size_t>(a.head)] -= f.flow;
        cost += f.flow * a.cost;
        const auto t = static_cast<std::size_t>(a.tail);
        const auto h = static_cast<std::size_t>(a.head);
        if (f.flow < capacity) residual.push_back({t, h, a.cost});
        if (f.flow > a.low) residual.push_back({h, t, -a.cost});
    }
    std::vector<std::int64_t> supply(n, 0);
    for (const auto& [id, units] : network.supplies) supply[static_cast<std::size_t>(id)] = units;
    for (std::size_t v = 0; v < n; ++v) ASSERT_EQ(net_outflow[v], supply[v]) << "node " << v;
    EXPECT_EQ(solution.value, cost);

    EXPECT_FALSE(mincost_test::has_negative_residual_cycle(n, residual)) << "a negative-cost residual cycle is left";
}

TEST(CliMinCost, RandomNetworksGiveCertifiedMinimumCostFlows)
{
    std::mt19937_64 rng(8);
    for (int round = 0; round < 200; ++round) {
        const auto nodes = pick(rng, 2, 25);
        const CostNetwork network = random_cost_network(rng, nodes, pick(rng, 1, 4 * nodes));
        const Solution solution = solve_min_cost(dimacs_text(network), {});
        expect_minimum_cost_flow(network, solution);
    }
}

TEST(CliMinCost, ParallelArcsKeepTheirOwnLowerBounds)
{
    // Two identical arcs but for their lower bounds: 4 units must split so
    // that the second carries at least 3.
    const std::string text = "p min 2 2\nn 1 4\nn 2 -4\na 1 2 0 5 1\na 1 2 3 5 1\n";
    const Solution solution = solve_min_cost(text, {});
    EXPECT_EQ(solution.value, 4);
    ASSERT_EQ(solution.arcs.size(), 2u);
    EXPECT_GE(solution.arcs[1].flow, 3);
    EXPECT_EQ(solution.arcs[0].flow + solution.arcs[1].flow, 4);
}

TEST(CliMinCost, UnmetSuppliesAreInfeasible)
{
    const std::vector<std::string> texts = {
        "p min 3 1\nn 1 5\nn 3 -5\na 1 3 0 4 1\n",          // not enough capacity
        "p min 4 1\nn 1 2\nn 4 -2\na 1 2 0 4 1\n",          // the demand is on no arc line
        "p min 3 2\nn 1 1\nn 3 -1\na 1 2 0 4 1\na 3 2 0 4 1\n",  // no way from 1 to 3
    };
    for (const auto& text : texts) EXPECT_THROW(solve_min_cost(text, {}), Infeasible) << text;
}

TEST(CliMinCost, WarningsReachTheCallerWithoutLineBreaks)
{
    std::vector<std::string> warnings;
    const auto solution = solve_min_cost("p min 2 2\nn 1 3\nn 2 -3\na 1 2 0 -1 2\na 1 2 0 3 5\n",
                                         [&](std::string_view w) { warnings.emplace_back(w); });
    EXPECT_EQ(solution.value, 6);
    EXPECT_EQ(warnings, (std::vector<std::string>{"warning: infinite capacity replaced by BIGGEST_FLOW"}));
}

TEST(CliOutput, DimacsSolutionLines)
{
    Solution solution{-12, {{1, 2, 3}, {2, 10, 0}}};
    std::string text;
    write_solution(solution, [&](std::string_view piece) { text += piece; });
    EXPECT_EQ(text, "s -12\nf 1 2 3\nf 2 10 0\n");
}

}  // namespace
}  // namespace flowlink::cli
