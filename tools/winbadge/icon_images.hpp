// Icon pixels for desktops that take icons as images (the X11 back end):
// the stock icons drawn at any size, and the _NET_WM_ICON property layout,
// which holds several sizes of one icon back to back.
//
// Pixels are 32-bit ARGB (alpha in the high byte, not premultiplied), rows
// top to bottom, left to right, as _NET_WM_ICON stores them.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "tools/winbadge/winbadge.hpp"  // stock icon ids and names

namespace flowlink::winbadge {

// The stock icon with that id (32512 to 32517) drawn as edge x edge pixels;
// empty for any other id. O(edge^2).
std::vector<std::uint32_t> draw_stock_icon(std::uint16_t id, std::uint32_t edge);

struct IconImage {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint32_t> argb;  // width * height pixels
};

// The images of a _NET_WM_ICON value: (width, height, width * height
// pixels) repeated. A truncated or oversized last image ends the list.
std::vector<IconImage> parse_icon_property(std::span<const std::uint32_t> values);

// The property value for the images, in order.
std::vector<std::uint32_t> icon_property(const std::vector<IconImage>& images);

// The property with its edge x edge images replaced by the given pixels,
// or removed when argb is not edge * edge pixels (empty for a failed load);
// images of other sizes stay as they are, in their order. The new image
// goes last.
std::vector<std::uint32_t> replace_icon_size(std::span<const std::uint32_t> values, std::uint32_t edge,
                                             std::span<const std::uint32_t> argb);

}  // namespace flowlink::winbadge
