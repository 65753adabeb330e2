// Whole-movie tracking in frame windows, for movies whose candidate links
// would not fit in memory at once, or that arrive as a stream.
//
// The frames are cut into windows of W frames; consecutive windows overlap
// by 2c frames, c = max(MaxGap + 1, W / 8) being the context, so a window
// moves on by S = W - 2c frames. Each window is solved exactly, alone, by
// the same model as one solve; window k then decides the links out of the
// detections of its middle S frames (the first window from the movie's
// start, the last one to its end). Every link out of a detection is so
// chosen with at least c frames of the movie on either side of it, and every
// candidate link out of those detections lies inside the window (c >
// MaxGap). A link whose target has all the predecessors it may have (one,
// two with merges) from an earlier window is dropped; out-links never
// conflict, since each detection has one deciding window. Ids, parents and
// costs then follow the rules of one solve (track/numbering.hpp): branches
// numbered from 1 by their first detection in stream order.
//
// Once window k is solved, every detection it decides has all its links and
// so its track: the stream hands it out and forgets every detection before
// the next window's first frame. Memory: one window's detections, its
// candidates and flow. Time: about W / S times one solve's.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "track/flowtrack.hpp"
#include "track/model.hpp"
#include "track/movie.hpp"

namespace flowlink::track {

struct WindowPlan {
    std::int64_t width = 0;    // W frames
    std::int64_t context = 0;  // c frames on either side of a window's own frames
    std::int64_t step = 0;     // S = W - 2c
};

// Throws BadInput naming the option when W is not above 2 (MaxGap + 1).
WindowPlan plan_windows(const TrackOptions& options, Spelling spelling);

// With measured costs a stream first measures the model on its first frames
// and every window then carries it, so that all windows are solved with the
// same costs: a window's own statistics are noisier, and its cut ends bias
// them (tracks that run on past it count as ends, their gaps go missing).
// The calibration spans CALIBRATION_FRAMES frames, or fewer where it holds
// CALIBRATION_DETECTIONS detections by then, and never less than a window:
// at 100 frames the links agree with one solve's as where the model is
// measured on the whole movie; a million detections bound its memory.
constexpr std::int64_t CALIBRATION_FRAMES = 100;
constexpr std::size_t CALIBRATION_DETECTIONS = 1'000'000;

// Where a calibration that began at frame `first` ends, checked as `frame`
// comes with `held` detections before it: the frame it ends before, or none
// while it goes on.
std::optional<std::int64_t> calibration_end(const WindowPlan& plan, std::int64_t first, std::int64_t frame,
                                            std::size_t held);

// The calibration of a whole movie given by its frames (ascending, each
// once) and their detections: the frame it ends before and the last frame
// its statistics count (the frames of the last context only give the tracks
// their links where the calibration cuts the movie).
struct CalibrationSpan {
    std::int64_t end = 0;
    std::int64_t counted_through = 0;
};
CalibrationSpan calibration_span(const WindowPlan& plan, const std::vector<std::int64_t>& frames,
                                 const std::vector<std::size_t>& counts);

// What a stream hands out, in stream order: each detection once it is
// decided, with its track (branch) number and the branch's parents (0 where
// none); each link as it is decided (stream indices, cost in model units).
struct WindowSink {
    std::function<void(std::uint64_t detection, std::uint64_t track, const std::array<std::uint64_t, 2>& parents)>
        decided;
    std::function<void(std::uint64_t from, std::uint64_t to, double cost)> link;  // may be empty
};

// Detections pushed in order of frame (a frame never below the one before;
// BadInput otherwise), numbered 0, 1, ... as pushed.
class WindowStream {
public:
    // With measured costs, the frames whose model every window carries.
    static constexpr std::int64_t CALIBRATION_FRAMES = 50;

    // `features`: the feature columns each detection brings (0: none).
    WindowStream(int dims, const TrackOptions& options, const TrackHooks& hooks, WindowSink sink,
                 std::size_t features = 0);

    // Solves the windows that the new detection's frame completes, then
    // keeps the detection.
    // `features`: its `features` values, where the stream has them.
    void push(std::int64_t frame, const double* coords, const double* features = nullptr);
    // Solves the windows left; every detection is then decided.
    void finish();
    // The last frame to come, where the caller knows it: progress lines
    // then count the windows to go.
    void expect_last_frame(std::int64_t frame) { last_frame_ = frame; }

    // Totals over the windows: candidates summed, the largest part, times;
    // and the counts of the stitched tracks (tracks, gaps closed, divisions,
    // merges, total cost), and the model's notices from the calibration.
    // Complete after finish().
    const TrackResult& totals() const { return totals_; }

private:
    static constexpr std::uint64_t NONE = ~std::uint64_t{0};

    std::int64_t owner(std::int64_t frame) const;
    std::int64_t window_start(std::int64_t k) const { return first_frame_ + k * plan_.step; }
    struct Slice;
    Slice slice(std::int64_t start, std::int64_t end) const;
    bool needs_model() const;
    void calibrate(std::int64_t end, bool cut);
    void solve_window();
    std::string window_count() const;
    void accept(std::uint64_t from, std::uint64_t to, double cost);
    void decide_through(std::int64_t last_owned_frame);
    void forget_before(std::int64_t frame);
    std::size_t kept(std::uint64_t detection) const { return static_cast<std::size_t>(detection - base_); }

    int dims_;
    TrackOptions inner_;
    const TrackOptions& options_;
    const TrackHooks& hooks_;
    TrackHooks inner_hooks_;
    WindowSink sink_;
    WindowPlan plan_;
    std::int64_t half_end_ = 0;
    std::int64_t first_frame_ = 0;
    bool started_ = false;
    std::int64_t window_ = 0;        // the next window to solve
    std::optional<std::int64_t> last_frame_;
    std::uint64_t base_ = 0;         // stream index of the first kept detection
    std::uint64_t decided_ = 0;      // detections before this one are decided
    std::uint64_t next_branch_ = 1;
    std::int64_t total_ = 0;         // the objective, integer units
    std::size_t windows_ = 0;
    std::size_t dropped_ = 0;
    bool calibrated_ = false;
    PassModels model_;               // measured by calibrate(); empty where it could not
    TrackResult totals_;
    // Per kept detection.
    std::vector<std::int64_t> frame_;
    std::array<std::vector<double>, 3> coord_;
    std::vector<std::vector<double>> feature_;  // per feature column
    std::vector<std::array<std::uint64_t, 2>> pred_;
    std::vector<std::array<std::uint64_t, 2>> succ_;
    std::vector<std::uint64_t> branch_;                      // once decided
    std::vector<std::array<std::uint64_t, 2>> parents_;      // of its branch, once decided
};

// The stitched result over `movie`, sorted, with options.window > 0.
TrackResult track_windows(const Movie& movie, const TrackOptions& options, const TrackHooks& hooks);

}  // namespace flowlink::track
