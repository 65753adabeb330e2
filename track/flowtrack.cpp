// track_movie: validation, candidate search, parts, the exact solve on
// several threads, a second pass for drift, and the numbering.
#include "track/flowtrack.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <numeric>
#include <optional>
#include <string>

#include "common/errors.hpp"
#include "track/candidates.hpp"
#include "track/cover_solver.hpp"
#include "track/frame_grid.hpp"
#include "track/memory.hpp"
#include "track/movie.hpp"
#include "track/numbering.hpp"
#include "track/pacer.hpp"
#include "track/parallel.hpp"
#include "track/parts.hpp"

namespace flowlink::track {
namespace {

std::string count_text(std::uint64_t value) { return std::to_string(value); }

std::string seconds_text(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

class Reporter {
public:
    Reporter(const TrackOptions& options, const TrackHooks& hooks) : on_(options.verbose && hooks.print), hooks_(hooks) {}
    bool on() const { return on_; }
    void line(const std::string& text) const
    {
        if (on_) hooks_.print("flowtrack: " + text + "\n");
    }

private:
    bool on_;
    const TrackHooks& hooks_;
};

std::uint64_t candidate_limit(const TrackOptions& options)
{
    if (options.max_candidates != 0) return options.max_candidates;
    const std::uint64_t memory = physical_memory();
    // Without a figure from the system, a limit that a small machine holds.
    return memory == 0 ? (std::uint64_t{1} << 26) : memory / BYTES_PER_CANDIDATE;
}

// The parts in batches for the threads: large parts first (they decide the
// wall time), small ones grouped so that each batch has a fair share of rows.
std::vector<std::vector<std::uint32_t>> batch_parts(const Parts& parts)
{
    std::vector<std::uint32_t> order(parts.count());
    std::iota(order.begin(), order.end(), 0u);
    const auto rows = [&](std::uint32_t p) { return parts.begin[p + 1] - parts.begin[p]; };
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return rows(a) > rows(b); });
    std::vector<std::vector<std::uint32_t>> batches;
    std::uint64_t held = ROWS_PER_BATCH;
    for (const std::uint32_t p : order) {
        if (held >= ROWS_PER_BATCH) {
            batches.emplace_back();
            held = 0;
        }
        batches.back().push_back(p);
        held += rows(p);
    }
    return batches;
}

// One solve: the candidates and the flow over them (which refers to them).
struct Pass {
    CandidateLinks links;
    std::optional<CoverFlow> flow;
    std::size_t largest_part = 0;
};

class MovieTracker {
public:
    MovieTracker(const Movie& movie, const TrackOptions& options, const TrackHooks& hooks)
        : movie_(movie), options_(options), hooks_(hooks), report_(options, hooks),
          threads_(thread_count(options.threads)), limit_(candidate_limit(options))
    {
        half_end_ = integer_cost(options.end_cost / 2);
        costs_.end = 2 * half_end_;
        costs_.divisions = options.divisions;
        costs_.second_out = integer_cost(options.division_cost) + half_end_;
        costs_.merges = options.merges;
        costs_.second_in = integer_cost(options.merge_cost) + half_end_;
    }

