// track_movie: validation, candidate search, parts, the exact solve on
// several threads, a second pass for drift, and the numbering.
#include "track/flowtrack.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <memory>
#include <numeric>
#include <optional>
#include <utility>
#include <string>

#include "common/errors.hpp"
#include "track/candidates.hpp"
#include "track/cover_solver.hpp"
#include "track/defaults.hpp"
#include "track/entry_plan.hpp"
#include "track/frame_grid.hpp"
#include "track/memory.hpp"
#include "track/model.hpp"
#include "track/movie.hpp"
#include "track/numbering.hpp"
#include "track/options.hpp"
#include "track/pacer.hpp"
#include "track/parallel.hpp"
#include "track/parts.hpp"
#include "track/windows.hpp"

namespace flowlink::track {
namespace {

std::string count_text(std::uint64_t value) { return std::to_string(value); }

// Three decimals, so 0.1284 prints as "0.128 s"; snprintf cuts a longer text to the buffer instead
// of writing past it.
std::string seconds_text(double seconds)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f s", seconds);
    return text;
}

// Whether to print is settled once, at construction: it takes both the verbose option and a print
// hook. Text passed to line() is built even when nothing prints, so costlier reporting, such as
// the progress callbacks, is set up only after asking on().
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

// A limit of 0 in the options means "derive it from the machine": with 16 GiB of memory and 64
// bytes a candidate that is 2^34 / 2^6 = 268,435,456 links. The fallback of 2^26 links stands for
// 4 GiB at the same rate.
std::uint64_t candidate_limit(const TrackOptions& options)
{
    if (options.max_candidates != 0) return options.max_candidates;
    const std::uint64_t memory = physical_memory();
    // Without a figure from the system, a limit that a small machine holds.
    return memory == 0 ? (std::uint64_t{1} << 26) : memory / BYTES_PER_CANDIDATE;
}

// What a user would want to know about the frames: numbers that all step
// by a multiple of k > 1 (frames 0, 10, 20...: links between them skip
// k - 1 frames, or cannot be made), or no candidate link at all.
std::vector<Notice> frame_notices(const Movie& movie, const TrackOptions& options, std::size_t candidates,
                                  Spelling spelling)
{
    const auto name = [spelling](std::string_view option) { return spelled(option, spelling); };
    if (movie.frames.size() < 2) return {};
    std::uint64_t step = 0;
    // gcd(0, x) is x, so the first difference becomes the step and later ones can only shrink it:
    // frames 0, 10, 25 give 10, then gcd(10, 15) = 5. The cast to unsigned relies on the frames
    // being in increasing order.
    for (std::size_t k = 1; k < movie.frames.size(); ++k)
        step = std::gcd(step, static_cast<std::uint64_t>(movie.frames[k].value - movie.frames[k - 1].value));
    const auto frames = [](std::uint64_t count) { return std::to_string(count) + (count == 1 ? " frame" : " frames"); };
    // A link that skips g frames spans g + 1, hence the one added to MaxGap.
    const std::uint64_t span = static_cast<std::uint64_t>(options.max_gap) + 1;
    if (step > 1) {
        const std::string k = std::to_string(step);
        // With a step of 10, MaxGap 3 spans 4 frames and reaches nothing, while MaxGap 9 spans 10
        // and reaches the next frame by skipping 9. This notice returns first, since a common step
        // also explains a movie without candidates.
        const std::string effect =
            span < step ? "a link spans at most " + name("MaxGap") + " + 1 = " + frames(span) + ", so none can be made"
                        : "each link between them skips " + frames(step - 1) + " and pays " + name("GapCost") +
                              " for each";
        return {{Notice::Kind::frames, "every frame number differs from the next by a multiple of " + k + ": " + effect +
                ". If they are consecutive frames, divide the frame numbers by " + k + "."}};
    }
    if (candidates == 0)
        return {{Notice::Kind::frames, "no detection has another within " + name("MaxDistance") + " in the next " +
                                           frames(span) + " (" + name("MaxGap") +
                                           " + 1): nothing is linked, every detection is a track of its own."}};
    return {};
}

// One solve: the candidates and the flow over them (which refers to them).
struct Pass {
    // Declared before the flow, so destroyed after it. The flow holds a reference to this very
    // object, which is why a Pass is kept behind a unique_ptr: handing the pointer on leaves the
    // links at their address.
    CandidateLinks links;
    // Optional because the flow can be built only once the candidate links are complete;
    // solve_pass emplaces it then.
    std::optional<CoverFlow> flow;
    // The largest connected part, which may differ from the size the progress report gives for the
    // largest part of the flow problem.
    std::size_t largest_part = 0;
};

// Runs the exact solve of one movie and keeps its state until the tracks are numbered. solve()
// leaves the last pass in pass_ and the times in result_; chosen() reads that pass, and number()
// moves both out. The order is therefore solve(), then chosen() as often as wanted, then number()
// once; after that a new solve() is needed.
class MovieTracker {
public:
    MovieTracker(const Movie& movie, const TrackOptions& options, const TrackHooks& hooks, const PassInputs& inputs)
        : movie_(movie), options_(options), hooks_(hooks), inputs_(inputs), report_(options, hooks),
          threads_(thread_count(options.threads)), limit_(candidate_limit(options))
    {
        fit_threads();
        // Half of EndCost is converted to an integer and then doubled, so the whole is even and
        // its half exact. Converting the whole first could give an odd number, whose half would
        // lose a unit.
        half_end_ = integer_cost(options.end_cost / 2);
        costs_.end = 2 * half_end_;
        costs_.divisions = options.divisions;
        // The second unit out of a detection carries half an EndCost besides the division's own
        // cost. With EndCost 1,000,000 and DivisionCost 200,000 units it costs 700,000, so a
        // second link of cost c to a detection without a predecessor pays when c - 1,000,000 +
        // 700,000 < 0, that is, below 300,000.
        costs_.second_out = integer_cost(options.division_cost) + half_end_;
        costs_.merges = options.merges;
        costs_.second_in = integer_cost(options.merge_cost) + half_end_;
    }

