#include "track/windows.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "common/errors.hpp"
#include "track/candidates.hpp"
#include "track/defaults.hpp"
#include "track/options.hpp"

namespace flowlink::track {
namespace {

int used(const std::array<std::uint64_t, 2>& slots, std::uint64_t none)
{
    return (slots[0] != none) + (slots[1] != none);
}

// The stream's times are the sums of its solves'.
void add_times(TrackResult& totals, const TrackResult& r)
{
    totals.time_candidates += r.time_candidates;
    totals.time_solve += r.time_solve;
    totals.time_numbering += r.time_numbering;
    totals.time_model += r.time_model;
}

}  // namespace

WindowPlan plan_windows(const TrackOptions& options, Spelling spelling)
{
    WindowPlan plan;
    plan.width = options.window;
    const std::int64_t reach = static_cast<std::int64_t>(options.max_gap) + 1;
    plan.context = std::max(reach, plan.width / 8);
    plan.step = plan.width - 2 * plan.context;
    if (plan.step < 1)
        throw BadInput(spelled("Window", spelling) + " must be 0 or more than 2 (" + spelled("MaxGap", spelling) +
                       " + 1) = " + std::to_string(2 * reach) + " frames.");
    return plan;
}

std::optional<std::int64_t> calibration_end(const WindowPlan& plan, std::int64_t first, std::int64_t frame,
                                            std::size_t held)
{
    const std::int64_t bound = first + std::max(plan.width, CALIBRATION_FRAMES);
    if (frame >= bound) return bound;
    if (held >= CALIBRATION_DETECTIONS && frame >= first + plan.width) return frame;
    return std::nullopt;
}

CalibrationSpan calibration_span(const WindowPlan& plan, const std::vector<std::int64_t>& frames,
                                 const std::vector<std::size_t>& counts)
{
    CalibrationSpan span;
    if (frames.empty()) return span;
    std::size_t held = 0;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        if (i > 0)
            if (const auto end = calibration_end(plan, frames.front(), frames[i], held)) {
                span.end = *end;
                span.counted_through = *end - 1 - plan.context;
                return span;
            }
        held += counts[i];
    }
    span.end = frames.back() + 1;
    span.counted_through = frames.back();
    return span;
}

WindowStream::WindowStream(int dims, const TrackOptions& options, const TrackHooks& hooks, WindowSink sink,
                           std::size_t features)
    : dims_(dims), inner_(options), options_(options), hooks_(hooks), sink_(std::move(sink)),
      plan_(plan_windows(options, hooks.spelling)), half_end_(integer_cost(options.end_cost / 2))
{
    feature_.resize(features);
    inner_.window = 0;
    inner_.verbose = false;
    inner_hooks_.interrupt = hooks.interrupt;
    inner_hooks_.spelling = hooks.spelling;
}

std::int64_t WindowStream::owner(std::int64_t frame) const
{
    const std::int64_t r = frame - first_frame_ - plan_.context;
    return r < 0 ? 0 : r / plan_.step;
}

void WindowStream::push(std::int64_t frame, const double* coords, const double* features)
{
    if (!started_) {
        first_frame_ = frame;
        started_ = true;
    } else if (frame < frame_.back()) {
        throw BadInput("the detections must come in order of frame: frame " + std::to_string(frame) +
                       " comes after frame " + std::to_string(frame_.back()) + ".");
    }
    const std::uint64_t pushed = base_ + frame_.size();
    if (needs_model() && !frame_.empty() && frame != frame_.back())
        if (const auto end = calibration_end(plan_, first_frame_, frame, frame_.size())) calibrate(*end, true);
    while (!needs_model() && decided_ < pushed && frame >= window_start(window_) + plan_.width) solve_window();
    if (decided_ == base_ + frame_.size()) {
        window_ = owner(frame);
        forget_before(window_start(window_));
    }
    frame_.push_back(frame);
    for (int d = 0; d < dims_; ++d) coord_[static_cast<std::size_t>(d)].push_back(coords[d]);
    for (std::size_t c = 0; c < feature_.size(); ++c) feature_[c].push_back(features[c]);
    pred_.push_back({NONE, NONE});
    succ_.push_back({NONE, NONE});
    branch_.push_back(0);
    parents_.push_back({0, 0});
}

void WindowStream::finish()
{
    if (needs_model() && !frame_.empty()) calibrate(frame_.back() + 1, false);
    while (decided_ < base_ + frame_.size()) solve_window();
    totals_.tracks = static_cast<std::size_t>(next_branch_ - 1);
    totals_.total_cost = static_cast<double>(total_) / COST_SCALE;
    if (options_.verbose && hooks_.print)
        hooks_.print("flowtrack: " + std::to_string(windows_) + " windows of " + std::to_string(plan_.width) +
                     " frames stitched; " + std::to_string(dropped_) +
                     " links dropped where an earlier window had linked their target\n");
}

