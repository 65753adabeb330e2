// Uniform grids over the detections of each frame, for gated neighbour
// queries (never all pairs).
//
// Every frame's detections are ordered by cell (the cells of the frame's
// bounding box, numbered x fastest). The cell is the base radius, or up to
// twice that in sparse frames, so that a cell holds about a detection: a
// query scans few cells, and few points beyond the gate. The cell follows
// the gate, not the bounding box: a detection far from the others (an
// outlier) widens the box, not the cells. A frame with few cells per
// detection keeps a start per cell; one spread thin (clusters far apart, an
// outlier) keeps its occupied cells, found by binary search. Only a frame
// spread over more than GRID_INDEX_LIMIT cells gets wider cells.
//
// Invariant: a query visits every detection of the frame within `radius` of
// the query point (it may visit more; the caller applies the exact gate):
// it scans ceil(radius / cell) cells each way, and cells are slightly wider
// than the base radius so that rounding never moves a point across a cell
// border unseen (past GRID_CELLS_PER_DIMENSION cells, a frame's queries
// scan a little further for the rounding in larger cell coordinates).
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
#include "track/fill_later.hpp"
#include "track/movie.hpp"
#include "track/parallel.hpp"

namespace flowlink::track {

class FrameGrids {
public:
    // `base` is the smallest radius that queries will use (max_distance).
    // Frames are built on the run's threads.
    FrameGrids(const Movie& movie, double base, const ParallelRun& run) : FrameGrids(movie, movie.frames, base, run) {}

    // The same over other runs of the sorted detections: runs of whole
    // frames, increasing, that cover the movie.
    FrameGrids(const Movie& movie, const std::vector<FrameRun>& runs, double base, const ParallelRun& run);

    // Calls visit(k, point) for the detections k (sorted order) of run `f`
    // in the cells within `radius` of `query`; point[d] is coordinate d of k.
    template <class Visit>
    void visit(std::size_t f, const double* query, double radius, Visit&& visit) const
    {
        if (dims_ == 1) visit_in<1>(f, query, radius, visit);
        if (dims_ == 2) visit_in<2>(f, query, radius, visit);
        if (dims_ == 3) visit_in<3>(f, query, radius, visit);
    }

    // The same for a movie of `Dims` dimensions, known to the caller: the
    // loops over coordinates unroll.
    template <int Dims, class Visit>
    void visit_in(std::size_t f, const double* query, double radius, Visit&& visit) const;

    // The detections of run f in cell order (sorted indices): sources
    // searched in this order find their neighbours in nearby memory.
    const std::uint32_t* members(std::size_t f) const { return member_.data() + (grids_[f].end - size_[f]); }
    std::size_t size(std::size_t f) const { return size_[f]; }
    // The detections of all runs, run after run, each in cell order.
    const std::uint32_t* order() const { return member_.data(); }

private:
    // A cell's coordinates, slowest first: (z, y, x). Sorted like this the
    // cells of a row of x are consecutive.
    using Cell = std::array<std::int64_t, 3>;

    struct Grid {
        std::array<double, 3> origin{};
        double cell = 1;
        std::array<std::int64_t, 3> cells{1, 1, 1};
        bool dense = true;
        // Cell coordinates past GRID_CELLS_PER_DIMENSION: rounding in them
        // is no longer covered by the cells' margin alone.
        bool wide = false;
        std::vector<std::uint32_t> start;  // dense: per cell, and the end; sparse: per occupied cell
        std::vector<Cell> occupied;        // sparse: the occupied cells, increasing
        std::uint32_t end = 0;             // the run's members end here
    };

    void build(const Movie& movie, const FrameRun& run, std::size_t f, double base, std::vector<Cell>& cells,
               std::vector<std::pair<Cell, std::uint32_t>>& sorted);

    // The members in cells first..last of x in row (z, y) of a sparse grid.
    void sparse_range(const Grid& grid, std::int64_t z, std::int64_t y, std::int64_t first, std::int64_t last,
                      std::uint32_t& begin, std::uint32_t& end) const;

