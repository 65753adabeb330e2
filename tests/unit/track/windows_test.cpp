// Tracking in frame windows against the one exact solve: the same result
// where no window border cuts a part, the degree limits kept wherever the
// windows disagree, tracks that run through every border, and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "common/errors.hpp"
#include "tests/unit/track/movies.hpp"
#include "track/flowtrack.hpp"
#include "track/windows.hpp"

using namespace flowlink::track;
using namespace flowlink::track::testing;
using flowlink::BadInput;

namespace {

// Windows stitch solves of the fixed costs here (tests/unit/track/model_test.cpp has them with measured costs).
TrackOptions options(double max_distance, int max_gap, int window)
{
    TrackOptions o;
    o.costs = Costs::fixed;
    o.max_distance = max_distance;
    o.max_gap = max_gap;
    o.window = window;
    o.threads = 2;
    return o;
}

// Every detection has at most `out` successors and `in` predecessors, and
// the ids follow the links as one solve numbers them.
void expect_cover(const TrackResult& r, std::size_t count, int out, int in)
{
    std::vector<int> succ(count, 0), pred(count, 0);
    for (const TrackLink& l : r.links) {
        ++succ[l.from];
        ++pred[l.to];
    }
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_LE(succ[i], out) << "row " << i;
        EXPECT_LE(pred[i], in) << "row " << i;
    }
    for (const TrackLink& l : r.links)
        if (succ[l.from] == 1 && pred[l.to] == 1) {
            EXPECT_EQ(r.ids[l.from], r.ids[l.to]);
        }
}

std::set<std::pair<std::size_t, std::size_t>> link_set(const TrackResult& r)
{
    std::set<std::pair<std::size_t, std::size_t>> s;
    for (const TrackLink& l : r.links) s.insert({l.from, l.to});
    return s;
}

TEST(TrackWindows, ProgressLinesCountTheWindowsToGoWhereTheLastFrameIsKnown)
{
    // Frames 30..59 are empty: the windows that would decide only them are
    // passed over, and the count still ends at K of K.
    std::vector<std::vector<double>> rows;
    for (int f = 0; f < 100; ++f)
        if (f < 30 || f >= 60) rows.push_back({static_cast<double>(f), 0.5 * f, 0});
    const TestMovie m = movie_of(2, rows);
    TrackOptions o = options(1.0, 1, 9);  // context 2, step 5: K = (99 - 2) / 5 + 1 = 20
    o.verbose = true;
    std::vector<std::string> lines;
    TrackHooks hooks;
    hooks.print = [&](std::string_view line) {
        if (line.starts_with("flowtrack: window ")) lines.emplace_back(line);
    };
    track_movie(m.view(), o, hooks);
    ASSERT_GT(lines.size(), 2u);
    EXPECT_LT(lines.size(), 20u);
    EXPECT_TRUE(lines.front().starts_with("flowtrack: window 1 of 20, frames 0 to 8:")) << lines.front();
    EXPECT_TRUE(lines.back().starts_with("flowtrack: window 20 of 20, frames 95 to 103:")) << lines.back();

    lines.clear();
    WindowStream stream(2, o, hooks, {});
    for (std::size_t i = 0; i < m.size(); ++i) {
        const double point[2] = {m.x[i], m.x[m.size() + i]};
        stream.push(static_cast<std::int64_t>(m.frame[i]), point);
    }
    stream.finish();
    EXPECT_TRUE(lines.back().starts_with("flowtrack: window " + std::to_string(lines.size()) + ", frames 95 to"))
        << lines.back();
}

}  // namespace

