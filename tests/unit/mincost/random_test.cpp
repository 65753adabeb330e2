// Random networks: every solved flow is certified (bounds, conservation, no
// negative residual cycle) and its cost compared with an independent
// network simplex.
#include "mincost/mincost.hpp"

#include "common/errors.hpp"
#include "networks.hpp"

#include <gtest/gtest.h>
#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include <optional>

using namespace mincost_test;
using flowlink::mincost::MinCostSolver;
using flowlink::mincost::parse_min_cost;

namespace {

// Total cost of a minimum-cost flow, or nothing when there is no feasible flow.
// (LEMON's graph records are built from default-constructed structs that
// GCC flags under the sanitizer build.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
std::optional<std::int64_t> oracle_cost(const Problem& p)
{
    using Graph = lemon::SmartDigraph;
    Graph g;
    std::vector<Graph::Node> node;
    for (std::int64_t id = 0; id <= p.nodes; ++id) node.push_back(g.addNode());
    Graph::ArcMap<long long> lower(g), upper(g), cost(g);
    Graph::NodeMap<long long> supply(g, 0);
    for (const ArcLine& a : p.arcs) {
        const Graph::Arc arc = g.addArc(node[a.tail], node[a.head]);
        lower[arc] = a.low;
        upper[arc] = a.upper();
        cost[arc] = a.cost;
    }
    for (std::int64_t id = 0; id <= p.nodes; ++id) supply[node[id]] = p.supply[id];
    lemon::NetworkSimplex<Graph, long long, long long> simplex(g);
    simplex.lowerMap(lower).upperMap(upper).costMap(cost).supplyMap(supply);  // balanced: the default type means equality
    const auto status = simplex.run();
    EXPECT_NE(status, simplex.UNBOUNDED);
    if (status != simplex.OPTIMAL) return std::nullopt;
    return simplex.totalCost<long long>();
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Solves p, certifies the flow and compares its cost with the oracle's.
void solve_and_compare(const Problem& p)
{
    const auto expected = oracle_cost(p);
    ASSERT_TRUE(expected.has_value()) << "generator made an infeasible problem";
    auto net = parse_min_cost(to_dimacs(p), quiet());
    const double total = MinCostSolver(net).solve();
    EXPECT_EQ(check_certificate(p, net, total), *expected);
}

}  // namespace

TEST(MinCostRandom, GeneralNetworks)
{
    std::mt19937_64 rng(20240601);
    const std::int64_t costs[] = {10, 1000, 30000};
    for (int round = 0; round < 150; ++round) {
        const int nodes = static_cast<int>(uniform(rng, 100, 400));
        const int arcs = static_cast<int>(std::min<std::int64_t>(4000, uniform(rng, 2, 10) * nodes));
        const Problem p = random_general(rng, nodes, arcs, costs[round % 3]);
        SCOPED_TRACE(round);
        solve_and_compare(p);
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
}

// Small networks meet the rare paths (self-loops, parallel arcs, every
// arc suspended) far more often.
TEST(MinCostRandom, SmallGeneralNetworks)
{
    std::mt19937_64 rng(3);
    const std::int64_t costs[] = {3, 10, 1000, 2147483647};
    for (int round = 0; round < 1500; ++round) {
        const int nodes = static_cast<int>(uniform(rng, 2, 30));
        const Problem p = random_general(rng, nodes, static_cast<int>(uniform(rng, 1, 6 * nodes)), costs[round % 4],
                                         round % 4 != 3, 5);
        SCOPED_TRACE(round);
        solve_and_compare(p);
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
}

TEST(MinCostRandom, LargeCostsFiniteCapacities)
{
    std::mt19937_64 rng(77);
    for (int round = 0; round < 30; ++round) {
        const int nodes = static_cast<int>(uniform(rng, 100, 300));
        const Problem p = random_general(rng, nodes, 6 * nodes, 2147483647, false);
        SCOPED_TRACE(round);
        solve_and_compare(p);
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
}

TEST(MinCostRandom, TrackingLikeNetworks)
{
    std::mt19937_64 rng(5);
    for (int round = 0; round < 60; ++round) {
        const Problem p = random_tracking(rng, static_cast<int>(uniform(rng, 3, 8)), static_cast<int>(uniform(rng, 10, 40)));
        SCOPED_TRACE(round);
        solve_and_compare(p);
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
}

TEST(MinCostRandom, AssignmentLikeNetworks)
{
    std::mt19937_64 rng(9);
    for (int round = 0; round < 60; ++round) {
        const Problem p = random_assignment(rng, static_cast<int>(uniform(rng, 20, 150)));
        SCOPED_TRACE(round);
        solve_and_compare(p);
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
}

// Balanced supplies drawn at random: feasible exactly when the oracle finds
// a flow; otherwise the first pass stops with error 2.
TEST(MinCostRandom, RandomSuppliesFeasibleOrNot)
{
    std::mt19937_64 rng(31);
    int infeasible = 0;
    for (int round = 0; round < 60; ++round) {
        const int nodes = static_cast<int>(uniform(rng, 30, 150));
        Problem p = random_general(rng, nodes, 3 * nodes, 100);
        std::vector<std::int64_t> used;
        for (const ArcLine& a : p.arcs) {
            used.push_back(a.tail);
            used.push_back(a.head);
        }
        for (int k = 0; k < 10; ++k) {
            const std::int64_t amount = uniform(rng, 1, 15);
            p.supply[used[uniform(rng, 0, used.size() - 1)]] += amount;
            p.supply[used[uniform(rng, 0, used.size() - 1)]] -= amount;
        }
        SCOPED_TRACE(round);
        const auto expected = oracle_cost(p);
        auto net = parse_min_cost(to_dimacs(p), quiet());
        MinCostSolver solver(net);
        if (expected) {
            const double total = solver.solve();
            EXPECT_EQ(check_certificate(p, net, total), *expected);
        } else {
            ++infeasible;
            try {
                solver.solve();
                ADD_FAILURE() << "solved an infeasible network";
            } catch (const flowlink::Infeasible& e) {
                EXPECT_EQ(e.code(), 2);
            }
        }
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
    EXPECT_GT(infeasible, 5);
    EXPECT_LT(infeasible, 55);
}
