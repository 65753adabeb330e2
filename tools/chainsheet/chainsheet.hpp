// Chain sheet: joins point-to-point links of consecutive frames into chains
// and lays them out one column per chain.
//
// The link table is R x N (N >= 4), column-major: row r is the link
// (x1, y1) -> (x2, y2), elements r, r + R, r + 2R, r + 3R. Separator rows,
// named by the 1-based row numbers of the separator list, close a frame;
// frames are numbered from 0. A link of frame f runs from a point of frame
// f to a point of frame f + 1, and a link whose start is the end of a link
// of the previous frame continues that chain. Coordinates are floored to
// six decimals before use and points are compared by (frame, x, y).
//
// Output: 2 * (L + 4) rows by K + 1 columns, where K is the number of chain
// heads and L the largest number of links followed beyond a chain's first
// link. Column k: head frame, head x, y, then x, y of every further point of
// the chain; the remaining rows and the last column are zero.
//
// Invariant of the collection pass: `seen_points` holds the starts of the
// current frame and the ends of the current and earlier frames, so a start
// is a chain head exactly when no earlier link of its frame starts there and
// no link of the previous frame ends there.
//
// Time: O(R log R) to collect the links, O((R + K * L) log R) to follow the
// chains (once to measure, once to write). Memory: O(R) plus the output.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace flowlink::chainsheet {

// The link table: `elements` doubles at `data`, `rows` rows.
struct LinkTableView {
    const double* data = nullptr;
    std::size_t rows = 0;
    std::size_t elements = 0;
};

// The separator row numbers, read in storage order.
struct SeparatorView {
    const double* data = nullptr;
    std::size_t elements = 0;
};

// A point in a frame; the frame is 64-bit so that no table can overflow it.
struct FramePoint {
    double x = 0.0;
    double y = 0.0;
    std::int64_t frame = 0;
};

// Lexicographic order on (frame, x, y); NaN coordinates are refused before
// any point reaches a container, so this is a strict weak order.
struct FrameOrder {
    bool operator()(const FramePoint& a, const FramePoint& b) const noexcept
    {
        if (a.frame != b.frame) return a.frame < b.frame;
        if (a.x < b.x) return true;
        if (b.x < a.x) return false;
        return a.y < b.y;
    }
};

// Start point -> end point; a start keeps the first end given for it.
using LinkMap = std::map<FramePoint, FramePoint, FrameOrder>;

// floor(v * 1000000) / 1000000 in double arithmetic.
double floor_six_decimals(double v);

struct LinkCollection {
    LinkMap link_map;
    // Starts that began a chain, in the order their rows came.
    std::vector<FramePoint> chain_heads;
};

// Reads the link rows and the separator rows. Throws BadInput when the
// table has rows but fewer than four columns' worth of elements, or when a
// link row has a NaN coordinate (separator rows are not read).
LinkCollection collect_links(LinkTableView links, SeparatorView separators);

// The points of the chain from `head`: the head, the end of its link, and
// every point reached by following links from there. Stops before a point
// the chain already holds, so a cyclic map still ends. A head that is not a
// key of the map gives the head alone.
std::vector<FramePoint> follow_chain(const LinkMap& link_map, const FramePoint& head);

// The collected links with the size of the matrix they fill.
struct ChainSheet {
    LinkCollection links;
    std::size_t longest = 0;  // L: links followed beyond the first, at most

    std::size_t rows() const { return 2 * (longest + 4); }
    std::size_t cols() const { return links.chain_heads.size() + 1; }
};

// Measures the chains of collected (or hand-built) links. Throws
// OutOfMemory when rows() * cols() does not fit a size.
ChainSheet measure_chains(LinkCollection links);

// collect_links followed by measure_chains.
ChainSheet build_chain_sheet(LinkTableView links, SeparatorView separators);

// Writes the chains into `out`, a zero-filled rows() x cols() column-major
// matrix sized by the caller.
void write_chain_sheet(const ChainSheet& sheet, double* out);

}  // namespace flowlink::chainsheet