    TrackResult run()
    {
        TrackResult result;
        report_.line(count_text(movie_.count) + " detections in " + count_text(movie_.frames.size()) + " frames, " +
                     std::to_string(movie_.dims) + "-D; " + std::to_string(threads_) + " threads");
        auto start = Clock::now();
        const FrameGrids grids(movie_, options_.max_distance);
        result.time_candidates += seconds_since(start);

        LinkModel model;
        model.linear = options_.motion == Motion::linear;
        model.max_distance = options_.max_distance;
        model.max_gap = options_.max_gap;
        model.gap_cost = options_.gap_cost;
        model.worth_limit = costs_.end;
        auto pass = std::make_unique<Pass>();
        solve_pass(grids, model, result, *pass);
        std::array<std::vector<double>, 3> velocity;
        if (options_.motion == Motion::drift) {
            start = Clock::now();
            velocity = branch_velocities(movie_, *pass->flow, number_branches(movie_, *pass->flow));
            result.time_numbering += seconds_since(start);
            pass.reset();
            pass = std::make_unique<Pass>();
            model.velocity = &velocity;
            report_.line("second pass with each track's mean velocity");
            solve_pass(grids, model, result, *pass);
        }

        start = Clock::now();
        const Branches branches = number_branches(movie_, *pass->flow);
        fill_result(movie_, *pass->flow, branches, costs_, half_end_, result);
        result.candidates = pass->links.within_gate;
        result.largest_part = pass->largest_part;
        result.time_numbering += seconds_since(start);
        report_.line(count_text(result.tracks) + " tracks, " + count_text(result.links.size()) + " links, " +
                     count_text(result.gaps_closed) + " gaps closed; numbering " + seconds_text(result.time_numbering));
        return result;
    }

private:
    void solve_pass(const FrameGrids& grids, const LinkModel& model, TrackResult& result, Pass& pass)
    {
        auto start = Clock::now();
        ParallelRun run;
        run.threads = threads_;
        run.interrupt = &hooks_.interrupt;
        pass.links = find_candidates(movie_, grids, model, limit_, run);
        if (pass.links.refused)
            throw OutOfMemory("the parameters make " + count_text(pass.links.within_gate) +
                              " candidate links, more than " +
                              (options_.max_candidates != 0
                                   ? "MaxCandidates (" + count_text(limit_) + ")"
                                   : "the " + count_text(limit_) + " that memory holds at " +
                                         count_text(BYTES_PER_CANDIDATE) + " bytes each") +
                              "; use a smaller MaxDistance or MaxGap.");
        result.time_candidates += seconds_since(start);
        report_.line(count_text(pass.links.within_gate) + " candidate links within the gate, " +
                     count_text(pass.links.target.size()) + " worth keeping; " +
                     seconds_text(result.time_candidates));

        start = Clock::now();
        hooks_.interrupt.check();
        const Parts parts = find_parts(pass.links, movie_.count);
        pass.largest_part = parts.largest;
        hooks_.interrupt.check();
        pass.flow.emplace(pass.links, movie_.count, costs_);
        solve_parts(parts, *pass.flow);
        result.time_solve += seconds_since(start);
        report_.line(count_text(parts.count()) + " parts, the largest with " + count_text(parts.largest) +
                     " detections; solved in " + seconds_text(seconds_since(start)));
    }

    void solve_parts(const Parts& parts, CoverFlow& flow)
    {
        const auto batches = batch_parts(parts);
        const std::size_t rows = parts.rows.size();
        std::atomic<std::uint64_t> done{0};
        ParallelRun run;
        run.threads = rows >= ROWS_FOR_THREADS ? threads_ : 1;
        run.interrupt = &hooks_.interrupt;
        const auto start = Clock::now();
        auto last = start;
        if (report_.on())
            run.progress = [&] {
                if (seconds_since(last) < PROGRESS_SECONDS) return;
                last = Clock::now();
                report_.line("solved " + count_text(done.load()) + " of " + count_text(rows) + " rows, " +
                             seconds_text(seconds_since(start)));
            };
        run_tasks(run, batches.size(), [&](std::size_t b, Ticker& ticker) {
            PathSearch search(flow);
            for (const std::uint32_t p : batches[b]) {
                for (std::uint64_t r = parts.begin[p]; r < parts.begin[p + 1]; ++r) {
                    ticker.tick();
                    search.enter_row(parts.rows[r]);
                }
                done.fetch_add(parts.begin[p + 1] - parts.begin[p], std::memory_order_relaxed);
            }
        });
    }

    const Movie& movie_;
    const TrackOptions& options_;
    const TrackHooks& hooks_;
    Reporter report_;
    unsigned threads_;
    std::uint64_t limit_;
    std::int64_t half_end_ = 0;
    CoverCosts costs_;
};

}  // namespace

TrackResult track_movie(const Detections& movie, const TrackOptions& options, const TrackHooks& hooks)
{
    check_options(options);
    const Movie sorted = sort_movie(movie);
    if (sorted.count == 0) return TrackResult{};
    MovieTracker tracker(sorted, options, hooks);
    return tracker.run();
}

}  // namespace flowlink::track