// The kept detections of frames [start, end) as a movie of their own, in
// stream order: copies, since the stream's columns grow as it is read.
struct WindowStream::Slice {
    std::vector<double> coords;
    std::vector<double> frames;
    std::vector<double> features;
    Detections movie;
    std::size_t begin = 0;
};

WindowStream::Slice WindowStream::slice(std::int64_t start, std::int64_t end) const
{
    Slice w;
    const auto first = std::lower_bound(frame_.begin(), frame_.end(), start);
    const auto last = std::lower_bound(first, frame_.end(), end);
    w.begin = static_cast<std::size_t>(first - frame_.begin());
    const std::size_t count = static_cast<std::size_t>(last - first);
    w.coords.resize(count * static_cast<std::size_t>(dims_));
    w.frames.resize(count);
    for (int d = 0; d < dims_; ++d) {
        const auto& c = coord_[static_cast<std::size_t>(d)];
        std::copy_n(c.begin() + static_cast<std::ptrdiff_t>(w.begin), count,
                    w.coords.begin() + static_cast<std::ptrdiff_t>(static_cast<std::size_t>(d) * count));
    }
    for (std::size_t i = 0; i < count; ++i) w.frames[i] = static_cast<double>(frame_[w.begin + i]);
    w.features.resize(count * feature_.size());
    for (std::size_t c = 0; c < feature_.size(); ++c)
        std::copy_n(feature_[c].begin() + static_cast<std::ptrdiff_t>(w.begin), count,
                    w.features.begin() + static_cast<std::ptrdiff_t>(c * count));
    w.movie.count = count;
    w.movie.dims = dims_;
    w.movie.coords = w.coords.data();
    w.movie.frames = w.frames.data();
    if (!feature_.empty()) {
        w.movie.features_given = true;
        w.movie.features = w.features.data();
        w.movie.feature_rows = count;
        w.movie.feature_count = feature_.size();
    }
    return w;
}

bool WindowStream::needs_model() const { return options_.costs == Costs::measured && !calibrated_; }

// The model of the movie's frames before `end`, measured once by the passes
// of one solve; every window then carries it.
void WindowStream::calibrate(std::int64_t end, bool cut)
{
    hooks_.interrupt.check();
    calibrated_ = true;
    const Slice w = slice(first_frame_, end);
    ModelCarry carry;
    carry.measured = &model_;
    // Where the calibration cuts the movie, the tracks that run on past it
    // would count as ends and their gaps would go missing: the last context
    // frames only give the others their links.
    if (cut) carry.measured_through = end - 1 - plan_.context;
    const TrackResult r = track_movie(w.movie, inner_, inner_hooks_, carry);
    totals_.model = r.model;
    // What the model says of the gate and MaxGap holds for every window.
    for (const Notice& notice : r.warnings)
        if (notice.kind == Notice::Kind::model) totals_.warnings.push_back(notice);
    if (options_.verbose && hooks_.print && r.model.measured)
        hooks_.print("flowtrack: frames " + std::to_string(first_frame_) + " to " +
                     std::to_string(end - 1) + " measured, for every window, the " +
                     model_text(r.model) + "\n");
    add_times(totals_, r);
}

void WindowStream::solve_window()
{
    hooks_.interrupt.check();
    const std::int64_t start = window_start(window_);
    const Slice w = slice(start, start + plan_.width);
    const std::size_t begin = w.begin;
    const std::size_t count = w.movie.count;
    // A model too thin to measure in the calibration: each window measures its own.
    ModelCarry carry;
    if (!model_.empty()) carry.given = &model_;
    const TrackResult r = track_movie(w.movie, inner_, inner_hooks_, carry);
    totals_.candidates += r.candidates;
    totals_.largest_part = std::max(totals_.largest_part, r.largest_part);
    add_times(totals_, r);
    if (windows_ == 0 && model_.empty()) totals_.model = r.model;

    std::size_t links = 0;
    for (const TrackLink& link : r.links) {
        const std::uint64_t from = base_ + begin + link.from;
        if (owner(frame_[kept(from)]) != window_) continue;
        accept(from, base_ + begin + link.to, link.cost);
        ++links;
    }
    const std::int64_t owned_end = window_start(window_ + 1) + plan_.context;
    decide_through(owned_end - 1);
    ++windows_;
    if (options_.verbose && hooks_.print)
        hooks_.print("flowtrack: window " + window_count() + ", frames " + std::to_string(start) + " to " +
                     std::to_string(start + plan_.width - 1) + ": " + std::to_string(count) + " detections, " +
                     std::to_string(links) + " links decided\n");
    if (decided_ < base_ + frame_.size()) {
        window_ = owner(frame_[kept(decided_)]);
        forget_before(window_start(window_));
    }
}

// "k of K" where the last frame is known (windows without detections to
// decide are passed over, so k counts windows, solved or not); the count
// solved otherwise.
std::string WindowStream::window_count() const
{
    if (!last_frame_) return std::to_string(windows_);
    return std::to_string(window_ + 1) + " of " + std::to_string(owner(*last_frame_) + 1);
}

