#include "tools/chainsheet/chainsheet.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "common/errors.hpp"

using namespace flowlink::chainsheet;

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
// A separator row: its contents must never be read.
constexpr std::array<double, 4> SEP = {NaN, NaN, NaN, NaN};

using Row = std::array<double, 4>;
using Column = std::vector<double>;  // leading elements; the rest are zero

struct Matrix {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> data;
};

std::vector<double> column_major(const std::vector<Row>& rows)
{
    std::vector<double> data(rows.size() * 4);
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < 4; ++c) data[r + c * rows.size()] = rows[r][c];
    return data;
}

Matrix write(const ChainSheet& sheet)
{
    Matrix m{sheet.rows(), sheet.cols(), {}};
    m.data.assign(m.rows * m.cols, 0.0);
    write_chain_sheet(sheet, m.data.data());
    return m;
}

Matrix chain_sheet(const std::vector<Row>& rows, const std::vector<double>& separators)
{
    const auto table = column_major(rows);
    return write(build_chain_sheet({table.data(), rows.size(), table.size()},
                                   {separators.data(), separators.size()}));
}

// The matrix must be `rows` x (columns + 1): each given column padded with
// zeros, then the all-zero last column.
void expect_sheet(const Matrix& m, std::size_t rows, const std::vector<Column>& columns)
{
    ASSERT_EQ(m.rows, rows);
    ASSERT_EQ(m.cols, columns.size() + 1);
    for (std::size_t k = 0; k < m.cols; ++k) {
        for (std::size_t i = 0; i < rows; ++i) {
            const double want = k < columns.size() && i < columns[k].size() ? columns[k][i] : 0.0;
            EXPECT_EQ(m.data[i + k * rows], want) << "row " << i << ", column " << k;
        }
    }
}

struct Case {
    const char* name;
    std::vector<Row> rows;
    std::vector<double> separators;
    std::size_t expected_rows;
    std::vector<Column> expected;
};

}  // namespace