    // The exact solve; its numbering waits for number().
    void solve()
    {
        // On a retry the failed run's pass may still be held here. It is freed before anything new
        // is allocated, and the result is cleared so that the times of the failed run are not
        // added to those of the next.
        pass_.reset();
        result_ = TrackResult{};
        TrackResult& result = result_;
        report_.line(count_text(movie_.count) + " detections in " + count_text(movie_.frames.size()) + " frames, " +
                     std::to_string(movie_.dims) + "-D; " + std::to_string(threads_) +
                     (threads_ == 1 ? " thread" : " threads") + thread_note_);
        auto start = Clock::now();
        // Built once for both passes of drift: the grids depend on the movie and the gate, not on
        // the velocities that change between passes.
        const FrameGrids grids(movie_, options_.max_distance, parallel_run(threads_));
        result.time_candidates += seconds_since(start);

        LinkModel model;
        model.linear = options_.motion == Motion::linear;
        model.max_distance = options_.max_distance;
        model.max_gap = options_.max_gap;
        model.gap_cost = options_.gap_cost;
        model.log_gap_cost = inputs_.log_gap_cost;
        model.gap_open_cost = inputs_.gap_open_cost;
        model.sources = inputs_.sources;
        model.growth = inputs_.growth;
        model.second = inputs_.second;
        model.moving_start = inputs_.moving_start;
        model.growth_both = inputs_.growth_both;
        model.velocity = inputs_.velocity;
        // A link costing EndCost or more cannot improve the cover, as its arc cost c - EndCost
        // would not be negative, so the search need not keep it.
        model.worth_limit = costs_.end;
        const std::vector<double>& weights =
            inputs_.feature_weights != nullptr ? *inputs_.feature_weights : options_.feature_weights;
        // Weights given with the pass take precedence over the options'. The model gets features
        // only if some weight is positive; with all weights zero they could not change a cost.
        if (!movie_.feature.empty() && std::any_of(weights.begin(), weights.end(), [](double w) { return w > 0; })) {
            model.features = &movie_.feature;
            model.feature_weights = weights;
        }
        // A reference to the member, so the pass made last is the one that chosen() and number()
        // find, whether there were one or two.
        auto& pass = pass_;
        pass = std::make_unique<Pass>();
        solve_pass(grids, model, result, *pass);
        // The model points to this array during the second pass, so it is declared in the scope of
        // the whole solve and not inside the branch that fills it.
        std::array<std::vector<double>, 3> velocity;
        if (options_.motion == Motion::drift) {
            start = Clock::now();
            // Numbering the first pass's branches is needed only to average their velocities; it
            // must happen while that pass's flow still exists.
            velocity = branch_velocities(movie_, *pass->flow, number_branches(movie_, *pass->flow));
            result.time_numbering += seconds_since(start);
            // The first pass is freed before the second is allocated, so the candidate links of
            // both are not in memory together.
            pass.reset();
            pass = std::make_unique<Pass>();
            model.velocity = &velocity;
            report_.line("second pass with each track's mean velocity");
            solve_pass(grids, model, result, *pass);
        }
    }

