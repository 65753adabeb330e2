// Stock icon drawings and the _NET_WM_ICON layout of the X11 back end.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

#include "tools/winbadge/icon_images.hpp"
#include "tools/winbadge/winbadge.hpp"

namespace {

using namespace flowlink::winbadge;
using Values = std::vector<std::uint32_t>;

std::uint32_t alpha(std::uint32_t argb)
{
    return argb >> 24;
}

TEST(WinbadgeStockIcons, EveryStockIdDrawsAtBothSizes)
{
    std::set<Values> distinct;
    for (std::uint16_t id = 32512; id <= 32517; ++id) {
        for (const std::uint32_t edge : {16u, 32u}) {
            const Values icon = draw_stock_icon(id, edge);
            ASSERT_EQ(icon.size(), edge * edge) << id;
            EXPECT_EQ(alpha(icon[edge / 2 * edge + edge / 2]), 255u) << id << " is opaque in the middle";
            EXPECT_EQ(alpha(icon[0]), 0u) << id << " is transparent in the corner";
            distinct.insert(icon);
        }
    }
    EXPECT_EQ(distinct.size(), 12u);
    for (const std::uint16_t id : {0, 1, 32511, 32518, 65535}) EXPECT_TRUE(draw_stock_icon(id, 16).empty()) << id;

    // A white cross on red: white in the middle, red between the arms.
    const Values error = draw_stock_icon(stock_error, 32);
    EXPECT_EQ(error[16 * 32 + 16], 0xFFFFFFFFu);
    const std::uint32_t side = error[16 * 32 + 4];
    EXPECT_GT((side >> 16) & 0xFF, 150u);
    EXPECT_LT((side >> 8) & 0xFF, 80u);
}

TEST(WinbadgeStockIcons, TheFiveStockNames)
{
    EXPECT_EQ(stock_icon_named("IDI_APPLICATION"), stock_application);
    EXPECT_EQ(stock_icon_named("IDI_ERROR"), stock_error);
    EXPECT_EQ(stock_icon_named("IDI_QUESTION"), stock_question);
    EXPECT_EQ(stock_icon_named("IDI_WARNING"), stock_warning);
    EXPECT_EQ(stock_icon_named("IDI_WINLOGO"), stock_logo);
    for (const char* name : {"", "IDI_ASTERISK", "idi_error", "IDI_ERROR ", "32513"})
        EXPECT_FALSE(stock_icon_named(name)) << name;
}

// An edge x edge image of one colour, as property values.
Values solid(std::uint32_t edge, std::uint32_t argb)
{
    Values values{edge, edge};
    values.insert(values.end(), std::size_t{edge} * edge, argb);
    return values;
}

Values concat(std::initializer_list<Values> parts)
{
    Values all;
    for (const Values& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(WinbadgeIconProperty, SettingOneSizeReplacesOnlyThatSize)
{
    const Values small_a(16 * 16, 0xFF0000AA), small_b(16 * 16, 0xFF0000BB), big(32 * 32, 0xFF00CC00);
    const Values other = solid(48, 0xFF123456);

    Values property = replace_icon_size({}, 16, small_a);
    EXPECT_EQ(property, solid(16, 0xFF0000AA));

    property = replace_icon_size(concat({other, solid(16, 0xFF0000AA)}), 32, big);
    EXPECT_EQ(property, concat({other, solid(16, 0xFF0000AA), solid(32, 0xFF00CC00)}));

    property = replace_icon_size(property, 16, small_b);
    EXPECT_EQ(property, concat({other, solid(32, 0xFF00CC00), solid(16, 0xFF0000BB)}));

    // A failed load (no pixels) removes the size, and so do pixels of another size.
    EXPECT_EQ(replace_icon_size(property, 32, {}), concat({other, solid(16, 0xFF0000BB)}));
    EXPECT_EQ(replace_icon_size(property, 32, small_a), concat({other, solid(16, 0xFF0000BB)}));
    EXPECT_TRUE(replace_icon_size(solid(16, 1), 16, {}).empty());
    // Every image of that size goes, duplicates too.
    EXPECT_EQ(replace_icon_size(concat({solid(16, 1), other, solid(16, 2)}), 16, {}), other);
}

TEST(WinbadgeIconProperty, MalformedValuesEndTheImageList)
{
    const Values good = solid(2, 7);
    struct Case {
        Values values;
        std::size_t images;
    };
    const std::vector<Case> cases{
        {{}, 0},
        {{5}, 0},
        {concat({good, {3, 3, 1, 2}}), 1},                       // pixels missing
        {concat({good, {0xFFFFFFFF, 0xFFFFFFFF, 1}}), 1},        // a size beyond any property
        {concat({{0, 0}, good, {1, 1, 9}}), 3},                  // an empty image is an image
        {concat({good, {0x80000000, 2, 1}, good}), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_icon_property(c.values).size(), c.images) << c.values.size();

    // What stays after a replacement is the well-formed part.
    EXPECT_EQ(replace_icon_size(concat({good, {3, 3, 1}}), 16, {}), good);
}

}  // namespace