TEST(TrackWindows, PartsThatNoBorderCutsAreSolvedAsOnce)
{
    // Short-lived particles in separate frame blocks: frames 0-5, 20-25,
    // 40-45; windows of 20 frames with MaxGap 1 (context 2, step 16) put
    // every block inside the middle of one window.
    std::vector<std::vector<double>> rows;
    std::mt19937_64 rng(5);
    std::normal_distribution<double> step(0, 0.3);
    for (int block = 0; block < 3; ++block)
        for (int p = 0; p < 6; ++p) {
            double x = 10.0 * p, y = 3.0 * block;
            for (int f = 0; f < 6; ++f) {
                x += step(rng);
                y += step(rng);
                if ((f + p) % 4 != 3) rows.push_back({20.0 * block + f + 2, x, y});
            }
        }
    const TestMovie m = movie_of(2, rows);
    const TrackResult one = track_movie(m.view(), options(1.0, 1, 0));
    const TrackResult windows = track_movie(m.view(), options(1.0, 1, 20));
    expect_same_tracks(windows, one);
}

TEST(TrackWindows, DenseMoviesKeepTheDegreeLimitsAndMostLinks)
{
    std::mt19937_64 rng(11);
    for (const int window : {7, 12, 30}) {
        SCOPED_TRACE(window);
        const TestMovie m = brownian_movie(rng, 60, 60, 40.0, 2, 0.5, 0.1);
        TrackOptions o = options(1.5, 2, 0);
        const TrackResult one = track_movie(m.view(), o);
        o.window = window;
        const TrackResult w = track_movie(m.view(), o);
        expect_cover(w, m.size(), 1, 1);
        const auto a = link_set(one), b = link_set(w);
        std::size_t common = 0;
        for (const auto& l : b) common += a.count(l);
        EXPECT_GE(static_cast<double>(common), 0.9 * static_cast<double>(a.size()));
        // Never cheaper than the exact optimum over the whole movie.
        EXPECT_GE(w.total_cost, one.total_cost - 1e-9);
    }
}

TEST(TrackWindows, AParticleCrossingEveryBorderIsOneTrack)
{
    std::vector<std::vector<double>> rows;
    for (int f = 0; f < 100; ++f)
        if (f % 7 != 5) rows.push_back({static_cast<double>(f), 0.5 * f, 0});
    const TestMovie m = movie_of(2, rows);
    for (const int window : {5, 6, 9, 16}) {
        SCOPED_TRACE(window);
        const TrackResult r = track_movie(m.view(), options(1.0, 1, window));
        EXPECT_EQ(r.tracks, 1u);
        EXPECT_EQ(r.links.size(), m.size() - 1);
        expect_same_tracks(r, track_movie(m.view(), options(1.0, 1, 0)));
    }
}

TEST(TrackWindows, DivisionsAndMergesAcrossABorder)
{
    // A mother over frames 0-5 dividing into two daughters at frame 6, and
    // the daughters merging again at frame 12; windows of 5 frames (context
    // 1, step 3) put borders all along.
    std::vector<std::vector<double>> rows;
    for (int f = 0; f < 6; ++f) rows.push_back({static_cast<double>(f), 0.1 * f, 0});
    for (int f = 6; f < 12; ++f) {
        rows.push_back({static_cast<double>(f), 0.5, -0.4});
        rows.push_back({static_cast<double>(f), 0.5, 0.4});
    }
    for (int f = 12; f < 16; ++f) rows.push_back({static_cast<double>(f), 0.5, 0});
    const TestMovie m = movie_of(2, rows);
    for (const int window : {5, 7, 8}) {
        SCOPED_TRACE(window);
        TrackOptions o = options(1.0, 0, 0);
        o.divisions = o.merges = true;
        o.division_cost = o.merge_cost = 0.05;
        const TrackResult one = track_movie(m.view(), o);
        EXPECT_EQ(one.divisions, 1u);
        EXPECT_EQ(one.merges, 1u);
        o.window = window;
        const TrackResult w = track_movie(m.view(), o);
        expect_same_tracks(w, one);
        expect_cover(w, m.size(), 2, 2);
    }
}