    // The links the solve chose, by source and then target (sorted order).
    std::vector<ChosenLink> chosen() const
    {
        std::vector<ChosenLink> links;
        const CoverFlow& flow = *pass_->flow;
        for (std::size_t k = 0; k < movie_.count; ++k) {
            std::array<std::uint32_t, 2> succ = flow.successors(k);
            // The two successor slots need not be in target order. NONE is the largest 32-bit
            // value, so the swap also moves an absent successor last: {9, 4} becomes {4, 9}, and
            // {NONE, 7} becomes {7, NONE}. With sources visited in order, the list comes out
            // sorted by source and then target.
            if (succ[1] < succ[0]) std::swap(succ[0], succ[1]);
            for (const std::uint32_t t : succ)
                if (t != CoverFlow::NONE) links.push_back({static_cast<std::uint32_t>(k), t});
        }
        return links;
    }

    // Covers solve() alone: number() adds its time to the result it has moved out, not to this
    // one. The numbering time here is thus that of drift's first pass, and zero without drift.
    const TrackResult& times() const { return result_; }

    // The solve's result: its tracks numbered, its links by input row. The
    // solve is spent.
    TrackResult number()
    {
        TrackResult result = std::move(result_);
        // Owned by this call from here on, so the pass is freed on return and also when numbering
        // throws. A caller that wants to try again after running out of memory must therefore
        // solve again first.
        const std::unique_ptr<Pass> pass = std::move(pass_);
        auto start = Clock::now();
        const Branches branches = number_branches(movie_, *pass->flow);
        fill_result(movie_, *pass->flow, branches, costs_, half_end_, result);
        // Counts the pairs within the gate, not just those worth keeping. The notice below that no
        // detection has another in reach depends on this: links that were found but cost too much
        // do not trigger it.
        result.candidates = pass->links.within_gate;
        result.largest_part = pass->largest_part;
        result.time_numbering += seconds_since(start);
        report_.line(count_text(result.tracks) + " tracks, " + count_text(result.links.size()) + " links, " +
                     count_text(result.gaps_closed) + " gaps closed; numbering " + seconds_text(result.time_numbering));
        // Assigned, not appended: notices about the model have to be added after this returns, as
        // track_sorted and track_movie do.
        result.warnings = frame_notices(movie_, options_, result.candidates, hooks_.spelling);
        return result;
    }

    // Under an address-space limit a threaded call that ran out of memory
    // may fit on the calling thread alone.
    bool may_retry_alone() const { return threads_ > 1 && address_space_room() != UNLIMITED; }

    // Once threads_ is 1, may_retry_alone() is false, so a tracker falls back at most once and a
    // second failure reaches the caller.
    void go_alone()
    {
        // Reported before the count changes, since the message names the number of threads that
        // failed.
        report_.line("out of memory on " + std::to_string(threads_) +
                     " threads under the address-space limit: once more on one thread");
        threads_ = 1;
        thread_note_.clear();
    }

private:
    std::string name(std::string_view option) const { return spelled(option, hooks_.spelling); }

    // The figure of address_space_room() that means no limit is set; there a retry on one thread
    // is not attempted.
    static constexpr std::uint64_t UNLIMITED = std::numeric_limits<std::uint64_t>::max();

    // Under an address-space limit (ulimit -v) no more threads than their
    // stacks and arenas fit in a share of the room left: the result does
    // not depend on the number, and a call that fits on fewer should not
    // fail for them.
    void fit_threads()
    {
        const unsigned fit = threads_that_fit(threads_);
        if (fit >= threads_) return;
        const unsigned wanted = threads_;
        threads_ = fit;
        // The shifts by 20 turn bytes into units of 2^20, so 314,572,800 bytes print as 300 MB.
        thread_note_ = " (not " + std::to_string(wanted) + ": " + count_text(address_space_room() >> 20) +
                       " MB of address space left under its limit, " + count_text(thread_address_space() >> 20) +
                       " MB a thread)";
    }

