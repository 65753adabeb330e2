// The user's interrupt: every long stage of a linking call (building,
// writing, reading, solving) polls the InterruptPoll it is given, and a call
// interrupted at any of its polls ends in Interrupted with no temporary file
// left; the same call run again gives the uninterrupted result.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "common/interrupt.hpp"
#include "linknet/builder.hpp"
#include "linknet/network_file.hpp"
#include "linknet/writers.hpp"
#include "maxflow/maxflow.hpp"
#include "mincost/mincost.hpp"
#include "tools/costlink/costlink.hpp"
#include "tools/costlinkb/costlinkb.hpp"
#include "tools/maxlink/maxlink.hpp"
#include "tools/maxlinkb/maxlinkb.hpp"
#include "tests/unit/tools/tool_call.hpp"

namespace fs = std::filesystem;
using namespace flowlink;
using namespace tools_test;

namespace {

// Counts the polls; fires at the fire_at-th one (and after it), never when
// fire_at is 0.
struct CountingPoll {
    std::int64_t polls = 0;
    std::int64_t fire_at = 0;

    static bool pending(void* self)
    {
        auto& p = *static_cast<CountingPoll*>(self);
        ++p.polls;
        return p.fire_at != 0 && p.polls >= p.fire_at;
    }
    InterruptPoll poll() { return InterruptPoll(&pending, this); }
};

// Three frames of a grid of points drifting right; every point links to
// itself and its two row neighbours in the next frame, so every middle
// point joins nine chains. Large enough for every stage to poll.
struct Scene {
    Table first, second, moves;
};

Scene grid_scene(int side)
{
    const auto x = [&](int k, int frame) { return 10.0 * (k % side) + 3.0 * frame; };
    const auto y = [&](int k) { return 10.0 * (k / side); };
    const auto w = [](int k) { return 100.0 + k % 37; };
    std::vector<std::vector<double>> first, second, moves;
    const int n = side * side;
    for (int k = 0; k < n; ++k) {
        for (int d = -1; d <= 1; ++d) {
            const int j = k + d;
            if (j < 0 || j >= n) continue;
            first.push_back({x(k, 0), y(k), x(j, 1), y(j), w(k), w(j)});
            second.push_back({x(k, 1), y(k), x(j, 2), y(j), w(k), w(j)});
            moves.push_back({0, 0, 15, 0, 0, 0});
        }
    }
    return {Table(first), Table(second), Table(moves)};
}

class Interrupt : public ToolCall {
protected:
    const Scene scene_ = grid_scene(40);
};

const auto quiet = [](std::string_view) {};

mincost::ReaderOutput quiet_output() { return {quiet, quiet}; }

}  // namespace

