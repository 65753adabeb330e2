// The path search's work on tie-heavy parts: n coincident detections in
// each of two frames make every link cost the same, and every search meets
// long runs of equal distances. Work is counted, never timed: a search that
// takes all equal-distance copies before the one that ends it scans the
// part's links once per row (n times the links with divisions).
#include <gtest/gtest.h>

#include <atomic>

#include "track/cover_solver.hpp"

namespace flowlink::track {
namespace {

// Rows 0..n-1 (frame 1) each linked at cost 0 to every one of n..2n-1.
CandidateLinks coincident_links(std::uint32_t n)
{
    CandidateLinks links;
    links.begin.assign(2 * std::size_t{n} + 1, std::uint64_t{n} * n);
    for (std::uint32_t i = 0; i < n; ++i) {
        links.begin[i] = std::uint64_t{i} * n;
        for (std::uint32_t j = 0; j < n; ++j) {
            links.target.push_back(n + j);
            links.cost.push_back(0);
        }
    }
    links.within_gate = links.target.size();
    return links;
}

TEST(PathSearchWork, CoincidentDetectionsAreLinkedWithWorkLinearInTheLinks)
{
    struct Case {
        bool divisions;
        bool merges;
    };
    constexpr std::uint32_t n = 300;
    const CandidateLinks links = coincident_links(n);
    const std::uint64_t m = links.target.size();
    for (const Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
        // EndCost 1.5, DivisionCost and MergeCost 0.2 (integer units).
        CoverCosts costs;
        costs.end = 1500000;
        costs.divisions = c.divisions;
        costs.second_out = 200000 + 750000;
        costs.merges = c.merges;
        costs.second_in = 200000 + 750000;
        CoverFlow flow(links, 2 * n, costs);
        std::atomic<bool> stop{false};
        Ticker ticker(nullptr, &stop);
        PathSearch search(flow, ticker);
        for (std::uint32_t row = 0; row < n; ++row) search.enter_row(row);
        // The optimum links every row once: a division or merge only adds
        // its cost, since n links are the most there can be.
        for (std::uint32_t row = 0; row < n; ++row) {
            EXPECT_NE(flow.successors(row)[0], CoverFlow::NONE) << "row " << row;
            EXPECT_EQ(flow.successors(row)[1], CoverFlow::NONE) << "row " << row;
            EXPECT_EQ(flow.predecessors(n + row)[1], CoverFlow::NONE) << "row " << row;
        }
        const auto& work = search.work();
        // Measured: 2m arcs and m/4 nodes with divisions, m arcs and 2n
        // nodes without; a search over every tie scans about n m / 4 arcs.
        EXPECT_LE(work.arcs, 3 * m) << "divisions " << c.divisions << ", merges " << c.merges;
        EXPECT_LE(work.nodes, m / 2) << "divisions " << c.divisions << ", merges " << c.merges;
    }
}

}  // namespace
}  // namespace flowlink::track