    int dims_;
    std::vector<Grid> grids_;
    std::vector<std::uint32_t> size_;      // detections per run
    FillLaterVector<std::uint32_t> member_;  // sorted index of the detections, by run then cell
    FillLaterVector<double> point_;          // their coordinates, same order, dims_ a detection
};

template <int Dims, class Visit>
void FrameGrids::visit_in(std::size_t f, const double* query, double radius, Visit&& visit) const
{
    const Grid& grid = grids_[f];
    // Cells scanned each way; a huge radius scans the whole box. In a wide
    // grid a point's cell coordinate may be off by its magnitude times a
    // few units of rounding: scan that much further.
    double cells_out = radius / grid.cell;
    if (grid.wide)
        cells_out += (static_cast<double>(std::max({grid.cells[0], grid.cells[1], grid.cells[2]})) + cells_out) * 0x1p-50;
    const double reach = std::min(std::ceil(cells_out), static_cast<double>(GRID_INDEX_LIMIT));
    std::array<std::int64_t, 3> lo{0, 0, 0};
    std::array<std::int64_t, 3> hi{0, 0, 0};
    for (int d = 0; d < Dims; ++d) {
        const auto k = static_cast<std::size_t>(d);
        const double t = std::floor((query[d] - grid.origin[k]) / grid.cell);
        const double top = static_cast<double>(grid.cells[k] - 1);
        const double low = std::max(t - reach, 0.0);
        const double high = std::min(t + reach, top);
        if (!(low <= high)) return;
        lo[k] = static_cast<std::int64_t>(low);
        hi[k] = static_cast<std::int64_t>(high);
    }
    const double* points = point_.data();
    const std::uint32_t* members = member_.data();
    const auto visit_members = [&](std::uint32_t begin, std::uint32_t end) {
        for (std::uint32_t p = begin; p < end; ++p) visit(members[p], points + std::size_t{p} * Dims);
    };
    const double rows = static_cast<double>(hi[1] - lo[1] + 1) * static_cast<double>(hi[2] - lo[2] + 1);
    if (!grid.dense && rows > static_cast<double>(grid.occupied.size())) {
        // A wide gate over a frame of few occupied cells: test those cells
        // instead of looking up every row of the box.
        for (std::size_t c = 0; c < grid.occupied.size(); ++c) {
            const Cell& cell = grid.occupied[c];
            if (cell[2] < lo[0] || cell[2] > hi[0] || cell[1] < lo[1] || cell[1] > hi[1] || cell[0] < lo[2] ||
                cell[0] > hi[2])
                continue;
            visit_members(grid.start[c], c + 1 < grid.occupied.size() ? grid.start[c + 1] : grid.end);
        }
        return;
    }
    if (grid.dense) {
        const std::uint32_t* start = grid.start.data();
        const auto width = static_cast<std::uint64_t>(grid.cells[0]);
        const auto height = static_cast<std::uint64_t>(grid.cells[1]);
        for (std::int64_t z = lo[2]; z <= hi[2]; ++z) {
            for (std::int64_t y = lo[1]; y <= hi[1]; ++y) {
                const std::uint64_t row = (static_cast<std::uint64_t>(z) * height + static_cast<std::uint64_t>(y)) * width;
                visit_members(start[row + static_cast<std::uint64_t>(lo[0])], start[row + static_cast<std::uint64_t>(hi[0]) + 1]);
            }
        }
        return;
    }
    for (std::int64_t z = lo[2]; z <= hi[2]; ++z) {
        for (std::int64_t y = lo[1]; y <= hi[1]; ++y) {
            std::uint32_t begin = 0;
            std::uint32_t end = 0;
            sparse_range(grid, z, y, lo[0], hi[0], begin, end);
            visit_members(begin, end);
        }
    }
}

}  // namespace flowlink::track