// Each stage, handed a poll that always fires, stops with Interrupted.
TEST_F(Interrupt, EveryStagePolls)
{
    const auto first = scene_.first.links(), second = scene_.second.links(), moves = scene_.moves.links();
    const tools::DisplacementTable displacements{moves.data, moves.rows};
    const auto chains = linknet::build_link_network(first, second);
    const auto costed = linknet::build_cost_link_network(first, second, linknet::ChainCost::standard);
    {
        linknet::NetworkFile file("maxflow.txt");
        linknet::write_max_flow(file, chains.table, linknet::problem_node_count(chains.registry),
                                chains.source_number, chains.sink_number, linknet::MAXLINK_COMMENTS);
        file.commit();
        linknet::NetworkFile cost_file("mincost.txt");
        linknet::write_min_cost(cost_file, costed.table, linknet::problem_node_count(costed.registry),
                                costed.source_number, costed.sink_number, 300, linknet::COSTLINK_COMMENTS);
        cost_file.commit();
    }

    struct Stage {
        const char* name;
        std::function<void(const InterruptPoll&)> run;
    };
    const std::vector<Stage> stages = {
        {"chain builder", [&](const InterruptPoll& p) { linknet::build_link_network(first, second, p); }},
        {"cost chain builder",
         [&](const InterruptPoll& p) { linknet::build_cost_link_network(first, second, linknet::ChainCost::plain, p); }},
        {"matching builder", [&](const InterruptPoll& p) { linknet::build_matching_network(first, p); }},
        {"assignment builder",
         [&](const InterruptPoll& p) { linknet::build_assignment_network(first, displacements, 1.0, p); }},
        {"max-flow writer",
         [&](const InterruptPoll& p) {
             linknet::NetworkFile file("written.txt", p);
             linknet::write_max_flow(file, chains.table, linknet::problem_node_count(chains.registry),
                                     chains.source_number, chains.sink_number, linknet::MAXLINK_COMMENTS);
             file.close();
         }},
        {"min-cost writer",
         [&](const InterruptPoll& p) {
             linknet::NetworkFile file("written.txt", p);
             linknet::write_min_cost(file, costed.table, linknet::problem_node_count(costed.registry),
                                     costed.source_number, costed.sink_number, 300, linknet::COSTLINK_COMMENTS);
             file.close();
         }},
        {"max-flow reader", [&](const InterruptPoll& p) { maxflow::read_max_flow_file("maxflow.txt", quiet, p); }},
        {"min-cost reader",
         [&](const InterruptPoll& p) { mincost::read_min_cost_file("mincost.txt", quiet_output(), p); }},
        {"max-flow solver",
         [&](const InterruptPoll& p) {
             auto network = maxflow::read_max_flow_file("maxflow.txt", quiet);
             maxflow::MaxFlowSolver solver(network);
             solver.set_interrupt(p);
             ASSERT_TRUE(solver.prepare());
             solver.solve();
         }},
        {"min-cost solver",
         [&](const InterruptPoll& p) {
             auto network = mincost::read_min_cost_file("mincost.txt", quiet_output());
             mincost::MinCostSolver solver(network);
             solver.set_interrupt(p);
             solver.solve();
         }},
    };
    for (const auto& stage : stages) {
        SCOPED_TRACE(stage.name);
        CountingPoll never;
        stage.run(never.poll());
        EXPECT_GT(never.polls, 0) << "the stage never polls";
        CountingPoll always{0, 1};
        try {
            stage.run(always.poll());
            ADD_FAILURE() << "not interrupted";
        } catch (const Interrupted& e) {
            EXPECT_STREQ(e.id(), "flowlink:interrupted");
        }
        EXPECT_EQ(always.polls, 1) << "polled on after the interrupt";
        EXPECT_FALSE(fs::exists("written.txt"));
        EXPECT_EQ(temporaries_left(), 0);
    }
}

// A whole call interrupted at its k-th poll, for polls spread over all of
// its stages: Interrupted, no temporary file, and the next call's result is
// the uninterrupted one.
TEST_F(Interrupt, WholeCallsStopAtAnyPollAndLeaveNothing)
{
    const auto first = scene_.first.links(), second = scene_.second.links(), moves = scene_.moves.links();
    const tools::DisplacementTable displacements{moves.data, moves.rows};
    std::vector<double> out(8 * first.rows);
    struct Tool {
        const char* name;
        std::function<double(const InterruptPoll&)> call;  // a number that sums up the result
    };
    const auto sum_out = [&] {
        double s = 0;
        for (std::size_t i = 0; i < out.size(); ++i) s += out[i] * static_cast<double>(i % 7 + 1);
        return s;
    };
    const std::vector<Tool> tools_ = {
        {"maxlink", [&](const InterruptPoll& p) { return tools::maxlink(first, second, quiet, p); }},
        {"maxlinkb", [&](const InterruptPoll& p) { return tools::maxlinkb(first, quiet, p); }},
        {"costlink",
         [&](const InterruptPoll& p) {
             std::fill(out.begin(), out.end(), 0.0);
             tools::costlink(first, second, 300, linknet::ChainCost::standard, out.data(), out.size(), p);
             return sum_out();
         }},
        {"costlinkb",
         [&](const InterruptPoll& p) {
             std::fill(out.begin(), out.end(), 0.0);
             tools::costlinkb(first, displacements, 1000, 1.0, out.data(), out.size() / 2, p);
             return sum_out();
         }},
    };
    for (const auto& tool : tools_) {
        SCOPED_TRACE(tool.name);
        CountingPoll count;
        const double expected = tool.call(count.poll());
        ASSERT_GT(count.polls, 8);
        for (const std::int64_t k : {std::int64_t{1}, std::int64_t{2}, count.polls / 4, count.polls / 2,
                                     3 * count.polls / 4, count.polls - 1, count.polls}) {
            SCOPED_TRACE("interrupted at poll " + std::to_string(k) + " of " + std::to_string(count.polls));
            CountingPoll at{0, k};
            EXPECT_THROW(tool.call(at.poll()), Interrupted);
            EXPECT_EQ(temporaries_left(), 0);
        }
        CountingPoll again;
        EXPECT_EQ(tool.call(again.poll()), expected);
    }
}
