#include "track/frame_grid.hpp"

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

// Frames built per task.
constexpr std::size_t FRAMES_PER_TASK = 8;

}  // namespace

FrameGrids::FrameGrids(const Movie& movie, double base, const ParallelRun& run) : dims_(movie.dims)
{
    const std::size_t n = movie.count;
    double span = 0;
    for (const FrameRun& frame : movie.frames)
        for (int d = 0; d < dims_; ++d) {
            const auto& c = movie.coord[static_cast<std::size_t>(d)];
            const auto [lo, hi] = std::minmax_element(c.begin() + frame.begin, c.begin() + frame.end);
            span = std::max(span, *hi - *lo);
        }
    // Cells never so small that a frame would need more per dimension than the limit.
    const double smallest = std::max(base * CELL_MARGIN, span / static_cast<double>(GRID_CELLS_PER_DIMENSION - 2));

    member_.resize(n);
    for (int d = 0; d < dims_; ++d) point_[static_cast<std::size_t>(d)].resize(n);
    grids_.resize(movie.frames.size());
    size_.resize(movie.frames.size());
    ParallelRun build_run = run;
    if (n < DETECTIONS_FOR_THREADS) build_run.threads = 1;
    const std::size_t tasks = (movie.frames.size() + FRAMES_PER_TASK - 1) / FRAMES_PER_TASK;
    run_tasks(build_run, tasks, [&](std::size_t t, Ticker& ticker) {
        std::vector<std::uint64_t> ids;
        std::vector<std::pair<std::uint64_t, std::uint32_t>> sorted;
        const std::size_t end = std::min(movie.frames.size(), (t + 1) * FRAMES_PER_TASK);
        for (std::size_t f = t * FRAMES_PER_TASK; f < end; ++f) {
            ticker.tick();
            build(movie, f, smallest, base, ids, sorted);
        }
    });
}

void FrameGrids::build(const Movie& movie, std::size_t f, double smallest, double base,
                       std::vector<std::uint64_t>& ids, std::vector<std::pair<std::uint64_t, std::uint32_t>>& sorted)
{
    const FrameRun& run = movie.frames[f];
    const std::size_t size = run.end - run.begin;
    Grid& grid = grids_[f];
    grid.end = run.end;
    size_[f] = static_cast<std::uint32_t>(size);
    std::array<double, 3> extent{0, 0, 0};
    double volume = 1;
    for (int d = 0; d < dims_; ++d) {
        const auto k = static_cast<std::size_t>(d);
        const auto& c = movie.coord[k];
        const auto [lo, hi] = std::minmax_element(c.begin() + run.begin, c.begin() + run.end);
        grid.origin[k] = *lo;
        extent[k] = *hi - *lo;
        volume *= extent[k];
    }
    // About a detection a cell, within [1, SPARSE_CELL_RADII] base radii.
    const double even = std::pow(volume / static_cast<double>(size), 1.0 / dims_);
    grid.cell = std::max(smallest, std::min(even, SPARSE_CELL_RADII * base * CELL_MARGIN));
    std::uint64_t total = 1;
    for (int d = 0; d < dims_; ++d) {
        const auto k = static_cast<std::size_t>(d);
        grid.cells[k] = static_cast<std::int64_t>(std::floor(extent[k] / grid.cell)) + 1;
        grid.cells[k] = std::min(grid.cells[k], GRID_CELLS_PER_DIMENSION);
        total *= static_cast<std::uint64_t>(grid.cells[k]);
    }
    ids.resize(size);
    for (std::size_t i = 0; i < size; ++i) {
        const std::size_t k = run.begin + i;
        std::uint64_t id = 0;
        for (int d = dims_ - 1; d >= 0; --d) {
            const auto dd = static_cast<std::size_t>(d);
            double t = std::floor((movie.coord[dd][k] - grid.origin[dd]) / grid.cell);
            t = std::min(std::max(t, 0.0), static_cast<double>(grid.cells[dd] - 1));
            id = id * static_cast<std::uint64_t>(grid.cells[dd]) + static_cast<std::uint64_t>(t);
        }
        ids[i] = id;
    }
    const auto place = [&](std::uint32_t slot, std::size_t i) {
        const std::size_t k = run.begin + i;
        member_[slot] = static_cast<std::uint32_t>(k);
        for (int d = 0; d < dims_; ++d)
            point_[static_cast<std::size_t>(d)][slot] = movie.coord[static_cast<std::size_t>(d)][k];
    };
    grid.dense = total <= DENSE_CELLS_PER_DETECTION * size + 64;
    if (grid.dense) {
        // Counting sort by cell; rows keep their order within a cell.
        grid.start.assign(total + 1, 0);
        std::uint32_t* start = grid.start.data();
        for (std::size_t i = 0; i < size; ++i) ++start[ids[i] + 1];
        start[0] = run.begin;
        for (std::uint64_t c = 0; c < total; ++c) start[c + 1] += start[c];
        for (std::size_t i = 0; i < size; ++i) place(start[ids[i]]++, i);
        // The fill moved each start to the next cell's: shift back.
        for (std::uint64_t c = total; c > 0; --c) start[c] = start[c - 1];
        start[0] = run.begin;
        return;
    }
    sorted.resize(size);
    for (std::size_t i = 0; i < size; ++i) sorted[i] = {ids[i], static_cast<std::uint32_t>(i)};
    std::sort(sorted.begin(), sorted.end());
    for (std::size_t i = 0; i < size; ++i) {
        const auto slot = static_cast<std::uint32_t>(run.begin + i);
        place(slot, sorted[i].second);
        if (i == 0 || sorted[i].first != sorted[i - 1].first) {
            grid.cell_id.push_back(sorted[i].first);
            grid.start.push_back(slot);
        }
    }
}

}  // namespace flowlink::track