TEST(chainsheet, TableOfCases)
{
    const std::vector<Case> cases = {
        {"example",
         {{0.1, 0.2, 0.15, 0.25}, {0.5, 0.5, 0.55, 0.5}, {0, 0, 0, 0}, {0.15, 0.25, 0.2, 0.3}, {0.9, 0.9, 0.8, 0.8}},
         {3},
         10,
         {{0, 0.1, 0.2, 0.15, 0.25, 0.2, 0.3}, {0, 0.5, 0.5, 0.55, 0.5}, {1, 0.9, 0.9, 0.8, 0.8}}},
        {"no rows", {}, {}, 8, {}},
        {"no rows, separator values left over", {}, {1, 2}, 8, {}},
        {"only separator rows", {SEP, SEP, SEP}, {1, 2, 3}, 8, {}},
        // The second link from (1,1) is dropped, yet its end still counts as
        // reached: the link of the next frame from (3,3) starts no chain.
        {"two links from one start",
         {{1, 1, 2, 2}, {1, 1, 3, 3}, SEP, {3, 3, 4, 4}, {2, 2, 9, 9}},
         {3},
         10,
         {{0, 1, 1, 2, 2, 9, 9}}},
        {"continuation over three frames",
         {{1, 1, 2, 2}, SEP, {2, 2, 3, 3}, {7, 7, 8, 8}, SEP, {3, 3, 4, 4}},
         {2, 5},
         12,
         {{0, 1, 1, 2, 2, 3, 3, 4, 4}, {1, 7, 7, 8, 8}}},
        // Without a separator both links are in frame 0: ends are in frame 1.
        {"same frame does not join", {{1, 1, 2, 2}, {2, 2, 3, 3}}, {}, 8, {{0, 1, 1, 2, 2}, {0, 2, 2, 3, 3}}},
        {"two consecutive separators",
         {{1, 1, 2, 2}, SEP, SEP, {2, 2, 3, 3}},
         {2, 3},
         8,
         {{0, 1, 1, 2, 2}, {2, 2, 2, 3, 3}}},
        {"separator 1", {SEP, {1, 1, 2, 2}}, {1}, 8, {{1, 1, 1, 2, 2}}},
        {"six-decimal floor joins",
         {{0.1, 0.1, 0.1234569, 0.5}, SEP, {0.1234561, 0.5, 0.7, 0.7}},
         {2},
         10,
         {{0, 0.1, 0.1, 0.123456, 0.5, 0.7, 0.7}}},
        {"floor of negative values", {{-0.1234561, -2.5e-7, 0.9999999, 3}}, {}, 8, {{0, -0.123457, -0.000001, 0.999999, 3}}},
        // Row 4 is a link: the value after 2 is never met by a later row.
        {"smaller value blocks", {{1, 1, 2, 2}, SEP, {2, 2, 3, 3}, {3, 3, 4, 4}}, {2, 1, 4}, 10,
         {{0, 1, 1, 2, 2, 3, 3}, {1, 3, 3, 4, 4}}},
        {"repeated value blocks", {{1, 1, 2, 2}, SEP, {2, 2, 3, 3}, {3, 3, 4, 4}}, {2, 2, 4}, 10,
         {{0, 1, 1, 2, 2, 3, 3}, {1, 3, 3, 4, 4}}},
        {"non-integer value blocks", {{1, 1, 2, 2}, SEP, {2, 2, 3, 3}, {3, 3, 4, 4}}, {2, 2.5, 4}, 10,
         {{0, 1, 1, 2, 2, 3, 3}, {1, 3, 3, 4, 4}}},
        {"first value blocks all", {{1, 1, 2, 2}, {2, 2, 3, 3}}, {0.5, 2}, 8, {{0, 1, 1, 2, 2}, {0, 2, 2, 3, 3}}},
        // Points that one combined key per point would merge stay distinct.
        {"x of 10 or more", {{5, 5, 0, 0}, {10, 0, 3, 3}}, {}, 8, {{0, 5, 5, 0, 0}, {0, 10, 0, 3, 3}}},
        {"pixel coordinates",
         {{5, 5, 1, 0}, SEP, {0, 1000000, 7, 7}},
         {2},
         8,
         {{0, 5, 5, 1, 0}, {1, 0, 1000000, 7, 7}}},
        {"negative end", {{5, 5, -1, 0}, {9, 0, 3, 3}}, {}, 8, {{0, 5, 5, -1, 0}, {0, 9, 0, 3, 3}}},
        {"negative chain",
         {{-1.5, -2.25, -3, -4}, SEP, {-3, -4, -5, -6}},
         {2},
         10,
         {{0, -1.5, -2.25, -3, -4, -5, -6}}},
        {"chains merge",
         {{1, 1, 5, 5}, {2, 2, 5, 5}, SEP, {5, 5, 6, 6}},
         {3},
         10,
         {{0, 1, 1, 5, 5, 6, 6}, {0, 2, 2, 5, 5, 6, 6}}},
        // Infinite coordinates are ordered like any others.
        {"infinity", {{INFINITY, 0, 1, 1}, SEP, {1, 1, -INFINITY, 2}}, {2}, 10, {{0, INFINITY, 0, 1, 1, -INFINITY, 2}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        expect_sheet(chain_sheet(c.rows, c.separators), c.expected_rows, c.expected);
    }
}

TEST(chainsheet, FramesBeyond214)
{
    std::vector<Row> rows(300, SEP);
    rows.push_back({1, 1, 2, 2});
    rows.push_back({4, 4, 0, 0});
    rows.push_back({10, 0, 5, 5});  // a start, not the end (0, 0) of frame 301
    rows.push_back(SEP);
    rows.push_back({2, 2, 3, 3});
    std::vector<double> separators;
    for (int j = 1; j <= 300; ++j) separators.push_back(j);
    separators.push_back(304);
    expect_sheet(chain_sheet(rows, separators), 10,
                 {{300, 1, 1, 2, 2, 3, 3}, {300, 4, 4, 0, 0}, {300, 10, 0, 5, 5}});
}

TEST(chainsheet, ColumnsBeyondTheFourthAreIgnored)
{
    // Two rows, six columns; the last two columns hold NaN.
    const std::vector<double> table = {1, 2, 1, 2, 2, 3, 2, 3, NaN, NaN, NaN, NaN};
    const std::vector<double> separators;
    const auto m = write(build_chain_sheet({table.data(), 2, table.size()}, {separators.data(), 0}));
    expect_sheet(m, 8, {{0, 1, 1, 2, 2}, {0, 2, 2, 3, 3}});
}

TEST(chainsheet, RefusesNaNInLinkRows)
{
    for (std::size_t c = 0; c < 4; ++c) {
        std::vector<Row> rows = {SEP, {1, 1, 2, 2}, {3, 3, 4, 4}};
        rows[2][c] = NaN;
        const auto table = column_major(rows);
        const std::vector<double> separators = {1};
        try {
            build_chain_sheet({table.data(), rows.size(), table.size()}, {separators.data(), 1});
            ADD_FAILURE() << "no error for a NaN in column " << c;
        } catch (const flowlink::BadInput& e) {
            EXPECT_STREQ(e.what(), "link table has a NaN coordinate in row 3.");
        }
    }
}

TEST(chainsheet, RefusesTooFewElements)
{
    const std::vector<double> table(11, 0.0);  // three rows need twelve
    EXPECT_THROW(build_chain_sheet({table.data(), 3, table.size()}, {nullptr, 0}), flowlink::BadInput);
    EXPECT_NO_THROW(build_chain_sheet({nullptr, 0, 0}, {nullptr, 0}));
}

TEST(chainsheet, FollowStopsOnRepeatedPoint)
{
    const FramePoint a{1, 1, 0}, b{2, 2, 1}, c{3, 3, 2};
    LinkCollection cycle;
    cycle.link_map = {{a, b}, {b, c}, {c, a}};
    cycle.chain_heads = {a, b};
    const auto chain = follow_chain(cycle.link_map, a);
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[2].x, 3.0);
    // Both chains go round once; the point they started from is not written again.
    expect_sheet(write(measure_chains(cycle)), 10, {{0, 1, 1, 2, 2, 3, 3}, {1, 2, 2, 3, 3, 1, 1}});

    LinkCollection self_loop;
    self_loop.link_map = {{a, a}};
    self_loop.chain_heads = {a};
    EXPECT_EQ(follow_chain(self_loop.link_map, a).size(), 1u);
    expect_sheet(write(measure_chains(self_loop)), 8, {{0, 1, 1}});

    // A head without a link: the head alone.
    EXPECT_EQ(follow_chain(self_loop.link_map, b).size(), 1u);
}

TEST(chainsheet, OrderComparesFrameThenXThenY)
{
    const FrameOrder less;
    EXPECT_TRUE(less({9, 9, 0}, {0, 0, 1}));
    EXPECT_TRUE(less({0, 9, 1}, {1, 0, 1}));
    EXPECT_TRUE(less({1, 0, 1}, {1, 0.5, 1}));
    // -0 and +0 are one coordinate.
    EXPECT_FALSE(less({-0.0, 0, 0}, {0.0, 0, 0}));
    EXPECT_FALSE(less({0.0, 0, 0}, {-0.0, 0, 0}));
}

// The six-decimal floor keeps values whose product with 1e6 would
// overflow: they are whole numbers already, and distinct ones stay apart.
TEST(chainsheet, HugeCoordinatesStayFinite)
{
    for (const double v : {1e308, -1e308, 1.7976931348623157e308, 2e302}) {
        EXPECT_EQ(floor_six_decimals(v), v) << v;
    }
    EXPECT_EQ(floor_six_decimals(0.1234569), 0.123456);
}
