#include "tools/winbadge/icon_images.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "tools/winbadge/winbadge.hpp"

namespace flowlink::winbadge {
namespace {

// Drawing works in the unit square (x right, y down); a pixel's colour is
// the average of 4 x 4 samples, each taking the colour of the topmost shape
// that covers it.
struct Point {
    double x;
    double y;
};

struct Colour {
    double r, g, b;  // 0..1
};

constexpr Colour white{1.0, 1.0, 1.0};
constexpr Colour ink{0.12, 0.12, 0.12};
constexpr Colour red{0.80, 0.12, 0.12};
constexpr Colour blue{0.12, 0.36, 0.78};
constexpr Colour yellow{0.98, 0.80, 0.10};
constexpr Colour grey{0.40, 0.40, 0.44};
constexpr Colour navy{0.10, 0.20, 0.45};

bool in_circle(Point p, Point centre, double radius)
{
    const double dx = p.x - centre.x, dy = p.y - centre.y;
    return dx * dx + dy * dy <= radius * radius;
}

bool in_box(Point p, double x0, double y0, double x1, double y1)
{
    return p.x >= x0 && p.x <= x1 && p.y >= y0 && p.y <= y1;
}

// Within half the width of the segment a-b.
bool on_segment(Point p, Point a, Point b, double width)
{
    const double vx = b.x - a.x, vy = b.y - a.y;
    const double t = std::clamp(((p.x - a.x) * vx + (p.y - a.y) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    const double dx = p.x - (a.x + t * vx), dy = p.y - (a.y + t * vy);
    return dx * dx + dy * dy <= width * width / 4;
}

double cross(Point o, Point a, Point b)
{
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
}

bool in_triangle(Point p, Point a, Point b, Point c)
{
    const double d1 = cross(a, b, p), d2 = cross(b, c, p), d3 = cross(c, a, p);
    return (d1 >= 0 && d2 >= 0 && d3 >= 0) || (d1 <= 0 && d2 <= 0 && d3 <= 0);
}

// 5 x 7 glyphs, one string per row.
using Glyph = std::array<const char*, 7>;
constexpr Glyph question_glyph{".###.", "#...#", "....#", "...#.", "..#..", ".....", "..#.."};
constexpr Glyph exclamation_glyph{"..#..", "..#..", "..#..", "..#..", "..#..", ".....", "..#.."};
constexpr Glyph info_glyph{"..#..", ".....", ".##..", "..#..", "..#..", "..#..", ".###."};

// The glyph drawn 0.56 high, centred on (cx, cy).
bool on_glyph(Point p, const Glyph& glyph, double cx, double cy)
{
    const double cell = 0.56 / 7;
    const double col = (p.x - (cx - 2.5 * cell)) / cell;
    const double row = (p.y - (cy - 3.5 * cell)) / cell;
    if (col < 0 || row < 0 || col >= 5 || row >= 7) return false;
    return glyph[static_cast<int>(row)][static_cast<int>(col)] == '#';
}

// The colour at p, or nothing where the icon is transparent.
std::optional<Colour> stock_colour(std::uint16_t id, Point p)
{
    constexpr Point centre{0.5, 0.5};
    switch (id) {
    case stock_application:  // a window: frame, title bar, white client area
        if (!in_box(p, 0.06, 0.12, 0.94, 0.88)) return std::nullopt;
        if (!in_box(p, 0.12, 0.18, 0.88, 0.82)) return grey;
        if (p.y < 0.34) return blue;
        return white;
    case stock_error:  // a white cross on a red disc
        if (!in_circle(p, centre, 0.46)) return std::nullopt;
        if (on_segment(p, {0.31, 0.31}, {0.69, 0.69}, 0.14) || on_segment(p, {0.69, 0.31}, {0.31, 0.69}, 0.14))
            return white;
        return red;
    case stock_question:
        if (!in_circle(p, centre, 0.46)) return std::nullopt;
        return on_glyph(p, question_glyph, 0.5, 0.5) ? white : blue;
    case stock_warning:  // a dark mark on a yellow triangle with a dark rim
        if (!in_triangle(p, {0.5, 0.04}, {0.97, 0.94}, {0.03, 0.94})) return std::nullopt;
        if (!in_triangle(p, {0.5, 0.13}, {0.89, 0.89}, {0.11, 0.89})) return ink;
        return on_glyph(p, exclamation_glyph, 0.5, 0.6) ? ink : yellow;
    case stock_information:
        if (!in_circle(p, centre, 0.46)) return std::nullopt;
        return on_glyph(p, info_glyph, 0.5, 0.5) ? white : blue;
    case stock_logo:  // a white diamond on a navy tile
        if (!in_box(p, 0.06, 0.06, 0.94, 0.94)) return std::nullopt;
        if (std::abs(p.x - 0.5) + std::abs(p.y - 0.5) <= 0.3) return white;
        return navy;
    default: return std::nullopt;
    }
}

std::uint32_t channel(double v)
{
    return static_cast<std::uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

bool is_stock_icon(std::uint16_t id)
{
    return id >= stock_application && id <= stock_logo;
}

}  // namespace

std::vector<std::uint32_t> draw_stock_icon(std::uint16_t id, std::uint32_t edge)
{
    if (!is_stock_icon(id) || edge == 0) return {};
    constexpr int samples = 4;
    std::vector<std::uint32_t> argb(static_cast<std::size_t>(edge) * edge);
    for (std::uint32_t y = 0; y < edge; ++y) {
        for (std::uint32_t x = 0; x < edge; ++x) {
            // Sums of premultiplied colour, so transparent samples do not darken the edge.
            double r = 0, g = 0, b = 0, covered = 0;
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    const Point p{(x + (sx + 0.5) / samples) / edge, (y + (sy + 0.5) / samples) / edge};
                    if (const auto c = stock_colour(id, p)) {
                        r += c->r, g += c->g, b += c->b;
                        covered += 1;
                    }
                }
            }
            std::uint32_t pixel = 0;
            if (covered > 0)
                pixel = channel(covered / (samples * samples)) << 24 | channel(r / covered) << 16 |
                        channel(g / covered) << 8 | channel(b / covered);
            argb[static_cast<std::size_t>(y) * edge + x] = pixel;
        }
    }
    return argb;
}

std::vector<IconImage> parse_icon_property(std::span<const std::uint32_t> values)
{
    std::vector<IconImage> images;
    std::size_t at = 0;
    while (values.size() - at >= 2) {
        IconImage image{values[at], values[at + 1], {}};
        const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
        if (pixels > values.size() - at - 2) break;
        const auto first = values.begin() + static_cast<std::ptrdiff_t>(at + 2);
        image.argb.assign(first, first + static_cast<std::ptrdiff_t>(pixels));
        images.push_back(std::move(image));
        at += 2 + static_cast<std::size_t>(pixels);
    }
    return images;
}

std::vector<std::uint32_t> icon_property(const std::vector<IconImage>& images)
{
    std::vector<std::uint32_t> values;
    for (const IconImage& image : images) {
        values.push_back(image.width);
        values.push_back(image.height);
        values.insert(values.end(), image.argb.begin(), image.argb.end());
    }
    return values;
}

std::vector<std::uint32_t> replace_icon_size(std::span<const std::uint32_t> values, std::uint32_t edge,
                                             std::span<const std::uint32_t> argb)
{
    std::vector<IconImage> images = parse_icon_property(values);
    std::erase_if(images, [&](const IconImage& image) { return image.width == edge && image.height == edge; });
    if (!argb.empty() && argb.size() == std::size_t{edge} * edge) images.push_back({edge, edge, {argb.begin(), argb.end()}});
    return icon_property(images);
}

}  // namespace flowlink::winbadge
