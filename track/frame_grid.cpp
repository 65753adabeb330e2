#include "track/frame_grid.hpp"
#include "track/work_share.hpp"

#include <cmath>
#include <utility>

namespace flowlink::track {
namespace {

// The cell just above the gate radius: a point within the radius of another
// is then at most one cell away per dimension even after rounding.
constexpr double CELL_MARGIN = 1.0 + 1e-6;

// Cells of sparse frames grow up to this many base radii: wider ones would
// scan too many points beyond the gate where detections cluster.
constexpr double SPARSE_CELL_RADII = 2.0;

// Detections built per task, at least: a task of few small frames would
// cost more to hand out than to build.
constexpr std::size_t DETECTIONS_PER_TASK = 8192;

// The runs cut into tasks of whole runs, about `size` detections each: the
// first run of each task, and the end.
std::vector<std::size_t> cut_tasks(const std::vector<FrameRun>& runs, std::size_t size)
{
    std::vector<std::size_t> first{0};
    std::size_t held = 0;
    for (std::size_t f = 0; f < runs.size(); ++f) {
        if (held >= size) {
            first.push_back(f);
            held = 0;
        }
        held += runs[f].end - runs[f].begin;
    }
    first.push_back(runs.size());
    return first;
}

}  // namespace

FrameGrids::FrameGrids(const Movie& movie, const std::vector<FrameRun>& runs, double base, const ParallelRun& run)
    : dims_(movie.dims)
{
    const std::size_t n = movie.count;
    // Filled by the tasks, each its runs' part.
    member_.resize(n);
    point_.resize(n * static_cast<std::size_t>(dims_));
    grids_.resize(runs.size());
    size_.resize(runs.size());
    // A frame's build takes a few steps a detection.
    const ParallelRun build_run = run_for(run, 8 * n);
    const std::vector<std::size_t> first =
        cut_tasks(runs, std::max(DETECTIONS_PER_TASK, n / (4 * std::size_t{std::max(1u, build_run.threads)})));
    run_tasks(build_run, first.size() - 1, [&](std::size_t t, Ticker& ticker) {
        std::vector<Cell> cells;
        std::vector<std::pair<Cell, std::uint32_t>> sorted;
        for (std::size_t f = first[t]; f < first[t + 1]; ++f) {
            ticker.tick();
            build(movie, runs[f], f, base, cells, sorted);
        }
    });
}

void FrameGrids::build(const Movie& movie, const FrameRun& run, std::size_t f, double base, std::vector<Cell>& cells,
                       std::vector<std::pair<Cell, std::uint32_t>>& sorted)
{
    const std::size_t size = run.end - run.begin;
    const std::size_t from = run.begin;
    Grid& grid = grids_[f];
    grid.end = run.end;
    size_[f] = static_cast<std::uint32_t>(size);
    std::array<double, 3> extent{0, 0, 0};
    double volume = 1;
    double widest = 0;
    for (int d = 0; d < dims_; ++d) {
        const auto k = static_cast<std::size_t>(d);
        const auto& c = movie.coord[k];
        const auto [lo, hi] = std::minmax_element(c.begin() + static_cast<std::ptrdiff_t>(from),
                                                  c.begin() + static_cast<std::ptrdiff_t>(from + size));
        grid.origin[k] = *lo;
        extent[k] = *hi - *lo;
        volume *= extent[k];
        widest = std::max(widest, extent[k]);
    }
    // About a detection a cell, within [1, SPARSE_CELL_RADII] base radii;
    // wider only where the frame spans more cells than coordinates hold.
    const double even = std::pow(volume / static_cast<double>(size), 1.0 / dims_);
    grid.cell = std::max(base * CELL_MARGIN, std::min(even, SPARSE_CELL_RADII * base * CELL_MARGIN));
    grid.cell = std::max(grid.cell, widest / static_cast<double>(GRID_INDEX_LIMIT - 2));
    double total = 1;
    for (int d = 0; d < dims_; ++d) {
        const auto k = static_cast<std::size_t>(d);
        grid.cells[k] = static_cast<std::int64_t>(std::floor(extent[k] / grid.cell)) + 1;
        grid.cells[k] = std::min(grid.cells[k], GRID_INDEX_LIMIT);
        grid.wide = grid.wide || grid.cells[k] > GRID_CELLS_PER_DIMENSION;
        total *= static_cast<double>(grid.cells[k]);
    }
    cells.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        Cell cell{0, 0, 0};
        for (int d = 0; d < dims_; ++d) {
            const auto k = static_cast<std::size_t>(d);
            double t = std::floor((movie.coord[k][from + i] - grid.origin[k]) / grid.cell);
            t = std::min(std::max(t, 0.0), static_cast<double>(grid.cells[k] - 1));
            cell[2 - k] = static_cast<std::int64_t>(t);
        }
        cells[i] = cell;
    }
    const auto place = [&](std::uint32_t slot, std::size_t i) {
        member_[slot] = static_cast<std::uint32_t>(from + i);
        for (int d = 0; d < dims_; ++d)
            point_[std::size_t{slot} * static_cast<std::size_t>(dims_) + static_cast<std::size_t>(d)] =
                movie.coord[static_cast<std::size_t>(d)][from + i];
    };
    grid.dense = total <= static_cast<double>(DENSE_CELLS_PER_DETECTION * size + 64);
    if (grid.dense) {
        // Counting sort by cell; rows keep their order within a cell.
        const auto count = static_cast<std::uint64_t>(total);
        const auto width = static_cast<std::uint64_t>(grid.cells[0]);
        const auto height = static_cast<std::uint64_t>(grid.cells[1]);
        const auto id = [&](const Cell& c) {
            return (static_cast<std::uint64_t>(c[0]) * height + static_cast<std::uint64_t>(c[1])) * width +
                   static_cast<std::uint64_t>(c[2]);
        };
        grid.start.assign(count + 1, 0);
        std::uint32_t* start = grid.start.data();
        for (std::size_t i = 0; i < size; ++i) ++start[id(cells[i]) + 1];
        start[0] = run.begin;
        for (std::uint64_t c = 0; c < count; ++c) start[c + 1] += start[c];
        for (std::size_t i = 0; i < size; ++i) place(start[id(cells[i])]++, i);
        // The fill moved each start to the next cell's: shift back.
        for (std::uint64_t c = count; c > 0; --c) start[c] = start[c - 1];
        start[0] = run.begin;
        return;
    }
    sorted.resize(size);
    for (std::size_t i = 0; i < size; ++i) sorted[i] = {cells[i], static_cast<std::uint32_t>(i)};
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < size; ++i) {
        const auto slot = static_cast<std::uint32_t>(from + i);
        place(slot, sorted[i].second);
        if (i == 0 || sorted[i].first != sorted[i - 1].first) {
            grid.occupied.push_back(sorted[i].first);
            grid.start.push_back(slot);
        }
    }
}

void FrameGrids::sparse_range(const Grid& grid, std::int64_t z, std::int64_t y, std::int64_t first, std::int64_t last,
                              std::uint32_t& begin, std::uint32_t& end) const
{
    const auto cells = grid.occupied.begin();
    const auto cells_end = grid.occupied.end();
    const auto lo = std::lower_bound(cells, cells_end, Cell{z, y, first});
    const auto hi = std::upper_bound(lo, cells_end, Cell{z, y, last});
    begin = end = 0;
    if (lo == hi) return;
    begin = grid.start[static_cast<std::size_t>(lo - cells)];
    end = hi == cells_end ? grid.end : grid.start[static_cast<std::size_t>(hi - cells)];
}

}  // namespace flowlink::track
