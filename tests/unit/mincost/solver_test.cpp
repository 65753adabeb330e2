#include "mincost/mincost.hpp"

#include "common/errors.hpp"
#include "networks.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <stdexcept>
#include <vector>
#include <string>
#include <tuple>
#include <utility>

using namespace flowlink::mincost;
using mincost_test::quiet;

namespace {

struct Solved {
    MinCostNetwork net;
    double total = 0;
    std::int32_t bucket_count = 0;
    std::vector<double> prices;  // by node
    std::vector<std::int64_t> line_flows;  // by arc line
};

Solved solve_text(const std::string& text)
{
    Solved s;
    s.net = parse_min_cost(text, quiet());
    MinCostSolver solver(s.net);
    s.total = solver.solve();
    s.bucket_count = solver.bucket_count();
    for (std::int32_t v = 0; v < s.net.n; ++v) s.prices.push_back(solver.price(v));
    for (std::int64_t k = 0; k < s.net.m; ++k) s.line_flows.push_back(solver.flow(k));
    return s;
}

// Flow on each forward arc, keyed by (tail id, head id, cost).
std::map<std::tuple<int, int, std::int64_t>, std::int64_t> flows(const MinCostNetwork& net)
{
    std::map<std::tuple<int, int, std::int64_t>, std::int64_t> out;
    for (std::int32_t v = 0; v < net.n; ++v) {
        for (std::int64_t p = net.first_arc[v]; p < net.first_arc[v + 1]; ++p) {
            if (net.capacities[p] > 0) {
                out[{v + net.min_id, net.arcs[p].head + net.min_id, net.arcs[p].cost}] +=
                    net.capacities[p] - net.arcs[p].residual;
            }
        }
    }
    return out;
}

}  // namespace

TEST(MinCostSolver, RoutesTheSmallExamples)
{
    const std::string head = "p min 3 3\nn 1 2\nn 3 -2\n";
    {
        const Solved s = solve_text(head + "a 1 3 0 2 5\na 1 2 0 2 1\na 2 3 0 1 1\n");
        EXPECT_EQ(s.total, 7);
        const auto f = flows(s.net);
        EXPECT_EQ(f.at({1, 3, 5}), 1);
        EXPECT_EQ(f.at({1, 2, 1}), 1);
        EXPECT_EQ(f.at({2, 3, 1}), 1);
        EXPECT_EQ(s.line_flows, (std::vector<std::int64_t>{1, 1, 1}));
        EXPECT_EQ(s.bucket_count, 38);
    }
    {
        // The lower bound's flow and cost are part of the result.
        const Solved s = solve_text(head + "a 1 3 2 2 5\na 1 2 0 2 1\na 2 3 0 1 1\n");
        EXPECT_EQ(s.total, 10);
        const auto f = flows(s.net);
        EXPECT_EQ(f.at({1, 3, 5}), 2);
        EXPECT_EQ(f.at({1, 2, 1}), 0);
        EXPECT_EQ(f.at({2, 3, 1}), 0);
        EXPECT_EQ(s.line_flows, (std::vector<std::int64_t>{2, 0, 0}));
        for (std::int64_t p = 0; p < 6; ++p) {
            if (s.net.capacities[p] == 2 && s.net.arcs[p].cost == 5) {
                EXPECT_EQ(s.net.arcs[p].residual, 0);
            }
        }
    }
    {
        // Two negative arcs: saturated by the preparation, nothing else moves.
        const Solved s = solve_text("p min 2 2\na 1 2 0 3 -1\na 2 1 0 3 -1\n");
        EXPECT_EQ(s.total, -6);
        const auto f = flows(s.net);
        EXPECT_EQ(f.at({1, 2, -1}), 3);
        EXPECT_EQ(f.at({2, 1, -1}), 3);
    }
    {
        // All costs 0: epsilon starts at 1, one refine.
        const Solved s = solve_text("p min 4 4\nn 1 3\nn 4 -3\na 1 2 0 2 0\na 1 3 0 2 0\na 2 4 0 2 0\na 3 4 0 2 0\n");
        EXPECT_EQ(s.total, 0);
        const auto f = flows(s.net);
        EXPECT_EQ(f.at({1, 2, 0}) + f.at({1, 3, 0}), 3);
    }
}

