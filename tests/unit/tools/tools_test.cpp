// The linking tools' pipelines, called as the MEX files call them, in the
// test's scratch folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "tools/costlink/costlink.hpp"
#include "tools/costlinkb/costlinkb.hpp"
#include "tools/maxlink/maxlink.hpp"
#include "tools/maxlinkb/maxlinkb.hpp"
#include "tests/unit/tools/tool_call.hpp"

namespace fs = std::filesystem;
using namespace flowlink;
using namespace tools_test;

namespace {

struct Printed {
    std::string text;
    maxflow::ReportSink sink()
    {
        return [this](std::string_view t) { text.append(t); };
    }
};

class MaxLink : public ToolCall {};
class MaxLinkB : public ToolCall {};
class CostLink : public ToolCall {};
class CostLinkB : public ToolCall {};

}  // namespace

TEST_F(MaxLink, WorkedChainThroughTheWholePipeline)
{
    const Table first{{1, 2, 4, 6, 100, 110}};
    const Table second{{4, 6, 7, 10, 110, 120}};
    Printed printed;
    EXPECT_EQ(tools::maxlink(first.links(), second.links(), printed.sink()), 3.0);
    EXPECT_TRUE(printed.text.empty());
    EXPECT_NE(file_bytes("myasiout13.txt").find("p max 9 10\n"), std::string::npos);
    EXPECT_TRUE(fs::exists("myasiout.txt"));
    EXPECT_EQ(fs::file_size("myasiout.txt"), 0u);
    EXPECT_EQ(temporaries_left(), 0);
}

TEST_F(MaxLink, NoChainWritesTheEmptyNetworkAndGivesZero)
{
    const Table first{{1, 2, 4, 6, 1, 1}};
    const Table none(std::vector<std::vector<double>>{});
    Printed printed;
    EXPECT_EQ(tools::maxlink(first.links(), none.links(), printed.sink()), 0.0);
    EXPECT_TRUE(printed.text.empty());
    EXPECT_NE(file_bytes("myasiout13.txt").find("p max 2 0\n"), std::string::npos);
    EXPECT_EQ(temporaries_left(), 0);
}

TEST_F(MaxLinkB, WorkedMatching)
{
    const Table links{{1, 2, 4, 6, 0, 0}, {1, 2, 7, 10, 0, 0}, {3, 3, 4, 6, 0, 0}};
    Printed printed;
    EXPECT_EQ(tools::maxlinkb(links.links(), printed.sink()), 2.0);
    const std::string file = file_bytes("myasiout13.txt");
    EXPECT_NE(file.find("p max 6 7\n"), std::string::npos);
    EXPECT_NE(file.find("c ares :\na 2 6 1\na 2 3 1\na 3 5 1\na 3 4 1\na 4 1 1\na 5 1 1\na 6 4 1\n"),
              std::string::npos);
}

// The matching size against a plain augmenting-path matching over the
// distinct point pairs of random tables with many repeated points.
TEST_F(MaxLinkB, EqualsAnIndependentMaximumMatching)
{
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        const int points = 2 + round % 12;
        const int rows = 1 + static_cast<int>(random() % 40);
        std::uniform_int_distribution<int> coord(0, points);
        std::vector<std::vector<double>> rows_list;
        std::set<std::pair<std::pair<int, int>, std::pair<int, int>>> pairs;
        for (int r = 0; r < rows; ++r) {
            const int x0 = coord(random), y0 = coord(random) % 2, x1 = coord(random), y1 = coord(random) % 2;
            rows_list.push_back({double(x0), double(y0), double(x1), double(y1), 0, 0});
            pairs.insert({{x0, y0}, {x1, y1}});
        }
        // Augmenting paths (Kuhn) on the distinct pairs.
        std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> adjacent;
        for (const auto& [a, b] : pairs) adjacent[a].push_back(b);
        std::map<std::pair<int, int>, std::pair<int, int>> matched_to;
        int size = 0;
        for (const auto& [a, list] : adjacent) {
            std::set<std::pair<int, int>> seen;
            std::function<bool(const std::pair<int, int>&)> augment = [&](const std::pair<int, int>& u) {
                for (const auto& v : adjacent[u]) {
                    if (!seen.insert(v).second) continue;
                    auto it = matched_to.find(v);
                    if (it == matched_to.end() || augment(it->second)) {
                        matched_to[v] = u;
                        return true;
                    }
                }
                return false;
            };
            if (augment(a)) ++size;
        }
        const Table links(rows_list);
        Printed printed;
        ASSERT_EQ(tools::maxlinkb(links.links(), printed.sink()), double(size)) << "round " << round;
    }
}

TEST_F(CostLink, WorkedChainAndFlowAmounts)
{
    const Table first{{1, 2, 4, 6, 100, 110}};
    const Table second{{4, 6, 7, 10, 110, 120}};
    const std::vector<double> chain{2, 1, 6, 4, 6, 4, 10, 7, 0, 0, 0, 0};
    for (int amount : {0, 1, 2, 3}) {
        std::vector<double> out(12, 0.0);
        tools::costlink(first.links(), second.links(), amount, linknet::ChainCost::standard, out.data(),
                        out.size());
        EXPECT_EQ(out, amount == 3 ? chain : std::vector<double>(12, 0.0)) << amount;
    }
    std::vector<double> out(12, 0.0);
    EXPECT_THROW(tools::costlink(first.links(), second.links(), 6, linknet::ChainCost::standard, out.data(),
                                 out.size()),
                 Infeasible);
    EXPECT_EQ(temporaries_left(), 0);
    EXPECT_TRUE(fs::exists("fprintf1.out") && fs::exists("fprintf2.out"));
}

TEST_F(CostLink, ResultTooSmallStopsAtItsEnd)
{
    const Table first{{1, 2, 4, 6, 100, 110}};
    const Table second{{4, 6, 7, 10, 110, 120}};
    std::vector<double> out(7, -1.0);
    tools::costlink(first.links(), second.links(), 3, linknet::ChainCost::standard, out.data(), out.size());
    EXPECT_EQ(out, std::vector<double>(7, -1.0));
}

TEST_F(CostLinkB, WorkedAssignment)
{
    const Table links{{1, 2, 4, 6, 100, 110}};
    const std::vector<double> moves{0, 0, 3, 4};
    for (double end_factor : {1.0, 0.0}) {
        std::vector<double> out(24, 0.0);
        tools::costlinkb(links.links(), {moves.data(), 1}, 1, end_factor, out.data(), out.size());
        std::vector<double> expected(24, 0.0);
        if (end_factor == 1.0) expected = {2, 1, 6, 4};
        expected.resize(24, 0.0);
        EXPECT_EQ(out, expected) << end_factor;
    }
    EXPECT_NE(file_bytes("myasiout13.txt").find("a 4 5 0 1 5\na 4 2 0 1 3\n"), std::string::npos);
}