    // A run on `threads` threads that polls the user's interrupt.
    ParallelRun parallel_run(unsigned threads) const
    {
        ParallelRun run;
        run.threads = threads;
        // The run keeps a pointer into the hooks, so they must outlive it. The pool may be null,
        // as track_movie sets one up only for movies of middling size.
        run.interrupt = &hooks_.interrupt;
        run.pool = hooks_.workers;
        return run;
    }

    // Finds the candidates, splits them into parts, builds the flow and solves it, in that order,
    // as each step reads what the one before left. Times are added to the result, not set, so two
    // passes of drift sum up.
    void solve_pass(const FrameGrids& grids, const LinkModel& model, TrackResult& result, Pass& pass)
    {
        auto start = Clock::now();
        ParallelRun run = parallel_run(threads_);
        auto last = start;
        if (report_.on())
            run.progress = [&] {
                // The callback may come far more often than a line is wanted; `last` is shared
                // with it by reference and moves on only when a line is printed.
                if (seconds_since(last) < PROGRESS_SECONDS) return;
                last = Clock::now();
                report_.line("finding candidate links, " + seconds_text(seconds_since(start)));
            };
        pass.links = find_candidates(movie_, grids, model, limit_, run);
        // A refused search stopped early, so its links are incomplete and must not reach the flow.
        if (pass.links.refused) throw OutOfMemory(refusal());
        result.time_candidates += seconds_since(start);
        // The time printed is the running total: it includes the grids and, in drift's second
        // pass, the first pass's search.
        report_.line(count_text(pass.links.within_gate) + " candidate links within the gate, " +
                     count_text(pass.links.target.size()) + " worth keeping; " +
                     seconds_text(result.time_candidates));

        start = Clock::now();
        hooks_.interrupt.check();
        const Parts parts = find_parts(pass.links, movie_.count, parallel_run(threads_));
        pass.largest_part = parts.largest_connected;
        hooks_.interrupt.check();
        const double parts_time = seconds_since(start);
        // From here the flow refers to pass.links, which must not be replaced or changed while it
        // exists.
        pass.flow.emplace(pass.links, movie_.count, costs_);
        const double flow_time = seconds_since(start);
        solve_parts(parts, *pass.flow);
        // flow_time is counted from the same start as parts_time, so the difference is the setup
        // alone: 0.150 s after 0.100 s reports 0.050 s.
        report_.line("parts found in " + seconds_text(parts_time) + ", flow set up in " +
                     seconds_text(flow_time - parts_time));
        result.time_solve += seconds_since(start);
        report_.line(count_text(parts.count()) + " independent parts of the flow problem, the largest with " +
                     count_text(parts.largest) + " detections; solved in " + seconds_text(seconds_since(start)));
    }

    // The search stops at the first pair past the limit: the message says
    // the limit passed and what to change, not a count never made.
    std::string refusal() const
    {
        // Both changes shrink the number of pairs in reach. A larger MaxCandidates is suggested
        // only where the user set that limit, as otherwise it comes from the machine's memory.
        const std::string change = "use a smaller " + name("MaxDistance") + " or " + name("MaxGap");
        if (options_.max_candidates != 0)
            return "the parameters make more than " + name("MaxCandidates") + " (" + count_text(limit_) +
                   ") candidate links; " + change + ", or a larger " + name("MaxCandidates") + ".";
        return "the parameters make more than the " + count_text(limit_) + " candidate links that memory holds at " +
               count_text(BYTES_PER_CANDIDATE) + " bytes each; " + change + ".";
    }

