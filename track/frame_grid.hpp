// Uniform grids over the detections of each frame, for gated neighbour
// queries (never all pairs).
//
// Every frame's detections are ordered by cell (the cells of the frame's
// bounding box, numbered x fastest). The cell is the base radius, or up to
// twice that in sparse frames, so that a cell holds about a detection: a
// query scans few cells, and few points beyond the gate. A frame with few
// cells per detection keeps a start per cell; one spread thin (clusters far
// apart) keeps its occupied cells, found by binary search.
//
// Invariant: a query visits every detection of the frame within `radius` of
// the query point (it may visit more; the caller applies the exact gate):
// it scans ceil(radius / cell) cells each way, and cells are slightly wider
// than the base radius so that rounding never moves a point across a cell
// border unseen.
// Build O(N) (dense frames) or O(N log N); a query O(cells scanned + points
// in them), for sparse frames O(min(rows scanned x log occupied cells,
// occupied cells) + points).
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "track/defaults.hpp"
#include "track/movie.hpp"
#include "track/parallel.hpp"

namespace flowlink::track {

class FrameGrids {
public:
    // `base` is the smallest radius that queries will use (max_distance).
    // Frames are built on the run's threads.
    FrameGrids(const Movie& movie, double base, const ParallelRun& run);

    // Calls visit(k, point) for the detections k (sorted order) of frame run
    // `f` in the cells within `radius` of `query`; point[d] is coordinate d
    // of k.
    template <class Visit>
    void visit(std::size_t f, const double* query, double radius, Visit&& visit) const;

    // The detections of frame run f in cell order (sorted indices): sources
    // searched in this order find their neighbours in nearby memory.
    const std::uint32_t* members(std::size_t f) const { return member_.data() + (grids_[f].end - size_[f]); }
    std::size_t size(std::size_t f) const { return size_[f]; }

private:
    struct Grid {
        std::array<double, 3> origin{};
        double cell = 1;
        std::array<std::int64_t, 3> cells{1, 1, 1};
        bool dense = true;
        std::vector<std::uint32_t> start;    // dense: per cell, and the end; sparse: per occupied cell
        std::vector<std::uint64_t> cell_id;  // sparse: the occupied cells, increasing
        std::uint32_t end = 0;               // the frame's members end here
    };

    void build(const Movie& movie, std::size_t f, double smallest, double base, std::vector<std::uint64_t>& ids,
               std::vector<std::pair<std::uint64_t, std::uint32_t>>& sorted);

    // The members in cells first..last of one row of cells.
    void run_range(const Grid& grid, std::uint64_t first, std::uint64_t last, std::uint32_t& begin,
                   std::uint32_t& end) const
    {
        if (grid.dense) {
            begin = grid.start[first];
            end = grid.start[last + 1];
            return;
        }
        const auto ids = grid.cell_id.begin();
        const auto ids_end = grid.cell_id.end();
        const auto lo = std::lower_bound(ids, ids_end, first);
        const auto hi = std::upper_bound(lo, ids_end, last);
        begin = end = 0;
        if (lo == hi) return;
        begin = grid.start[static_cast<std::size_t>(lo - ids)];
        end = hi == ids_end ? grid.end : grid.start[static_cast<std::size_t>(hi - ids)];
    }

    int dims_;
    std::vector<Grid> grids_;
    std::vector<std::uint32_t> size_;        // detections per frame run
    std::vector<std::uint32_t> member_;      // sorted index of the detections, by frame then cell
    std::array<std::vector<double>, 3> point_;  // their coordinates, same order
};

template <class Visit>
void FrameGrids::visit(std::size_t f, const double* query, double radius, Visit&& visit) const
{
    const Grid& grid = grids_[f];
    // Cells scanned each way; a huge radius scans the whole box.
    const double reach = std::min(std::ceil(radius / grid.cell), static_cast<double>(GRID_CELLS_PER_DIMENSION));
    std::array<std::int64_t, 3> lo{0, 0, 0};
    std::array<std::int64_t, 3> hi{0, 0, 0};
    for (int d = 0; d < dims_; ++d) {
        const auto k = static_cast<std::size_t>(d);
        const double t = std::floor((query[d] - grid.origin[k]) / grid.cell);
        const double top = static_cast<double>(grid.cells[k] - 1);
        const double low = std::max(t - reach, 0.0);
        const double high = std::min(t + reach, top);
        if (!(low <= high)) return;
        lo[k] = static_cast<std::int64_t>(low);
        hi[k] = static_cast<std::int64_t>(high);
    }
    const auto width = static_cast<std::uint64_t>(grid.cells[0]);
    const auto height = static_cast<std::uint64_t>(grid.cells[1]);
    double point[3] = {0, 0, 0};
    const auto visit_members = [&](std::uint32_t begin, std::uint32_t end) {
        for (std::uint32_t p = begin; p < end; ++p) {
            for (int d = 0; d < dims_; ++d) point[d] = point_[static_cast<std::size_t>(d)][p];
            visit(member_[p], static_cast<const double*>(point));
        }
    };
    const auto rows = static_cast<std::uint64_t>(hi[1] - lo[1] + 1) * static_cast<std::uint64_t>(hi[2] - lo[2] + 1);
    if (!grid.dense && rows > grid.cell_id.size()) {
        // A wide gate over a frame of few occupied cells: test those cells
        // instead of looking up every row of the box.
        for (std::size_t c = 0; c < grid.cell_id.size(); ++c) {
            const std::uint64_t id = grid.cell_id[c];
            const auto x = static_cast<std::int64_t>(id % width);
            const auto y = static_cast<std::int64_t>(id / width % height);
            const auto z = static_cast<std::int64_t>(id / width / height);
            if (x < lo[0] || x > hi[0] || y < lo[1] || y > hi[1] || z < lo[2] || z > hi[2]) continue;
            visit_members(grid.start[c], c + 1 < grid.cell_id.size() ? grid.start[c + 1] : grid.end);
        }
        return;
    }
    for (std::int64_t z = lo[2]; z <= hi[2]; ++z) {
        for (std::int64_t y = lo[1]; y <= hi[1]; ++y) {
            const std::uint64_t row = (static_cast<std::uint64_t>(z) * height + static_cast<std::uint64_t>(y)) * width;
            std::uint32_t begin = 0;
            std::uint32_t end = 0;
            run_range(grid, row + static_cast<std::uint64_t>(lo[0]), row + static_cast<std::uint64_t>(hi[0]), begin, end);
            visit_members(begin, end);
        }
    }
}

}  // namespace flowlink::track