TEST(TrackWindows, AWindowMustHoldTheContextOnBothSides)
{
    const TestMovie m = movie_of(2, {{0, 0, 0}, {1, 0.1, 0}});
    for (const auto& [gap, window, text] : std::vector<std::tuple<int, int, std::string>>{
             {0, 1, "Window must be 0 or more than 2 (MaxGap + 1) = 2 frames."},
             {0, 2, "Window must be 0 or more than 2 (MaxGap + 1) = 2 frames."},
             {3, 8, "Window must be 0 or more than 2 (MaxGap + 1) = 8 frames."}}) {
        try {
            track_movie(m.view(), options(1.0, gap, window));
            ADD_FAILURE() << "no refusal of " << window;
        } catch (const BadInput& e) {
            EXPECT_EQ(std::string(e.what()), text);
        }
    }
    EXPECT_EQ(track_movie(m.view(), options(1.0, 0, 3)).tracks, 1u);
}

TEST(TrackWindows, AStreamHandsOutEveryDetectionOnceInOrderAndRefusesFramesGoingBack)
{
    std::mt19937_64 rng(3);
    const TestMovie m = brownian_movie(rng, 20, 40, 30.0, 2, 0.5, 0.1);  // rows by frame
    const TrackOptions o = options(1.5, 1, 9);
    const TrackResult batch = track_movie(m.view(), o);
    std::vector<std::uint64_t> order, ids;
    WindowSink sink;
    sink.decided = [&](std::uint64_t k, std::uint64_t track, const std::array<std::uint64_t, 2>&) {
        order.push_back(k);
        ids.push_back(track);
    };
    TrackHooks hooks;
    WindowStream stream(2, o, hooks, sink);
    for (std::size_t i = 0; i < m.size(); ++i) {
        const double point[2] = {m.x[i], m.x[m.size() + i]};
        stream.push(static_cast<std::int64_t>(m.frame[i]), point);
    }
    stream.finish();
    ASSERT_EQ(order.size(), m.size());
    for (std::size_t i = 0; i < m.size(); ++i) {
        EXPECT_EQ(order[i], i);
        EXPECT_EQ(ids[i], batch.ids[i]);
    }
    EXPECT_EQ(stream.totals().total_cost, batch.total_cost);

    WindowStream back(2, o, hooks, {});
    const double point[2] = {0, 0};
    back.push(5, point);
    try {
        back.push(4, point);
        ADD_FAILURE() << "no refusal";
    } catch (const BadInput& e) {
        EXPECT_EQ(std::string(e.what()), "the detections must come in order of frame: frame 4 comes after frame 5.");
    }
}

TEST(TrackWindows, TheModelIsCalibratedOnTheFirstHundredFramesOrMillionDetections)
{
    struct Case {
        const char* what;
        int window;  // MaxGap 3: context max(4, W / 8)
        std::int64_t first, frames;
        std::size_t per_frame;
        std::int64_t end, counted_through;
    };
    const Case cases[] = {
        {"a long sparse movie: 100 frames, the context cut", 15, 0, 300, 10, 100, 95},
        {"frames from 1000", 15, 1000, 300, 10, 1100, 1095},
        {"a movie shorter than the calibration: all of it", 15, 0, 50, 10, 50, 49},
        {"dense frames: the first boundary at a million detections", 15, 0, 300, 50000, 20, 15},
        {"but never less than a window", 40, 0, 300, 400000, 40, 34},
        {"a window wider than 100 frames", 150, 0, 300, 10, 150, 131},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TrackOptions o = options(1.0, 3, c.window);
        std::vector<std::int64_t> frames;
        for (std::int64_t f = 0; f < c.frames; ++f) frames.push_back(c.first + f);
        const CalibrationSpan span =
            calibration_span(plan_windows(o, Spelling::octave), frames, std::vector<std::size_t>(frames.size(), c.per_frame));
        EXPECT_EQ(span.end, c.end);
        EXPECT_EQ(span.counted_through, c.counted_through);
    }
    // Frames missing from the movie: the calibration ends before the first
    // frame past its hundred.
    TrackOptions o = options(1.0, 3, 15);
    const CalibrationSpan span = calibration_span(plan_windows(o, Spelling::octave), {0, 10, 250, 260}, {5, 5, 5, 5});
    EXPECT_EQ(span.end, 100);
    EXPECT_EQ(span.counted_through, 95);
}
