// Rows entered by the plan's phases, the batches of a phase on several
// threads, give the optimum: the circulation costs what LEMON's network
// simplex finds, the same flow as every other thread count, and the same
// cost as entering the rows one by one in order. The parts are single
// dense frame graphs (every row of a frame linked to rows up to G + 1
// frames on), cut with small limits so that every movie is cut many times.
#include <gtest/gtest.h>

#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <vector>

#include "track/cover_solver.hpp"
#include "track/entry_plan.hpp"
#include "track/parallel.hpp"
#include "track/parts.hpp"

namespace flowlink::track {
namespace {

struct FrameGraph {
    std::vector<std::int64_t> frame;  // by row
    CandidateLinks links;
};

// `frames` frames of `per_frame` rows on a line; row k links to the rows of
// the next gap + 1 frames within `reach` of it, at integer costs below
// `end` that grow with the distance and the frames skipped.
FrameGraph frame_graph(std::mt19937_64& rng, int frames, int per_frame, int gap, double reach, std::int64_t end)
{
    FrameGraph g;
    std::uniform_real_distribution<double> place(0, per_frame);
    std::vector<double> x;
    for (int f = 0; f < frames; ++f)
        for (int k = 0; k < per_frame; ++k) {
            g.frame.push_back(f);
            x.push_back(place(rng));
        }
    const std::size_t n = x.size();
    g.links.begin.push_back(0);
    for (std::size_t k = 0; k < n; ++k) {
        for (std::size_t j = k + 1; j < n; ++j) {
            const std::int64_t skip = g.frame[j] - g.frame[k];
            if (skip == 0) continue;
            if (skip > gap + 1) break;
            const double d = std::abs(x[j] - x[k]);
            if (d > reach * static_cast<double>(skip)) continue;
            // Coarse costs: ties are common.
            const auto cost = static_cast<std::int64_t>(d / reach * 4) * end / 8 + (skip - 1) * end / 8;
            if (cost >= end) continue;
            g.links.target.push_back(static_cast<std::uint32_t>(j));
            g.links.cost.push_back(cost);
        }
        g.links.begin.push_back(g.links.target.size());
    }
    g.links.within_gate = g.links.target.size();
    return g;
}

// The cost of the circulation the flow holds.
std::int64_t flow_cost(const CoverFlow& flow, std::size_t n, const CoverCosts& costs)
{
    std::int64_t total = 0;
    for (std::size_t k = 0; k < n; ++k) {
        int outs = 0;
        for (const std::uint32_t j : flow.successors(k))
            if (j != CoverFlow::NONE) {
                total += flow.link_cost(static_cast<std::uint32_t>(k), j) - costs.end;
                ++outs;
            }
        if (outs == 2) total += costs.second_out;
        if (flow.predecessors(k)[1] != CoverFlow::NONE) total += costs.second_in;
    }
    return total;
}

std::int64_t lemon_cost(const CandidateLinks& links, std::size_t n, const CoverCosts& costs)
{
    using Graph = lemon::SmartDigraph;
    Graph g;
    Graph::ArcMap<long long> capacity(g);
    Graph::ArcMap<long long> cost(g);
    const Graph::Node s = g.addNode();
    const auto arc = [&](Graph::Node a, Graph::Node b, long long price) {
        const Graph::Arc e = g.addArc(a, b);
        capacity[e] = 1;
        cost[e] = price;
    };
    std::vector<Graph::Node> out;
    std::vector<Graph::Node> in;
    for (std::size_t k = 0; k < n; ++k) {
        out.push_back(g.addNode());
        in.push_back(g.addNode());
        arc(s, out[k], 0);
        if (costs.divisions) arc(s, out[k], costs.second_out);
        arc(in[k], s, 0);
        if (costs.merges) arc(in[k], s, costs.second_in);
    }
    for (std::size_t k = 0; k < n; ++k)
        for (std::uint64_t a = links.begin[k]; a < links.begin[k + 1]; ++a)
            arc(out[k], in[links.target[a]], links.cost[a] - costs.end);
    lemon::NetworkSimplex<Graph, long long, long long> simplex(g);
    simplex.upperMap(capacity).costMap(cost);
    EXPECT_EQ(simplex.run(), simplex.OPTIMAL);
    return simplex.totalCost<long long>();
}

// Whether the batches of every phase lie in different components of the
// graph of links out of the rows entered by then: a search moves only
// along those links (forward) and their flow (back), so then no two
// concurrent searches can meet.
bool phases_apart(const EntryPlan& plan, const CandidateLinks& links, std::size_t n)
{
    std::vector<std::size_t> parent(2 * n);  // out copy k: k, in copy j: n + j
    for (std::size_t v = 0; v < parent.size(); ++v) parent[v] = v;
    const auto root = [&](std::size_t v) {
        while (parent[v] != v) v = parent[v] = parent[parent[v]];
        return v;
    };
    for (const auto& phase : plan.phases) {
        for (const auto& b : phase)
            for (std::size_t r = b.first; r < b.first + b.count; ++r) {
                const std::uint32_t k = plan.rows[r];
                for (std::uint64_t a = links.begin[k]; a < links.begin[k + 1]; ++a)
                    parent[root(k)] = root(n + links.target[a]);
            }
        std::vector<std::size_t> owner(2 * n, phase.size());
        for (std::size_t i = 0; i < phase.size(); ++i)
            for (std::size_t r = phase[i].first; r < phase[i].first + phase[i].count; ++r) {
                std::size_t& o = owner[root(plan.rows[r])];
                if (o != phase.size() && o != i) return false;
                o = i;
            }
    }
    return true;
}

// Enters the plan's rows on `threads` threads; returns every row's successors.
std::vector<std::array<std::uint32_t, 2>> enter_planned(CoverFlow& flow, const EntryPlan& plan, std::size_t n,
                                                       unsigned threads)
{
    ParallelRun run;
    run.threads = threads;
    for (const auto& phase : plan.phases) {
        const auto tasks = share_batches(phase, threads);
        run_tasks(run, tasks.size(), [&](std::size_t t, Ticker& ticker) {
            PathSearch search(flow, ticker);
            for (const EntryPlan::Batch& b : tasks[t])
                for (std::size_t r = b.first; r < b.first + b.count; ++r) search.enter_row(plan.rows[r]);
        });
    }
    std::vector<std::array<std::uint32_t, 2>> succ;
    for (std::size_t k = 0; k < n; ++k) succ.push_back(flow.successors(k));
    return succ;
}

TEST(EntryPlan, CutPartsEnteredOnManyThreadsGiveTheOptimumAndOneFlow)
{
    struct Case {
        int gap;
        bool divisions;
        bool merges;
    };
    std::mt19937_64 rng(5);
    const CutRule rule{64, 2};
    for (const Case c : {Case{0, false, false}, Case{1, false, false}, Case{3, false, false}, Case{2, true, false},
                         Case{2, false, true}, Case{1, true, true}}) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("gap " + std::to_string(c.gap) + " divisions " + std::to_string(c.divisions) + " merges " +
                         std::to_string(c.merges) + " round " + std::to_string(round));
            CoverCosts costs;
            costs.end = 800;
            costs.divisions = c.divisions;
            costs.second_out = 150 + costs.end / 2;
            costs.merges = c.merges;
            costs.second_in = 250 + costs.end / 2;
            const FrameGraph g = frame_graph(rng, 60, 12, c.gap, 1.5, costs.end);
            const std::size_t n = g.frame.size();
            ParallelRun one;
            const Parts parts = find_parts(g.links, n, one);
            const EntryPlan plan = plan_entries(parts, g.frame, c.gap, rule);
            // Without gaps the parts are already pairs of frames, none cut.
            if (c.gap > 0) {
                ASSERT_GE(plan.phases.size(), 3u) << "the movie should be cut at least twice over";
            }
            EXPECT_TRUE(phases_apart(plan, g.links, n));
            std::size_t planned = 0;
            for (const auto& phase : plan.phases)
                for (const auto& b : phase) planned += b.count;
            EXPECT_EQ(planned, parts.sources.size());

            const std::int64_t optimum = lemon_cost(g.links, n, costs);
            std::vector<std::array<std::uint32_t, 2>> first;
            for (const unsigned threads : {1u, 3u, 8u}) {
                CoverFlow flow(g.links, n, costs);
                const auto succ = enter_planned(flow, plan, n, threads);
                EXPECT_EQ(flow_cost(flow, n, costs), optimum) << threads << " threads";
                if (first.empty()) first = succ;
                EXPECT_EQ(succ, first) << threads << " threads";
            }
            CoverFlow in_order(g.links, n, costs);
            std::atomic<bool> stop{false};
            Ticker ticker(nullptr, &stop);
            PathSearch search(in_order, ticker);
            for (const std::uint32_t row : parts.sources) search.enter_row(row);
            EXPECT_EQ(flow_cost(in_order, n, costs), optimum);
        }
    }
}

}  // namespace
}  // namespace flowlink::track