TEST(MinCostSolver, LeavesCostsAndPricesUnscaled)
{
    const Solved s = solve_text("p min 3 3\nn 1 2\nn 3 -2\na 1 3 0 2 5\na 1 2 0 2 1\na 2 3 0 1 1\n");
    std::int64_t sum = 0;
    for (const CostArc& a : s.net.arcs) sum += a.cost < 0 ? -a.cost : a.cost;
    EXPECT_EQ(sum, 2 * (5 + 1 + 1));
    ASSERT_EQ(s.prices.size(), 3u);
    // Epsilon-optimal prices of the input costs: every residual arc has a
    // reduced cost of at least -1/n.
    for (std::int32_t v = 0; v < s.net.n; ++v) {
        for (std::int64_t p = s.net.first_arc[v]; p < s.net.first_arc[v + 1]; ++p) {
            const CostArc& a = s.net.arcs[p];
            if (a.residual > 0) {
                EXPECT_GE(static_cast<double>(a.cost) + s.prices[v] - s.prices[a.head], -1.0 / 3 - 1e-9);
            }
        }
    }
}

TEST(MinCostSolver, KeepsNegativeSelfLoopsSaturated)
{
    // Relabelling must not pick a self-loop: pushing along the reverse of
    // the saturated loop 1 -> 1 (cost -1) would leave a negative cycle.
    mincost_test::Problem p;
    p.nodes = 2;
    p.supply = {-2, -1, 3};
    p.arcs = {{0, 1, 0, -1, -1}, {2, 0, 0, -1, 3}, {1, 1, 0, 5, -1}, {0, 1, 0, 14, 0},
              {1, 1, 0, 19, 2},  {1, 2, 0, 17, -1}, {2, 2, 2, 5, 1}, {0, 0, 0, 12, 1},
              {1, 0, 0, 18, 1},  {2, 1, 0, 17, 1},  {2, 0, 0, 7, 0},  {0, 2, 0, 10, 2}};
    MinCostNetwork net = parse_min_cost(mincost_test::to_dimacs(p), quiet());
    MinCostSolver solver(net);
    const double total = solver.solve();
    EXPECT_EQ(total, -12);
    mincost_test::check_certificate(p, net, solver, total);
}

TEST(MinCostSolver, ReportsNetworksWithoutFeasibleFlow)
{
    const char* cases[] = {
        // Node 1 needs a unit but no arc enters it.
        "p min 2 1\nn 1 1\nn 2 -1\na 2 1 0 1 1\n",
        // More supply than demand.
        "p min 2 1\nn 1 2\nn 2 -1\na 1 2 0 5 1\n",
        // Balanced, but the middle arc carries 1 of 3.
        "p min 4 3\nn 1 3\nn 4 -3\na 1 2 0 9 1\na 2 3 0 1 1\na 3 4 0 9 1\n",
        // A lower bound nobody can take.
        "p min 3 2\na 1 2 0 1 1\na 2 3 2 4 1\n",
    };
    for (const char* text : cases) {
        SCOPED_TRACE(text);
        MinCostNetwork net = parse_min_cost(text, quiet());
        MinCostSolver solver(net);
        try {
            solver.solve();
            ADD_FAILURE() << "solved";
        } catch (const flowlink::Infeasible& e) {
            EXPECT_EQ(e.code(), 2);
            EXPECT_STREQ(e.what(), "the flow amount cannot be routed through the network.");
        }
    }
}

