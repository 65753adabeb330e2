#include "tools/chainsheet/chainsheet.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <utility>

#include "common/errors.hpp"

namespace flowlink::chainsheet {
namespace {

using PointSet = std::set<FramePoint, FrameOrder>;

std::string nan_message(std::size_t row_number)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, row_number).ptr;
    return "link table has a NaN coordinate in row " + std::string(digits, end) + ".";
}

// Walks the separator list in order: a value is matched only by a later row
// number equal to it, so an unmatched value blocks every value after it.
class SeparatorCursor {
public:
    explicit SeparatorCursor(SeparatorView separators) : separators_(separators) {}

    // Whether 1-based row `row_number` is a separator row; a match moves on
    // to the next value.
    bool take(std::size_t row_number)
    {
        if (next_ >= separators_.elements) return false;
        if (static_cast<double>(row_number) != separators_.data[next_]) return false;
        ++next_;
        return true;
    }

private:
    SeparatorView separators_;
    std::size_t next_ = 0;
};

}  // namespace

double floor_six_decimals(double v)
{
    const double scaled = v * 1000000.0;
    // Past about 1.8e302 the product overflows; such a value is whole
    // already, so it stays as it is rather than becoming an infinity.
    if (!std::isfinite(scaled)) return v;
    return std::floor(scaled) / 1000000.0;
}

LinkCollection collect_links(LinkTableView links, SeparatorView separators)
{
    const std::size_t n = links.rows;
    if (n > 0 && links.elements / n < 4)
        throw BadInput("link table must have at least four columns (x1 y1 x2 y2).");

    LinkCollection result;
    PointSet seen_points;
    PointSet frame_starts;
    SeparatorCursor cursor(separators);
    std::int64_t frame = 0;

    for (std::size_t r = 0; r < n; ++r) {
        if (cursor.take(r + 1)) {
            // The starts of the closing frame can no longer be met; its ends
            // stay, to be matched by the starts of the next frame.
            ++frame;
            for (const FramePoint& p : frame_starts) seen_points.erase(p);
            frame_starts.clear();
            continue;
        }
        const double x1 = links.data[r];
        const double y1 = links.data[r + n];
        const double x2 = links.data[r + 2 * n];
        const double y2 = links.data[r + 3 * n];
        if (std::isnan(x1) || std::isnan(y1) || std::isnan(x2) || std::isnan(y2))
            throw BadInput(nan_message(r + 1));

        const FramePoint a{floor_six_decimals(x1), floor_six_decimals(y1), frame};
        const FramePoint b{floor_six_decimals(x2), floor_six_decimals(y2), frame + 1};
        result.link_map.emplace(a, b);
        const bool a_is_new = seen_points.insert(a).second;
        seen_points.insert(b);
        frame_starts.insert(a);
        if (a_is_new) result.chain_heads.push_back(a);
    }
    return result;
}

std::vector<FramePoint> follow_chain(const LinkMap& link_map, const FramePoint& head)
{
    std::vector<FramePoint> chain{head};
    PointSet on_chain{head};
    auto link = link_map.find(head);
    while (link != link_map.end()) {
        const FramePoint& next = link->second;
        // Frames rise along every collected link, so only a hand-made map
        // can come back to a point; the chain ends before repeating it.
        if (!on_chain.insert(next).second) break;
        chain.push_back(next);
        link = link_map.find(next);
    }
    return chain;
}

ChainSheet measure_chains(LinkCollection links)
{
    ChainSheet sheet{std::move(links), 0};
    for (const FramePoint& head : sheet.links.chain_heads) {
        const std::size_t points = follow_chain(sheet.links.link_map, head).size();
        if (points > 2 && points - 2 > sheet.longest) sheet.longest = points - 2;
    }
    if (sheet.cols() > std::numeric_limits<std::size_t>::max() / sheet.rows())
        throw OutOfMemory("The chain matrix is too large.");
    return sheet;
}

ChainSheet build_chain_sheet(LinkTableView links, SeparatorView separators)
{
    return measure_chains(collect_links(links, separators));
}

void write_chain_sheet(const ChainSheet& sheet, double* out)
{
    const std::size_t rows = sheet.rows();
    for (const FramePoint& head : sheet.links.chain_heads) {
        double* column = out;
        column[0] = static_cast<double>(head.frame);
        std::size_t row = 1;
        for (const FramePoint& p : follow_chain(sheet.links.link_map, head)) {
            column[row++] = p.x;
            column[row++] = p.y;
        }
        out += rows;
    }
}

}  // namespace flowlink::chainsheet
