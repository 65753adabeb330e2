#include "tools/pairgaps/pairgaps.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using flowlink::pairgaps::pair_gaps;

namespace {

struct Case {
    const char* name;
    std::vector<double> a;  // column-major, m1 rows
    std::vector<double> b;  // column-major, m2 rows
    std::size_t dims;
    std::vector<double> expected;  // column-major, m1 x m2
};

std::vector<double> run(const Case& c)
{
    const std::size_t m1 = c.dims ? c.a.size() / c.dims : 0;
    const std::size_t m2 = c.dims ? c.b.size() / c.dims : 0;
    std::vector<double> out(m1 * m2, 0.0);
    pair_gaps(out.data(), c.a.data(), c.b.data(), m1, m2, c.dims);
    return out;
}

}  // namespace

TEST(PairGaps, TableOfCases)
{
    const std::vector<Case> cases = {
        // Second set minus first set, not its absolute value.
        {"signed 1d", {1, 4}, {3, 0, 10}, 1, {2, -1, -1, -4, 9, 6}},
        {"2d", {0, 0}, {3, 4}, 2, {5}},
        {"3d", {1, 2, 2}, {0, 0, 0}, 3, {3}},
        // Column-major layout: coordinate c of point i is at i + c * m.
        {"2d two by two", {0, 1, 0, 1}, {0, 3, 0, 4}, 2, {0, std::sqrt(2.0), 5, std::sqrt(13.0)}},
        {"empty first set", {}, {1, 2}, 1, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto out = run(c);
        ASSERT_EQ(out.size(), c.expected.size());
        for (std::size_t k = 0; k < out.size(); ++k) EXPECT_DOUBLE_EQ(out[k], c.expected[k]) << k;
    }
}

TEST(PairGaps, NoDimensionsLeavesZeros)
{
    std::vector<double> out(10, 0.0);
    pair_gaps(out.data(), nullptr, nullptr, 5, 2, 0);
    for (double v : out) EXPECT_EQ(v, 0.0);
}