    // The rows enter phase by phase, each phase's batches shared among the
    // threads; batches of a phase share no copy, so how they are shared
    // changes no result.
    void solve_parts(const Parts& parts, CoverFlow& flow)
    {
        const std::size_t rows = parts.sources.size();
        std::atomic<std::uint64_t> done{0};
        // With few rows a single thread takes all batches of each phase, in the same phases and
        // with the same result.
        ParallelRun run = parallel_run(rows >= ROWS_FOR_THREADS ? threads_ : 1);
        const EntryPlan plan = plan_entries(parts, movie_.frame, options_.max_gap);
        const auto start = Clock::now();
        auto last = start;
        if (report_.on())
            run.progress = [&] {
                if (seconds_since(last) < PROGRESS_SECONDS) return;
                last = Clock::now();
                report_.line("solving: " + count_text(done.load()) + " of the " + count_text(rows) +
                             " detections with candidate links entered, " + seconds_text(seconds_since(start)));
            };
        // A phase must be complete before the next begins: later batches hold the rows between two
        // sides already entered, and their searches may reach copies on both sides. Running two
        // phases at once would let two threads change the same nodes.
        for (const auto& phase : plan.phases) {
            // There are never more tasks than batches: a phase of 3 batches on 8 threads makes 3
            // tasks.
            const auto tasks = share_batches(phase, run.threads);
            run_tasks(run, tasks.size(), [&](std::size_t t, Ticker& ticker) {
                // One search per task, since its heap and lists are scratch space for a single
                // thread; the flow is the part that tasks share, on nodes that do not overlap.
                PathSearch search(flow, ticker);
                std::uint64_t entered = 0;
                // The rows of a batch enter in their planned, increasing order, on which the
                // choice among equal-cost covers depends.
                for (const EntryPlan::Batch& batch : tasks[t])
                    for (std::size_t r = batch.first; r < batch.first + batch.count; ++r) {
                        ticker.tick();
                        search.enter_row(plan.rows[r]);
                        // Each task counts locally and publishes every 4096 rows, which keeps
                        // threads from contending for the shared counter. Relaxed order is enough
                        // because the count feeds only the progress line. A task of 10,000 rows
                        // adds 4096 twice and the remaining 1808 after its loop.
                        if (++entered == 4096) {
                            done.fetch_add(entered, std::memory_order_relaxed);
                            entered = 0;
                        }
                    }
                done.fetch_add(entered, std::memory_order_relaxed);
            });
        }
    }

