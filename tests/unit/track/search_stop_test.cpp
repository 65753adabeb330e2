// The path search of one row stops inside the row when its worker is told
// to stop: in a large dense part a single row's search can run far longer
// than the calling thread's polling interval.
#include <gtest/gtest.h>

#include <atomic>

#include "track/cover_solver.hpp"

namespace flowlink::track {
namespace {

// Detection 0 linked to 1 and 2, 1 to 2: one part of three rows.
CandidateLinks three_links()
{
    CandidateLinks links;
    links.begin = {0, 2, 3, 3};
    links.target = {1, 2, 2};
    links.cost = {100, 400, 100};
    links.within_gate = 3;
    return links;
}

CoverCosts plain_costs()
{
    CoverCosts costs;
    costs.end = 1000000;
    return costs;
}

// The path search over that part, by a worker told to stop or not.
struct ThreeRowSearch {
    explicit ThreeRowSearch(bool stopped) : stop(stopped) {}
    const CandidateLinks links = three_links();
    CoverFlow flow{links, 3, plain_costs()};
    std::atomic<bool> stop;
    Ticker ticker{nullptr, &stop};
    PathSearch search{flow, ticker};
};

TEST(PathSearch, AStoppedWorkerLeavesTheRowAtItsFirstStep)
{
    ThreeRowSearch s(true);
    EXPECT_THROW(s.search.enter_row(0), Ticker::Stopped);
    EXPECT_EQ(s.flow.successors(0)[0], CoverFlow::NONE);
}

TEST(PathSearch, RowsEnteredWithoutAStopAreLinked)
{
    ThreeRowSearch s(false);
    for (std::uint32_t row = 0; row < 3; ++row) s.search.enter_row(row);
    EXPECT_EQ(s.flow.successors(0)[0], 1u);
    EXPECT_EQ(s.flow.successors(1)[0], 2u);
    EXPECT_EQ(s.flow.predecessors(2)[0], 1u);
}

}  // namespace
}  // namespace flowlink::track
