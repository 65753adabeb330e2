// The counted median against nth_element over the same values: large
// inputs (past RADIX_SELECT_SIZE, where the count narrows them, and far
// past it, where a second count narrows the median's bin) and small ones,
// whole and as subsets (given their number, or their counts by bin), with
// negatives, signed zeros, ties and a wide spread of magnitudes.
#include "track/median.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>

namespace flowlink::track {
namespace {

double reference(const std::vector<double>& values, const std::vector<std::uint8_t>& taken)
{
    std::vector<double> kept;
    for (std::size_t i = 0; i < values.size(); ++i)
        if (taken[i] != 0) kept.push_back(values[i]);
    if (kept.empty()) return 0;
    const auto mid = kept.begin() + static_cast<std::ptrdiff_t>(kept.size() / 2);
    std::nth_element(kept.begin(), mid, kept.end());
    return *mid;
}

TEST(TrackMedian, CountedSelectionFindsTheElementNthElementFinds)
{
    std::mt19937_64 rng(7);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> digit(0, 9);
    const std::vector<std::pair<std::string, std::function<double()>>> kinds = {
        {"half-normal", [&] { return std::fabs(normal(rng)); }},
        {"normal", [&] { return normal(rng); }},
        {"ties", [&] { return static_cast<double>(digit(rng)) * 0.25; }},
        {"signed zeros", [&] { return digit(rng) < 5 ? (digit(rng) < 5 ? 0.0 : -0.0) : normal(rng); }},
        {"magnitudes", [&] { return std::exp(60 * (unit(rng) - 0.5)); }},
        {"one value", [] { return 1.5; }},
    };
    for (const auto& [kind, draw] : kinds)
        for (const std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{1001}, RADIX_SELECT_SIZE - 1,
                                       RADIX_SELECT_SIZE, std::size_t{70001}, std::size_t{1} << 18})
            for (const int share : {100, 60, 3}) {
                SCOPED_TRACE(kind + ", " + std::to_string(size) + " values, " + std::to_string(share) + "% taken");
                std::vector<double> values(size);
                for (double& v : values) v = draw();
                std::vector<std::uint8_t> taken(size);
                std::size_t n = 0;
                for (auto& t : taken) n += t = unit(rng) * 100 < share ? 1 : 0;
                const auto take = [&](std::size_t i) { return taken[i] != 0; };
                const double found = median_of(values, n, take);
                const double expected = reference(values, taken);
                EXPECT_EQ(found, expected);  // as numbers: a zero of either sign is one median
                // From the counts of all values less those of the values left out.
                std::vector<std::uint32_t> count = median_bins(values);
                for (std::size_t i = 0; i < size; ++i)
                    if (taken[i] == 0) --count[median_bin(values[i])];
                EXPECT_EQ(median_counted(values, count, n, take), expected);
                if (share == 100) {
                    EXPECT_EQ(median(values), expected);
                }
            }
}

}  // namespace
}  // namespace flowlink::track
