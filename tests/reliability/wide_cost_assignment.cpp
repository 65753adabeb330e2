// Random assignment networks with 31-bit costs: k left nodes with supply 1,
// k right nodes with demand 1, each left node with an arc to its own right
// node and to 7 random ones, capacity 1, costs uniform in 0..2^31 - 1. From
// about 1.1 million nodes up, prices fall past 2^53 below zero; the solve
// must still end, and end with a minimum-cost flow.
//
//   wide_cost_assignment <k> <seed>
//
// The flow is certified: every bound and supply holds, the total is the sum
// of its arcs, and integer potentials exist under which no residual arc has
// a negative reduced cost (found from the solver's prices, rounded, by
// relaxing the arcs that violate them). Exit status 0 when all holds.
#include "common/errors.hpp"
#include "mincost/mincost.hpp"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <exception>
#include <random>
#include <string>
#include <vector>

namespace {

using flowlink::mincost::MinCostNetwork;

std::string assignment_text(std::int64_t k, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::string text = "p min " + std::to_string(2 * k) + " " + std::to_string(8 * k) + "\n";
    for (std::int64_t i = 1; i <= k; ++i) text += "n " + std::to_string(i) + " 1\n";
    for (std::int64_t i = 1; i <= k; ++i) text += "n " + std::to_string(k + i) + " -1\n";
    for (std::int64_t i = 1; i <= k; ++i) {
        for (int e = 0; e < 8; ++e) {
            const std::int64_t head = e == 0 ? k + i : k + 1 + static_cast<std::int64_t>(rng() % static_cast<std::uint64_t>(k));
            const auto cost = static_cast<std::int64_t>(rng() % 2147483648ULL);
            text += "a " + std::to_string(i) + " " + std::to_string(head) + " 0 1 " + std::to_string(cost) + "\n";
        }
    }
    return text;
}

struct Failure {
    std::string what;
};

void require(bool holds, const std::string& what)
{
    if (!holds) throw Failure{what};
}

// Bounds, supplies and the total; returns the exact total cost.
std::int64_t check_flow(const MinCostNetwork& net, std::int64_t k, double total)
{
    const std::int32_t n = net.n;
    require(n == 2 * k && net.min_id == 1, "unexpected node numbering");
    std::vector<std::int64_t> outflow(static_cast<std::size_t>(n), 0);
    std::int64_t cost = 0;
    for (std::int32_t v = 0; v < n; ++v) {
        for (std::int64_t p = net.first_arc[v]; p < net.first_arc[v + 1]; ++p) {
            const auto& arc = net.arcs[static_cast<std::size_t>(p)];
            const std::int32_t cap = net.capacities[static_cast<std::size_t>(p)];
            require(arc.residual >= 0, "negative residual");
            if (cap <= 0) continue;
            const std::int64_t flow = cap - arc.residual;
            require(flow >= 0 && flow <= cap, "flow outside its bounds");
            outflow[static_cast<std::size_t>(v)] += flow;
            outflow[static_cast<std::size_t>(arc.head)] -= flow;
            cost += flow * static_cast<std::int64_t>(arc.cost);
        }
    }
    for (std::int32_t v = 0; v < n; ++v) {
        require(outflow[static_cast<std::size_t>(v)] == (v < k ? 1 : -1), "supply not met at node " + std::to_string(v + 1));
    }
    require(static_cast<double>(cost) == total, "returned total differs from the flow's cost");
    return cost;
}

// Integer potentials under which every residual arc has a reduced cost of
// at least 0: the flow then has no negative residual cycle. Starts from the
// solver's prices, rounded; a node relaxed n times means a negative cycle.
std::int64_t settle_potentials(const MinCostNetwork& net, const flowlink::mincost::MinCostSolver& solver)
{
    const std::int32_t n = net.n;
    std::vector<std::int64_t> potential(static_cast<std::size_t>(n));
    for (std::int32_t v = 0; v < n; ++v) {
        const double price = solver.price(v);
        require(std::isfinite(price) && std::fabs(price) < 1e17, "price out of range at node " + std::to_string(v + 1));
        potential[static_cast<std::size_t>(v)] = std::llround(price);
    }
    std::deque<std::int32_t> queue;
    std::vector<char> queued(static_cast<std::size_t>(n), 1);
    std::vector<std::int32_t> relaxed(static_cast<std::size_t>(n), 0);
    for (std::int32_t v = 0; v < n; ++v) queue.push_back(v);
    std::int64_t relaxations = 0;
    while (!queue.empty()) {
        const std::int32_t u = queue.front();
        queue.pop_front();
        queued[static_cast<std::size_t>(u)] = 0;
        for (std::int64_t p = net.first_arc[u]; p < net.first_arc[u + 1]; ++p) {
            const auto& arc = net.arcs[static_cast<std::size_t>(p)];
            if (arc.residual <= 0) continue;
            const std::int64_t reach = potential[static_cast<std::size_t>(u)] + static_cast<std::int64_t>(arc.cost);
            const auto w = static_cast<std::size_t>(arc.head);
            if (reach >= potential[w]) continue;
            potential[w] = reach;
            ++relaxations;
            require(++relaxed[w] < n, "negative-cost cycle in the residual network");
            if (!queued[w]) {
                queued[w] = 1;
                queue.push_back(arc.head);
            }
        }
    }
    return relaxations;
}

double seconds_since(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: wide_cost_assignment <k> <seed>\n");
        return 2;
    }
    const std::int64_t k = std::stoll(argv[1]);
    const std::uint64_t seed = std::stoull(argv[2]);
    try {
        auto start = std::chrono::steady_clock::now();
        const std::string text = assignment_text(k, seed);
        auto net = flowlink::mincost::parse_min_cost(text, {[](std::string_view) {}, [](std::string_view) {}});
        std::printf("n %d, m %lld, n * max cost %.3g; built and read in %.1f s\n", net.n,
                    static_cast<long long>(net.m), net.n * net.max_cost, seconds_since(start));

        start = std::chrono::steady_clock::now();
        flowlink::mincost::MinCostSolver solver(net, 12);
        const double total = solver.solve();
        std::printf("solved in %.1f s, %zu phases, total cost %.17g\n", seconds_since(start), solver.work().size(),
                    total);

        start = std::chrono::steady_clock::now();
        check_flow(net, k, total);
        const std::int64_t relaxations = settle_potentials(net, solver);
        std::printf("certified in %.1f s (%lld potentials corrected)\n", seconds_since(start),
                    static_cast<long long>(relaxations));
    } catch (const Failure& f) {
        std::printf("FAILED: %s\n", f.what.c_str());
        return 1;
    } catch (const std::exception& e) {
        std::printf("FAILED: %s\n", e.what());
        return 1;
    }
    return 0;
}
