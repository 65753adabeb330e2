// Random networks: every solved flow is certified (bounds, conservation, no
// negative residual cycle) and its cost compared with an independent
// network simplex.
#include "mincost/mincost.hpp"

#include "common/errors.hpp"
#include "networks.hpp"

#include <gtest/gtest.h>
#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include <cmath>
#include <optional>

using namespace mincost_test;
using flowlink::mincost::MinCostSolver;
using flowlink::mincost::parse_min_cost;

namespace {

// The arcs' flows of a minimum-cost flow of p with arc line k costing
// costs[k], by LEMON's network simplex; nothing when there is no feasible
// flow. (LEMON's graph records are built from default-constructed structs
// that GCC flags under the sanitizer build.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
std::optional<std::vector<long long>> oracle_flows(const Problem& p, const std::vector<long long>& costs)
{
    using Graph = lemon::SmartDigraph;
    Graph g;
    std::vector<Graph::Node> node;
    for (std::int64_t id = 0; id <= p.nodes; ++id) node.push_back(g.addNode());
    Graph::ArcMap<long long> lower(g), upper(g), cost(g);
    Graph::NodeMap<long long> supply(g, 0);
    std::vector<Graph::Arc> arcs;
    for (std::size_t k = 0; k < p.arcs.size(); ++k) {
        const ArcLine& a = p.arcs[k];
        arcs.push_back(g.addArc(node[a.tail], node[a.head]));
        lower[arcs.back()] = a.low;
        upper[arcs.back()] = a.upper();
        cost[arcs.back()] = costs[k];
    }
    for (std::int64_t id = 0; id <= p.nodes; ++id) supply[node[id]] = p.supply[id];
    lemon::NetworkSimplex<Graph, long long, long long> simplex(g);
    simplex.lowerMap(lower).upperMap(upper).costMap(cost).supplyMap(supply);  // balanced: the default type means equality
    const auto status = simplex.run();
    EXPECT_NE(status, simplex.UNBOUNDED);
    if (status != simplex.OPTIMAL) return std::nullopt;
    std::vector<long long> flows;
    for (const Graph::Arc arc : arcs) flows.push_back(simplex.flow(arc));
    return flows;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

// Total cost of a minimum-cost flow, or nothing when there is no feasible flow.
std::optional<std::int64_t> oracle_cost(const Problem& p)
{
    std::vector<long long> costs;
    for (const ArcLine& a : p.arcs) costs.push_back(a.cost);
    const auto flows = oracle_flows(p, costs);
    if (!flows) return std::nullopt;
    std::int64_t total = 0;
    for (std::size_t k = 0; k < costs.size(); ++k) total += (*flows)[k] * costs[k];
    return total;
}

// Solves p, certifies the flow and compares its cost with the oracle's.
void solve_and_compare(const Problem& p)
{
    const auto expected = oracle_cost(p);
    ASSERT_TRUE(expected.has_value()) << "generator made an infeasible problem";
    auto net = parse_min_cost(to_dimacs(p), quiet());
    MinCostSolver solver(net);
    const double total = solver.solve();
    EXPECT_EQ(check_certificate(p, net, solver, total), *expected);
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
            EXPECT_EQ(check_certificate(p, net, solver, total), *expected);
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

// ---- costs past 2^53 / n

namespace {

using Wide = __int128;

// Gives every arc line of `p` the cost costs[k] (whole doubles, so exact in
// the network's double field) in the network read from it, and max_cost
// from them, as a caller building the arrays itself would.
void set_costs(MinCostNetwork& net, const std::vector<double>& costs)
{
    // The text carries cost k + 1 on line k, so each record finds its line.
    net.max_cost = 0;
    for (std::size_t q = 0; q < net.arcs.size(); ++q) {
        auto& arc = net.arcs[q];
        const auto line = static_cast<std::size_t>(std::abs(arc.cost)) - 1;
        arc.cost = static_cast<std::int64_t>(arc.cost > 0 ? costs[line] : -costs[line]);
        if (net.capacities[q] > 0) net.max_cost = std::max(net.max_cost, std::abs(costs[line]));
    }
}

// The solved flow of net is feasible for p and has no negative residual
// cycle (potentials by Bellman-Ford, in 128 bits); returns its exact cost.
Wide certified_cost(const Problem& p, const MinCostNetwork& net)
{
    const std::int32_t n = net.n;
    std::vector<std::int64_t> balance(static_cast<std::size_t>(n), 0);
    Wide cost = 0;
    struct Edge {
        std::int32_t from, to;
        Wide cost;
    };
    std::vector<Edge> residual;
    for (std::int32_t v = 0; v < n; ++v) {
        for (std::int64_t q = net.first_arc[v]; q < net.first_arc[v + 1]; ++q) {
            const auto& a = net.arcs[q];
            const std::int64_t c = a.cost;
            if (a.residual > 0) residual.push_back({v, a.head, c});
            if (net.capacities[q] > 0) {
                const std::int64_t flow = net.capacities[q] - a.residual;
                EXPECT_GE(a.residual, 0);
                balance[v] -= flow;
                balance[a.head] += flow;
                cost += Wide{flow} * c;
            }
        }
    }
    for (std::int32_t v = 0; v < n; ++v) {
        EXPECT_EQ(p.supply[static_cast<std::size_t>(v + net.min_id)] + balance[v], 0) << "conservation at " << v;
    }
    EXPECT_FALSE(has_negative_residual_cycle(static_cast<std::size_t>(n), residual))
        << "negative-cost cycle in the residual network";
    return cost;
}

// The exact cost of a minimum-cost flow of p with arc line k costing costs[k].
Wide oracle_wide_cost(const Problem& p, const std::vector<double>& costs)
{
    std::vector<long long> whole;
    for (const double c : costs) whole.push_back(static_cast<long long>(c));
    const auto flows = oracle_flows(p, whole);
    EXPECT_TRUE(flows.has_value()) << "no feasible flow";
    Wide total = 0;
    if (flows)
        for (std::size_t k = 0; k < whole.size(); ++k) total += Wide{(*flows)[k]} * whole[k];
    return total;
}

}  // namespace

// n * max_cost between 2^53 and 2^59 on networks of a few nodes: scaled
// costs and prices are past what a double holds exactly, and the solve must
// still be exact. Costs are set in the arrays (a file's are 32-bit).
TEST(MinCostRandom, CostsPastTheDoubleLimit)
{
    std::mt19937_64 rng(53);
    int solved = 0;
    const double spans[] = {std::ldexp(1.0, 51), std::ldexp(1.0, 54), std::ldexp(1.0, 55)};
    for (int round = 0; round < 300; ++round) {
        const int nodes = static_cast<int>(uniform(rng, 4, 12));
        Problem p = random_general(rng, nodes, static_cast<int>(uniform(rng, nodes, 5 * nodes)), 10, false, 5);
        const double span = spans[round % 3];
        std::vector<double> costs;
        for (std::size_t k = 0; k < p.arcs.size(); ++k) {
            p.arcs[k].cost = static_cast<std::int64_t>(k) + 1;
            const double c = std::floor(std::uniform_real_distribution<double>(-span / 3, span)(rng));
            costs.push_back(c);
        }
        SCOPED_TRACE(round);
        auto net = parse_min_cost(to_dimacs(p), quiet());
        set_costs(net, costs);
        if (static_cast<double>(net.n) * net.max_cost < std::ldexp(1.0, 53)) continue;
        ++solved;
        MinCostSolver(net).solve();
        EXPECT_TRUE(certified_cost(p, net) == oracle_wide_cost(p, costs));
        if (HasFatalFailure() || HasNonfatalFailure()) return;
    }
    EXPECT_GT(solved, 150);
}

// A path 1 -> 2 -> ... -> k carrying one unit: prices fall by a scaled
// cost per node along it. With n * max_cost just below 2^61 they would fall
// past -2^62, and the solve stops with a clear error instead of wrapping
// around or looping; with a quarter of the cost per node it is exact.
TEST(MinCostRandom, PricesPastTheirRangeStopTheSolve)
{
    for (const int k : {3, 5, 9, 17}) {
        Problem p;
        p.nodes = k;
        p.supply.assign(static_cast<std::size_t>(k) + 1, 0);
        p.supply[1] = 1;
        p.supply[static_cast<std::size_t>(k)] = -1;
        for (int i = 1; i < k; ++i) p.arcs.push_back({i, i + 1, 0, 1, 1});
        for (const bool fits : {false, true}) {
            SCOPED_TRACE(std::to_string(k) + (fits ? " fits" : " too large"));
            auto net = parse_min_cost(to_dimacs(p), quiet());
            const double top = std::floor(std::ldexp(1.0, fits ? 59 : 61) / (fits ? k * k : k)) - 4096;
            for (auto& arc : net.arcs) arc.cost *= top;
            net.max_cost = top;
            try {
                MinCostSolver(net).solve();
                EXPECT_TRUE(fits) << "solved";
                EXPECT_TRUE(certified_cost(p, net) == Wide{k - 1} * static_cast<std::int64_t>(top));
            } catch (const flowlink::BadInput& e) {
                EXPECT_FALSE(fits) << e.what();
                EXPECT_NE(std::string(e.what()).find("-2^62"), std::string::npos) << e.what();
            }
        }
    }
}