    // The movie, options, hooks and inputs are held by reference, so all four must outlive the
    // tracker.
    const Movie& movie_;
    const TrackOptions& options_;
    const TrackHooks& hooks_;
    const PassInputs& inputs_;
    Reporter report_;
    unsigned threads_;
    std::string thread_note_;  // why fewer threads than asked for, for Verbose
    std::uint64_t limit_;
    std::int64_t half_end_ = 0;
    CoverCosts costs_;
    TrackResult result_;          // of solve(), for number()
    std::unique_ptr<Pass> pass_;  // likewise
};


// The movie with each coordinate divided by its axis's gate, so that the
// anisotropic gate becomes the unit circle (sphere) of an isotropic one.
std::vector<double> scaled_coordinates(const Detections& movie, const TrackOptions& options, Spelling spelling)
{
    const std::string name = spelled("MaxDistance", spelling);
    // Checked before the loops, which take one distance for each axis of the detections.
    if (options.axis_distances.size() != static_cast<std::size_t>(movie.dims))
        throw BadInput(name + " has " + std::to_string(options.axis_distances.size()) +
                       " values, one per axis, but the detections have " + std::to_string(movie.dims) +
                       (movie.dims == 1 ? " axis." : " axes."));
    std::vector<double> scaled(movie.count * static_cast<std::size_t>(movie.dims));
    for (std::size_t k = 0; k < static_cast<std::size_t>(movie.dims); ++k)
        for (std::size_t i = 0; i < movie.count; ++i) {
            // Coordinates are stored axis by axis: with 5 detections, axis 1 of row 2 (both from
            // 0) is at 2 + 1 * 5 = 7. The scaled copy keeps this layout.
            const double v = movie.coords[i + k * movie.count];
            const double s = v / options.axis_distances[k];
            // Written as a negated comparison so that a NaN quotient fails too, as does an
            // overflow: 1e200 / 1e-150 is infinite. Coordinates that are not finite to begin with
            // are not judged here and pass into the copy.
            if (std::isfinite(v) && !(std::fabs(s) <= COORDINATE_LIMIT))
                throw BadInput("coordinate " + std::to_string(k + 1) + " of row " + std::to_string(i + 1) +
                               " divided by its " + name + " exceeds 1e300.");
            scaled[i + k * movie.count] = s;
        }
    return scaled;
}

// Where MaxGap asks for gaps that no link can pay for at the fixed costs.
std::optional<std::string> gap_notice(const TrackOptions& options, Spelling spelling)
{
    // Where skipped frames cost nothing, no gap is too long to pay for; this also keeps the
    // division below from a zero divisor.
    if (options.gap_cost <= 0) return std::nullopt;
    // The largest g with g * GapCost strictly below EndCost. For EndCost 1 and GapCost 0.25 it is
    // ceil(4) - 1 = 3, as skipping 4 frames would cost as much as ending the track; for GapCost
    // 0.3 it is ceil(3.33) - 1 = 3.
    const double reach = std::ceil(options.end_cost / options.gap_cost) - 1;
    if (static_cast<double>(options.max_gap) <= reach) return std::nullopt;
    const auto name = [&](std::string_view option) { return spelled(option, spelling); };
    // With an EndCost of 0 the reach is -1, which the message shows as 0.
    return name("MaxGap") + " " + std::to_string(options.max_gap) + " asks for gaps no link can pay for: at " +
           name("EndCost") + " " + number_text(options.end_cost) + " and " + name("GapCost") + " " +
           number_text(options.gap_cost) + " no link skips more than " + number_text(std::max(reach, 0.0)) +
           " frames; a " + name("GapCost") + " below " +
           number_text(options.end_cost / static_cast<double>(options.max_gap)) + " pays for them all.";
}

// Features and their weights against each other and the options; the
// notice where fixed costs leave them unused.
std::optional<std::string> check_features(const Movie& movie, const Detections& detections,
                                          const TrackOptions& options, Spelling spelling)
{
    const auto name = [&](std::string_view option) { return spelled(option, spelling); };
    const std::size_t k = movie.feature.size();
    const std::size_t weights = options.feature_weights.size();
    // No weights at all means the defaults and is accepted. This comes before the test for given
    // features, so that weights without any features are refused as well.
    if (weights > 0 && weights != k)
        throw BadInput(name("FeatureWeights") + " has " + std::to_string(weights) + (weights == 1 ? " value" : " values") +
                       ", one per column of " + name("Features") + ", but " +
                       (k == 0 ? "no " + name("Features") + " were given."
                               : name("Features") + " has " + std::to_string(k) + (k == 1 ? " column." : " columns.")));
    if (!detections.features_given) return std::nullopt;
    // Only a notice: the solve goes on without the features.
    if (options.costs == Costs::fixed && weights == 0)
        return name("Features") + " are not used: with " + name("Costs") + " 'fixed' their weights default to 0; " +
               name("FeatureWeights") + " gives them, one per column.";
    return std::nullopt;
}

// The solve of a sorted movie whose axes were divided by `units`: in
// windows, in measured passes, or at once.
TrackResult track_sorted(const Movie& sorted, const TrackOptions& options, const TrackHooks& hooks,
                         const std::vector<double>& units, ModelCarry carry)
{
    // A window takes precedence, even where measured costs are asked for; the options go on to
    // track_windows whole. The gap notice belongs to the last case alone, as it reasons from fixed
    // costs.
    if (options.window > 0) return track_windows(sorted, options, hooks);
    if (options.costs == Costs::measured) return track_measured(sorted, options, hooks, units, nullptr, carry);
    TrackResult result = solve_movie(sorted, options, hooks);
    if (auto notice = gap_notice(options, hooks.spelling))
        result.warnings.push_back({Notice::Kind::model, std::move(*notice)});
    return result;
}

}  // namespace

// Wraps MovieTracker, which is local to this source file, so that MovieSolve can own one through a
// pointer to a nested type.
struct MovieSolve::Tracker {
    Tracker(const Movie& movie, const TrackOptions& options, const TrackHooks& hooks, const PassInputs& inputs)
        : tracker(movie, options, hooks, inputs)
    {
    }
    MovieTracker tracker;
};

// One exact solve (once more on one thread where a threaded run ran out of
// room under an address-space limit).
MovieSolve::MovieSolve(const Movie& movie, const TrackOptions& options, const TrackHooks& hooks,
                       const PassInputs& inputs)
    : tracker_(std::make_unique<Tracker>(movie, options, hooks, inputs))
{
    MovieTracker& tracker = tracker_->tracker;
    try {
        tracker.solve();
        return;
    } catch (const std::bad_alloc&) {
        // With one thread already, or with no address-space limit, a second run would need the
        // same room, so the error goes on to the caller.
        if (!tracker.may_retry_alone()) throw;
    }
    // Everything the failed run made is freed: the threads' arenas stay.
    tracker.go_alone();
    tracker.solve();
}

// Defined here, where Tracker is complete, as the unique_ptr must be able to delete it.
MovieSolve::~MovieSolve() = default;