TEST(MinCostSolver, RefusesNetworksItCannotSolveExactly)
{
    // n times the largest cost reaches 2^61: epsilon, scaled costs and
    // prices would leave 64 bits. Checked before anything else is touched.
    MinCostNetwork huge;
    huge.n = (1 << 30) + 1;
    huge.m = 1;
    huge.max_cost = 2147483647;
    try {
        MinCostSolver(huge).solve();
        ADD_FAILURE() << "solved";
    } catch (const flowlink::BadInput& e) {
        EXPECT_NE(std::string(e.what()).find("2^61"), std::string::npos) << e.what();
    }
    huge.max_cost = 1073741823;  // now below: the arrays are checked next
    EXPECT_THROW(MinCostSolver(huge).solve(), flowlink::BadInput);
    huge.max_cost = 0.5;  // epsilon would not be whole
    EXPECT_THROW(MinCostSolver(huge).solve(), flowlink::BadInput);

    MinCostNetwork net = parse_min_cost("p min 2 1\nn 1 1\nn 2 -1\na 1 2 0 1 1\n", quiet());
    EXPECT_THROW(MinCostSolver(net, 1.5).solve(), flowlink::BadInput);
    MinCostNetwork broken = net;
    broken.arcs[0].head = 7;
    EXPECT_THROW(MinCostSolver(broken).solve(), flowlink::BadInput);
    MinCostNetwork short_arrays = net;
    short_arrays.capacities.pop_back();
    EXPECT_THROW(MinCostSolver(short_arrays).solve(), flowlink::BadInput);
    // A reverse record must carry the opposite cost: the solver reads it
    // from its mate.
    // An arc that can carry flow costs at most max_cost (epsilon starts
    // from it).
    MinCostNetwork understated = net;
    understated.max_cost = 0;
    EXPECT_THROW(MinCostSolver(understated).solve(), flowlink::BadInput);
    MinCostNetwork lopsided = net;
    lopsided.arcs[static_cast<std::size_t>(lopsided.reverses[0])].cost = 5;
    EXPECT_THROW(MinCostSolver(lopsided).solve(), flowlink::BadInput);
}

// Parallel arcs that agree in everything get their flows line by line:
// the flow of each line is its own record's, wherever the solve moved it.
TEST(MinCostSolver, AnswersTheFlowOfEachLine)
{
    const Solved s = solve_text("p min 3 5\nn 1 4\nn 3 -4\na 1 2 0 3 1\na 1 2 0 3 1\na 2 3 0 9 1\n"
                                "a 1 3 0 1 5\na 1 3 1 1 9\n");
    EXPECT_EQ(s.total, 1 * 2 + 1 * 2 + 1 * 2 + 9);
    ASSERT_EQ(s.line_flows.size(), 5u);
    EXPECT_EQ(s.line_flows[0] + s.line_flows[1], 3);
    EXPECT_EQ(s.line_flows[2], 3);
    EXPECT_EQ(s.line_flows[3], 0);
    EXPECT_EQ(s.line_flows[4], 1);  // its lower bound
    MinCostNetwork net = parse_min_cost("p min 2 1\nn 1 1\nn 2 -1\na 1 2 0 1 1\n", quiet());
    MinCostSolver solver(net);
    solver.solve();
    EXPECT_THROW(solver.flow(1), std::out_of_range);
    EXPECT_THROW(solver.price(2), std::out_of_range);
}

// A solve that ends early leaves the costs as they came.
TEST(MinCostSolver, AFailedSolveKeepsTheCosts)
{
    MinCostNetwork net = parse_min_cost("p min 3 2\nn 1 5\nn 3 -5\na 1 2 0 9 3\na 2 3 0 2 -4\n", quiet());
    const MinCostNetwork read = net;
    EXPECT_THROW(MinCostSolver(net).solve(), flowlink::Infeasible);
    ASSERT_EQ(net.arcs.size(), read.arcs.size());
    for (std::size_t p = 0; p < net.arcs.size(); ++p) {
        const auto q = static_cast<std::size_t>(std::find(read.line_of_arc.begin(), read.line_of_arc.end(), net.line_of_arc[p]) -
                                                read.line_of_arc.begin());
        EXPECT_EQ(net.arcs[p].cost, read.arcs[q].cost) << p;
    }
}

TEST(MinCostSolver, SameInputSameArcArrays)
{
    std::mt19937_64 rng(11);
    const std::string text = mincost_test::to_dimacs(mincost_test::random_tracking(rng, 6, 25));
    const Solved a = solve_text(text);
    const Solved b = solve_text(text);
    ASSERT_EQ(a.net.arcs.size(), b.net.arcs.size());
    for (std::size_t p = 0; p < a.net.arcs.size(); ++p) {
        EXPECT_EQ(a.net.arcs[p].residual, b.net.arcs[p].residual);
        EXPECT_EQ(a.net.arcs[p].head, b.net.arcs[p].head);
        EXPECT_EQ(a.net.capacities[p], b.net.capacities[p]);
    }
    EXPECT_EQ(a.total, b.total);
}
