// The grouping's walks against the exchanges themselves: slots moved in
// place, one exchange at a time, on random block layouts.
#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <random>
#include <utility>
#include <vector>

#include "dimacs/slot_grouping.hpp"

namespace {

using flowlink::dimacs::slot_grouping::origins;
using flowlink::dimacs::slot_grouping::positions;

// origin[p] by exchanging slots: for each block below the last, each
// position not yet filled takes the next free position of the block its
// slot belongs to, until a slot of its own block comes.
std::vector<std::int64_t> exchanged(const std::vector<std::int32_t>& tails, const std::vector<std::int64_t>& starts)
{
    const std::size_t n = starts.size() - 1;
    std::vector<std::int64_t> at(tails.size());  // slot (its starting position) now at each position
    std::iota(at.begin(), at.end(), 0);
    std::vector<std::int64_t> next_free(starts.begin(), starts.end() - 1);
    for (std::size_t v = 0; v + 1 < n; ++v) {
        for (std::int64_t p = next_free[v]; p < starts[v + 1]; ++p) {
            for (;;) {
                const auto t = static_cast<std::size_t>(tails[static_cast<std::size_t>(at[static_cast<std::size_t>(p)])]);
                if (t == v) break;
                std::swap(at[static_cast<std::size_t>(p)], at[static_cast<std::size_t>(next_free[t]++)]);
            }
        }
    }
    return at;
}

struct Layout {
    std::vector<std::int32_t> tails;
    std::vector<std::int64_t> starts;
};

// Blocks of random sizes (empty ones included), slots in random order.
Layout random_layout(std::mt19937& rng, std::size_t n, std::size_t slots)
{
    Layout layout;
    std::uniform_int_distribution<std::int32_t> node(0, static_cast<std::int32_t>(n) - 1);
    layout.tails.resize(slots);
    for (auto& t : layout.tails) t = node(rng);
    layout.starts.assign(n + 1, 0);
    for (const auto t : layout.tails) ++layout.starts[static_cast<std::size_t>(t) + 1];
    for (std::size_t v = 1; v <= n; ++v) layout.starts[v] += layout.starts[v - 1];
    return layout;
}

template <class Slot>
std::vector<std::int64_t> walked(const Layout& layout)
{
    const auto origin = origins<Slot>(layout.tails.data(), layout.starts.data(), layout.starts.size() - 1);
    return std::vector<std::int64_t>(origin.get(), origin.get() + layout.tails.size());
}

TEST(SlotGrouping, WalksLeaveTheSlotsWhereTheExchangesDo)
{
    std::mt19937 rng(20261231);
    // (nodes, slots): a single block, more blocks than slots, few large
    // blocks, many small ones.
    const std::pair<std::size_t, std::size_t> sizes[] = {{1, 5}, {2, 1}, {3, 0}, {7, 3},   {5, 40},
                                                         {40, 60}, {200, 900}, {1000, 2000}};
    for (const auto& [n, slots] : sizes) {
        for (int round = 0; round < 20; ++round) {
            const Layout layout = random_layout(rng, n, slots);
            const auto expected = exchanged(layout.tails, layout.starts);
            EXPECT_EQ(walked<std::int32_t>(layout), expected) << n << " nodes, " << slots << " slots";
            EXPECT_EQ(walked<std::int64_t>(layout), expected) << n << " nodes, " << slots << " slots";
        }
    }
}

// Where each slot ends, written over the tails themselves as the max-flow
// reader does: the inverse of the origins.
TEST(SlotGrouping, PositionsInvertTheOrigins)
{
    std::mt19937 rng(7);
    for (const auto& [n, slots] : {std::pair<std::size_t, std::size_t>{1, 4}, {6, 30}, {300, 1000}}) {
        for (int round = 0; round < 10; ++round) {
            const Layout layout = random_layout(rng, n, slots);
            const auto origin = exchanged(layout.tails, layout.starts);
            std::vector<std::int32_t> position = layout.tails;
            positions<std::int32_t>(position.data(), layout.starts.data(), n, position.data());
            for (std::size_t p = 0; p < slots; ++p)
                EXPECT_EQ(position[static_cast<std::size_t>(origin[p])], static_cast<std::int32_t>(p));
        }
    }
}

// Slots already in their blocks, and one block holding every other block's
// slots: walks of a single step and one long walk.
TEST(SlotGrouping, SortedAndGatheredLayouts)
{
    Layout sorted{{0, 0, 1, 2, 2, 2}, {0, 2, 3, 6}};
    EXPECT_EQ(walked<std::int32_t>(sorted), (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));

    Layout gathered{{1, 2, 3, 0}, {0, 1, 2, 3, 4}};
    EXPECT_EQ(walked<std::int32_t>(gathered), exchanged(gathered.tails, gathered.starts));
    EXPECT_EQ(walked<std::int32_t>(gathered), (std::vector<std::int64_t>{3, 0, 1, 2}));
}

}  // namespace