void WindowStream::accept(std::uint64_t from, std::uint64_t to, double cost)
{
    auto& pred = pred_[kept(to)];
    const int has = used(pred, NONE);
    if (has >= (options_.merges ? 2 : 1)) {
        ++dropped_;
        return;
    }
    pred[static_cast<std::size_t>(has)] = from;
    auto& succ = succ_[kept(from)];
    succ[succ[0] == NONE ? 0 : 1] = to;
    total_ += std::llround(cost * COST_SCALE);
    if (frame_[kept(to)] - frame_[kept(from)] > 1) ++totals_.gaps_closed;
    if (sink_.link) sink_.link(from, to, cost);
}

// Detections up to `last_owned_frame` have all their links: number them as
// one solve does, count the objective's other terms, and hand them out.
void WindowStream::decide_through(std::int64_t last_owned_frame)
{
    const std::int64_t division = integer_cost(options_.division_cost);
    const std::int64_t merge = integer_cost(options_.merge_cost);
    for (; decided_ < base_ + frame_.size() && frame_[kept(decided_)] <= last_owned_frame; ++decided_) {
        const std::size_t i = kept(decided_);
        const auto& pred = pred_[i];
        const int preds = used(pred, NONE);
        const int succs = used(succ_[i], NONE);
        if (preds == 1 && used(succ_[kept(pred[0])], NONE) == 1) {
            branch_[i] = branch_[kept(pred[0])];
            parents_[i] = parents_[kept(pred[0])];
        } else {
            branch_[i] = next_branch_++;
            std::array<std::uint64_t, 2> parents{0, 0};
            for (int s = 0; s < preds; ++s)
                parents[static_cast<std::size_t>(s)] = branch_[kept(pred[static_cast<std::size_t>(s)])];
            if (parents[1] != 0 && parents[1] < parents[0]) std::swap(parents[0], parents[1]);
            parents_[i] = parents;
        }
        if (preds == 0) total_ += half_end_;
        if (succs == 0) total_ += half_end_;
        if (preds == 2) {
            ++totals_.merges;
            total_ += merge;
        }
        if (succs == 2) {
            ++totals_.divisions;
            total_ += division;
        }
        if (sink_.decided) sink_.decided(decided_, branch_[i], parents_[i]);
    }
}

void WindowStream::forget_before(std::int64_t frame)
{
    const auto end = std::lower_bound(frame_.begin(), frame_.end(), frame);
    const auto n = end - frame_.begin();
    if (n == 0) return;
    const auto drop = [n](auto& v) { v.erase(v.begin(), v.begin() + n); };
    drop(frame_);
    for (int d = 0; d < dims_; ++d) drop(coord_[static_cast<std::size_t>(d)]);
    for (auto& column : feature_) drop(column);
    drop(pred_);
    drop(succ_);
    drop(branch_);
    drop(parents_);
    base_ += static_cast<std::uint64_t>(n);
}

TrackResult track_windows(const Movie& movie, const TrackOptions& options, const TrackHooks& hooks)
{
    TrackResult result;
    result.ids.resize(movie.count);
    WindowSink sink;
    sink.decided = [&](std::uint64_t k, std::uint64_t track, const std::array<std::uint64_t, 2>& parents) {
        result.ids[movie.row[k]] = static_cast<std::uint32_t>(track);
        if (track > result.parents.size())
            result.parents.push_back({static_cast<std::uint32_t>(parents[0]), static_cast<std::uint32_t>(parents[1])});
    };
    sink.link = [&](std::uint64_t from, std::uint64_t to, double cost) {
        result.links.push_back({movie.row[from], movie.row[to], cost});
    };
    WindowStream stream(movie.dims, options, hooks, std::move(sink), movie.feature.size());
    if (movie.count > 0) stream.expect_last_frame(movie.frame[movie.count - 1]);
    std::array<double, 3> point{};
    std::vector<double> features(movie.feature.size());
    for (std::size_t k = 0; k < movie.count; ++k) {
        for (int d = 0; d < movie.dims; ++d) point[static_cast<std::size_t>(d)] = movie.coord[static_cast<std::size_t>(d)][k];
        for (std::size_t c = 0; c < features.size(); ++c) features[c] = movie.feature[c][k];
        stream.push(movie.frame[k], point.data(), features.data());
    }
    stream.finish();
    std::sort(result.links.begin(), result.links.end(),
              [](const TrackLink& a, const TrackLink& b) { return a.from != b.from ? a.from < b.from : a.to < b.to; });
    const TrackResult& totals = stream.totals();
    result.tracks = totals.tracks;
    result.gaps_closed = totals.gaps_closed;
    result.divisions = totals.divisions;
    result.merges = totals.merges;
    result.candidates = totals.candidates;
    result.largest_part = totals.largest_part;
    result.total_cost = totals.total_cost;
    result.time_candidates = totals.time_candidates;
    result.time_solve = totals.time_solve;
    result.time_numbering = totals.time_numbering;
    result.time_model = totals.time_model;
    result.model = totals.model;
    result.warnings = totals.warnings;
    return result;
}

}  // namespace flowlink::track