// Must be called before result(), which takes the solved pass away.
std::vector<ChosenLink> MovieSolve::links() const { return tracker_->tracker.chosen(); }

double MovieSolve::time_candidates() const { return tracker_->tracker.times().time_candidates; }

double MovieSolve::time_solve() const { return tracker_->tracker.times().time_solve; }

double MovieSolve::time_numbering() const { return tracker_->tracker.times().time_numbering; }

TrackResult MovieSolve::result()
{
    // When numbering runs out of memory its pass is already gone, so the fallback repeats the
    // whole solve on one thread before numbering again.
    MovieTracker& tracker = tracker_->tracker;
    try {
        return tracker.number();
    } catch (const std::bad_alloc&) {
        if (!tracker.may_retry_alone()) throw;
    }
    tracker.go_alone();
    tracker.solve();
    return tracker.number();
}

TrackResult solve_movie(const Movie& movie, const TrackOptions& options, const TrackHooks& hooks,
                        const PassInputs& inputs)
{
    return MovieSolve(movie, options, hooks, inputs).result();
}

std::string_view kind_name(Notice::Kind kind) { return kind == Notice::Kind::frames ? "frames" : "model"; }

TrackResult track_movie(const Detections& movie, const TrackOptions& options, const TrackHooks& hooks)
{
    return track_movie(movie, options, hooks, ModelCarry{});
}

TrackResult track_movie(const Detections& movie, const TrackOptions& options, const TrackHooks& hooks,
                        ModelCarry carry)
{
    // The options are checked as the user gave them, before the gate is rescaled below.
    check_options(options, hooks.spelling);
    // A copy, because its coordinate pointer may be redirected to the scaled values; the caller's
    // detections stay as they are.
    Detections detections = movie;
    TrackOptions used = options;
    // Declared outside the branch that fills it, since the detections point into it until they are
    // sorted.
    std::vector<double> scaled;
    const auto name = [&](std::string_view option) { return spelled(option, hooks.spelling); };
    try {
        std::vector<double> units = options.axis_distances;
        // One unit for each axis, 1 where no axis distances were given. The dimension has not been
        // checked yet at this point, so it is clamped before it becomes a size: -1 would otherwise
        // turn into a huge one.
        if (units.empty()) units.assign(static_cast<std::size_t>(std::clamp(movie.dims, 1, 3)), 1.0);
        if (!options.axis_distances.empty()) {
            scaled = scaled_coordinates(movie, options, hooks.spelling);
            detections.coords = scaled.data();
            // Distances are now in gates: with axis distances 2 and 4, a step of (1.2, 1.6)
            // becomes (0.6, 0.4), of length 0.72, inside the gate of 1. The axis distances are
            // cleared as they have been applied.
            used.max_distance = 1;
            used.axis_distances.clear();
        }
        ArgumentNames names;
        names.features = name("Features");
        const Movie sorted = sort_movie(detections, names);
        const auto unused = check_features(sorted, movie, options, hooks.spelling);
        // An empty movie returns only after the checks above, so wrong options or weights are
        // reported for it too.
        if (sorted.count == 0) return TrackResult{};
        // One set of threads for all the stages of all the passes; a movie
        // too small for threads starts none, and one past POOL_DETECTIONS
        // starts them stage by stage (see there).
        std::optional<WorkerPool> pool;
        // The hooks are copied so that a pool can be added without touching the caller's; a pool
        // the caller brought is used as it is. The pool is declared first and so outlives the copy
        // that points to it.
        TrackHooks kept = hooks;
        if (kept.workers == nullptr && sorted.count >= ROWS_FOR_THREADS && sorted.count < POOL_DETECTIONS) {
            const unsigned threads = threads_that_fit(thread_count(options.threads));
            if (threads > 1) kept.workers = &pool.emplace(threads);
        }
        TrackResult result = track_sorted(sorted, used, kept, units, carry);
        if (unused) result.warnings.push_back({Notice::Kind::model, *unused});
        return result;
    } catch (const std::bad_alloc&) {
        // What ran out, and what to change.
        throw OutOfMemory("out of memory linking " + std::to_string(movie.count) + " detections; use a smaller " +
                          name("MaxDistance") + " or " + name("MaxGap") + ", or " + name("Window") +
                          " to link a window of frames at a time.");
    }
}

}  // namespace flowlink::track
