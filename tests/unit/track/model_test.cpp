// Measured costs: the statistics recover the parameters of simulated
// movies, the result keeps its invariances, and hand-made scenes link as
// the movie's own motion says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "tests/unit/track/movies.hpp"
#include "track/defaults.hpp"
#include "track/model.hpp"
#include "track/windows.hpp"

namespace flowlink::track::testing {
namespace {

TrackOptions measured(double max_distance, int max_gap)
{
    TrackOptions o;
    o.max_distance = max_distance;
    o.max_gap = max_gap;
    return o;
}

// Rows {frame, x, y} of one particle, without the frames in `missed`.
void add_particle(std::vector<std::vector<double>>& rows, int frames, double x, double y, double vx, double vy,
                  const std::set<int>& missed = {})
{
    for (int f = 0; f < frames; ++f)
        if (missed.count(f) == 0) rows.push_back({static_cast<double>(f), x + vx * f, y + vy * f});
}

// Brownian particles far apart (one per cell of a grid 20 apart), each
// seen for `life` frames from a start of its own, and missed in runs that
// start with chance `blink` a frame and last 1 to 4 frames.
void add_brownian_particles(std::vector<std::vector<double>>& rows, std::mt19937_64& rng, int particles, int frames,
                            double step, double blink, int life)
{
    std::normal_distribution<double> move(0, step);
    std::bernoulli_distribution starts(blink);
    std::uniform_int_distribution<int> run(1, 4);
    for (int p = 0; p < particles; ++p) {
        double x = 20.0 * (p % 8);
        double y = 20.0 * (p / 8) + 100;
        const int first = life >= frames ? 0 : (p * 7) % (frames - life);
        int off = 0;
        for (int f = first; f < first + life && f < frames; ++f) {
            x += move(rng);
            y += move(rng);
            if (off > 0) {
                --off;
                continue;
            }
            if (f > first && starts(rng)) {
                off = run(rng) - 1;
                continue;
            }
            rows.push_back({static_cast<double>(f), x, y});
        }
    }
}

// Whether rows a and b are in one track.
bool together(const TrackResult& r, std::size_t a, std::size_t b) { return r.ids[a] == r.ids[b]; }

// The row of `movie` at frame f nearest to (x, y).
std::size_t row_at(const TestMovie& m, double f, double x, double y)
{
    std::size_t best = 0;
    double nearest = INFINITY;
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (m.frame[i] != f) continue;
        const double d = std::hypot(m.at(i, 0) - x, m.at(i, 1) - y);
        if (d < nearest) {
            nearest = d;
            best = i;
        }
    }
    return best;
}

TEST(TrackModel, EstimatesRecoverTheStepScaleAndMissRateOfBrownianMovies)
{
    // 40 particles 10 sigma apart or more, sigma 0.5 per axis, 10% missed;
    // the gate at 3 sigma. Tolerances: the median's spread over some 2000
    // steps is about 3%.
    std::mt19937_64 rng(3);
    for (const int dims : {2, 3}) {
        SCOPED_TRACE(std::to_string(dims) + "-D");
        const TestMovie m = brownian_movie(rng, 40, 60, dims == 2 ? 120.0 : 40.0, dims, 0.5, 0.1);
        const TrackResult r = track_movie(m.view(), measured(1.5, 3));
        ASSERT_TRUE(r.model.measured);
        EXPECT_GE(r.model.passes, 2);
        ASSERT_EQ(r.model.step_scale.size(), static_cast<std::size_t>(dims));
        for (const double s : r.model.step_scale) EXPECT_NEAR(s, 0.5, 0.5 * 0.06);
        EXPECT_NEAR(r.model.miss_rate, 0.1, 0.02);
        EXPECT_LT(r.model.directed_share, 0.05);
        EXPECT_LT(r.model.clutter_rate, 0.1);
        // The search reaches where links stop paying, beyond the 3-sigma gate.
        for (const double g : r.model.search_range) EXPECT_GT(g, 1.5);
        // The statistics between the passes are timed, apart from the passes' stages.
        EXPECT_GT(r.time_model, 0);
    }
}

// The ends of the tracks of two or more detections that `ids` gives, per
// detection of them (the end in the last frame is no end).
double end_share(const TestMovie& m, const std::vector<std::uint32_t>& ids)
{
    const double last = *std::max_element(m.frame.begin(), m.frame.end());
    std::map<std::uint32_t, std::pair<double, std::size_t>> tracks;  // id: last frame, detections
    for (std::size_t i = 0; i < m.size(); ++i) {
        auto& t = tracks[ids[i]];
        t.first = std::max(t.first, m.frame[i]);
        ++t.second;
    }
    double ends = 0;
    double tracked = 0;
    for (const auto& [id, t] : tracks) {
        if (t.second < 2) continue;
        tracked += static_cast<double>(t.second);
        ends += t.first < last ? 1 : 0;
    }
    return ends / tracked;
}

TEST(TrackModel, TheEndRateIsTheTracksOwnNotTheClutters)
{
    // 64 Brownian particles far apart (sigma 0.5), each ending with chance
    // 1/30 after each detection and missed in runs of 1-3 frames, among
    // clutter uniform over their area (30 a frame): some of it lies near
    // enough to link into short chains and tails, whose ends are no
    // track's. The share of ends on the tracks found is more than 1.5 times
    // the particles' end rate (and so was the measured rate, 0.070); the
    // hazard along chains of five or more detections is within 25% of it
    // (its spread over some 200 ends is 7%; the clutter that takes a
    // particle's place for a frame adds about 12%).
    const double rate = 1.0 / 30;
    std::mt19937_64 rng(11);
    std::normal_distribution<double> move(0, 0.5);
    std::bernoulli_distribution ends(rate);
    std::bernoulli_distribution blinks(0.05);
    std::uniform_int_distribution<int> run(1, 3);
    std::vector<std::vector<double>> rows;
    for (int p = 0; p < 64; ++p) {
        // Once a particle ends, a new one takes its place in the grid,
        // farther on than a link can skip.
        for (int f = (p * 7) % 20; f < 120; f += 5) {
            double x = 20.0 * (p % 8);
            double y = 20.0 * (p / 8) + 100;
            int off = 0;
            for (bool first = true; f < 120; ++f, first = false) {
                x += move(rng);
                y += move(rng);
                if (off > 0) {
                    --off;
                } else if (!first && blinks(rng)) {
                    off = run(rng) - 1;
                } else {
                    rows.push_back({static_cast<double>(f), x, y});
                    if (ends(rng)) break;
                }
            }
        }
    }
    std::uniform_real_distribution<double> along(-10, 150);
    for (int f = 0; f < 120; ++f)
        for (int c = 0; c < 30; ++c) rows.push_back({static_cast<double>(f), along(rng), along(rng) + 100});
    const TestMovie m = movie_of(2, rows);
    const TrackResult r = track_movie(m.view(), measured(1.5, 3));
    ASSERT_TRUE(r.model.measured);
    EXPECT_GT(end_share(m, r.ids), 1.5 * rate);
    EXPECT_NEAR(r.model.end_rate, rate, 0.25 * rate);
}

TEST(TrackModel, EstimatesRecoverTheVelocityOfDirectedMovies)
{
    std::mt19937_64 rng(5);
    const TestMovie m = directed_movie(rng, 30, 40, 200.0, 2, 1.2, 0.1, 0.05);
    const TrackResult r = track_movie(m.view(), measured(2.0, 2));
    ASSERT_TRUE(r.model.measured);
    EXPECT_GT(r.model.directed_share, 0.9);
    EXPECT_NEAR(r.model.speed, 1.2, 1.2 * 0.03);
    ASSERT_EQ(r.model.directed_step_scale.size(), 2u);
    for (const double s : r.model.directed_step_scale) EXPECT_NEAR(s, 0.1, 0.1 * 0.15);
    // Each detection's velocity is its particle's: one particle's rows
    // follow each other in the movie, so consecutive rows of one track
    // share it to within the noise of a few steps.
    ASSERT_EQ(r.model.velocity.size(), 2 * m.size());
    std::vector<double> error;
    for (std::size_t i = 0; i + 1 < m.size(); ++i) {
        if (!together(r, i, i + 1)) continue;
        const double dx = r.model.velocity[i] - r.model.velocity[i + 1];
        const double dy = r.model.velocity[i + m.size()] - r.model.velocity[i + 1 + m.size()];
        error.push_back(std::hypot(dx, dy));
    }
    std::nth_element(error.begin(), error.begin() + static_cast<std::ptrdiff_t>(error.size() / 2), error.end());
    EXPECT_LT(error[error.size() / 2], 0.05);
}

// Each pass's chains give the next its velocities: a crowded directed
// movie goes on refining them past the third pass while its model moves,
// a diffusive one stops by the third.
TEST(TrackModel, DirectedMoviesRefineOverMorePassesThanDiffusiveOnes)
{
    std::mt19937_64 rng(8);
    const TestMovie directed = directed_movie(rng, 400, 30, 120.0, 2, 1.5, 0.3, 0.1);
    const TrackResult d = track_movie(directed.view(), measured(2.0, 3));
    EXPECT_GT(d.model.directed_share, 0.5);
    EXPECT_GT(d.model.passes, 3);
    EXPECT_LE(d.model.passes, 5);
    const TestMovie diffusive = brownian_movie(rng, 400, 30, 120.0, 2, 0.5, 0.1);
    const TrackResult b = track_movie(diffusive.view(), measured(2.0, 3));
    EXPECT_LT(b.model.directed_share, 0.15);
    EXPECT_LE(b.model.passes, 3);
}

TEST(TrackModel, AFactorOf1024GivesIdenticalTracksAndScaledEstimates)
{
    std::mt19937_64 rng(8);
    const TestMovie m = brownian_movie(rng, 50, 30, 40.0, 2, 0.4, 0.1);
    TestMovie scaled = m;
    for (double& x : scaled.x) x *= 1024;
    const TrackResult a = track_movie(m.view(), measured(1.2, 2));
    const TrackResult b = track_movie(scaled.view(), measured(1.2 * 1024, 2));
    EXPECT_EQ(a.ids, b.ids);
    ASSERT_EQ(a.links.size(), b.links.size());
    for (std::size_t k = 0; k < a.links.size(); ++k) EXPECT_EQ(a.links[k].to, b.links[k].to);
    EXPECT_EQ(a.model.passes, b.model.passes);
    for (std::size_t d = 0; d < 2; ++d) {
        EXPECT_NEAR(b.model.step_scale[d], 1024 * a.model.step_scale[d], 1e-9 * b.model.step_scale[d]);
        EXPECT_NEAR(b.model.search_range[d], 1024 * a.model.search_range[d], 1e-9 * b.model.search_range[d]);
    }
    EXPECT_NEAR(a.total_cost, b.total_cost, 1e-6);
}

TEST(TrackModel, ThreadsAndRowOrderChangeNothing)
{
    std::mt19937_64 rng(9);
    for (const Motion motion : {Motion::automatic, Motion::drift}) {
        TestMovie m = directed_movie(rng, 40, 25, 60.0, 2, 0.8, 0.15, 0.08);
        const TestMovie noise = brownian_movie(rng, 40, 25, 60.0, 2, 0.3, 0.1);
        // Directed and diffusive particles together.
        std::vector<std::vector<double>> rows;
        for (const TestMovie* part : {static_cast<const TestMovie*>(&m), &noise})
            for (std::size_t i = 0; i < part->size(); ++i) rows.push_back({part->frame[i], part->at(i, 0), part->at(i, 1)});
        m = movie_of(2, rows);
        TrackOptions o = measured(1.5, 2);
        o.motion = motion;
        o.threads = 1;
        const TrackResult one = track_movie(m.view(), o);
        o.threads = 4;
        const TrackResult four = track_movie(m.view(), o);
        EXPECT_EQ(one.ids, four.ids);
        EXPECT_EQ(one.total_cost, four.total_cost);
        EXPECT_EQ(one.model.velocity, four.model.velocity);

        std::vector<std::size_t> order(m.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::shuffle(order.begin(), order.end(), rng);
        std::vector<std::vector<double>> shuffled;
        for (const std::size_t k : order) shuffled.push_back({m.frame[k], m.at(k, 0), m.at(k, 1)});
        const TrackResult permuted = track_movie(movie_of(2, shuffled).view(), o);
        EXPECT_EQ(permuted.total_cost, one.total_cost);
        EXPECT_EQ(permuted.tracks, one.tracks);
        for (std::size_t k = 0; k + 1 < order.size(); ++k)
            for (const std::size_t l : {k + 1, order.size() - 1})
                EXPECT_EQ(permuted.ids[k] == permuted.ids[l], one.ids[order[k]] == one.ids[order[l]]);
    }
}

// Every statistic of the models, by name.
std::vector<std::pair<std::string, std::vector<double>>> fields_of(const PassModels& models)
{
    std::vector<std::pair<std::string, std::vector<double>>> fields;
    for (const MotionModel& m : models)
        visit_fields(m, [&](const char* name, const auto& field) {
            if constexpr (std::is_same_v<std::decay_t<decltype(field)>, double>)
                fields.emplace_back(name, std::vector<double>{field});
            else
                fields.emplace_back(name, field);
        });
    return fields;
}

// Past ROWS_FOR_THREADS links the statistics run on the call's threads, in
// blocks whose partial counts and gathered residuals are combined: the
// same model, to the last bit, and the same tracks as on one.
TEST(TrackModel, ManyLinksMeasureTheSameModelOnThreadsAsOnOne)
{
    std::mt19937_64 rng(21);
    const TestMovie directed = directed_movie(rng, 600, 30, 300.0, 2, 0.8, 0.15, 0.08);
    const TestMovie diffusive = brownian_movie(rng, 600, 30, 300.0, 2, 0.3, 0.1);
    std::vector<std::vector<double>> rows;
    for (const TestMovie* part : {&directed, &diffusive})
        for (std::size_t i = 0; i < part->size(); ++i) rows.push_back({part->frame[i], part->at(i, 0), part->at(i, 1)});
    const TestMovie m = movie_of(2, rows);
    const auto track_on = [&](unsigned threads, PassModels& models) {
        TrackOptions o = measured(1.5, 2);
        o.threads = threads;
        ModelCarry carry;
        carry.measured = &models;
        return track_movie(m.view(), o, {}, carry);
    };
    PassModels one_models;
    const TrackResult one = track_on(1, one_models);
    ASSERT_GT(one.links.size(), ROWS_FOR_THREADS);
    ASSERT_FALSE(one_models.empty());
    EXPECT_FALSE(one_models.front().end_growth.empty());
    for (const unsigned threads : {4u, 8u}) {
        SCOPED_TRACE(threads);
        PassModels models;
        const TrackResult many = track_on(threads, models);
        EXPECT_EQ(one.ids, many.ids);
        EXPECT_EQ(one.total_cost, many.total_cost);
        EXPECT_EQ(one.model.passes, many.model.passes);
        EXPECT_EQ(one.model.step_scale, many.model.step_scale);
        EXPECT_EQ(one.model.directed_step_scale, many.model.directed_step_scale);
        EXPECT_EQ(one.model.velocity, many.model.velocity);
        EXPECT_EQ(one.model.speed, many.model.speed);
        EXPECT_EQ(one.model.near_gate_share, many.model.near_gate_share);
        EXPECT_EQ(fields_of(one_models), fields_of(models));
    }
    // Half the particles directed (speed 0.8, noise 0.15), half diffusive (0.3).
    EXPECT_NEAR(one.model.directed_share, 0.5, 0.05);
    for (const double s : one.model.step_scale) EXPECT_NEAR(s, 0.3, 0.3 * 0.06);
    for (const double s : one.model.directed_step_scale) EXPECT_NEAR(s, 0.15, 0.15 * 0.1);
}

// The rows of frames before `end`.
TestMovie head_of(const TestMovie& m, double end)
{
    std::vector<std::vector<double>> rows;
    for (std::size_t i = 0; i < m.size(); ++i)
        if (m.frame[i] < end) rows.push_back({m.frame[i], m.at(i, 0), m.at(i, 1)});
    return movie_of(2, rows);
}

TEST(TrackModel, WindowsOfAShortMovieCarryTheModelOfTheWholeMovie)
{
    // 60 frames, fewer than a calibration spans: its model is one solve's.
    std::mt19937_64 rng(13);
    const TestMovie m = brownian_movie(rng, 40, 60, 120.0, 2, 0.5, 0.05);
    TrackOptions o = measured(1.5, 1);
    const TrackResult whole = track_movie(m.view(), o);
    o.window = 20;
    const TrackResult windows = track_movie(m.view(), o);
    ASSERT_TRUE(windows.model.measured);
    EXPECT_EQ(windows.model.passes, whole.model.passes);
    EXPECT_EQ(windows.model.step_scale, whole.model.step_scale);
    EXPECT_EQ(windows.model.search_range, whole.model.search_range);
    EXPECT_EQ(windows.model.end_cost, whole.model.end_cost);
    // Far-apart particles: the same tracks either way.
    EXPECT_EQ(windows.ids, whole.ids);
    EXPECT_GT(windows.time_model, 0);  // the windows' own, summed
}

TEST(TrackModel, EveryWindowIsSolvedWithTheModelOfTheFirstFrames)
{
    // 240 frames in windows of 15 (context 4): the model is measured on
    // frames 0-99, counting the detections of frames 0-95. Brownian motion
    // predicts no velocities, so a link's cost depends on the model alone:
    // each link the windows share with one solve given that model costs
    // the same, which a window measuring its own model would not.
    std::mt19937_64 rng(17);
    const TestMovie m = brownian_movie(rng, 60, 240, 60.0, 2, 0.5, 0.05);
    TrackOptions o = measured(2.0, 3);
    o.motion = Motion::brownian;
    o.window = 15;
    const TrackResult windows = track_movie(m.view(), o);

    o.window = 0;
    PassModels model;
    ModelCarry calibration;
    calibration.measured = &model;
    calibration.measured_through = 95;
    const TestMovie head = head_of(m, CALIBRATION_FRAMES);
    const TrackResult first = track_movie(head.view(), o, {}, calibration);
    ASSERT_FALSE(model.empty());
    EXPECT_EQ(windows.model.step_scale, first.model.step_scale);
    EXPECT_EQ(windows.model.search_range, first.model.search_range);

    ModelCarry given;
    given.given = &model;
    const TrackResult one = track_movie(m.view(), o, {}, given);
    EXPECT_EQ(one.model.search_range, first.model.search_range);
    std::map<std::pair<std::size_t, std::size_t>, double> cost;
    for (const TrackLink& l : one.links) cost[{l.from, l.to}] = l.cost;
    std::size_t shared = 0;
    for (const TrackLink& l : windows.links) {
        const auto it = cost.find({l.from, l.to});
        if (it == cost.end()) continue;
        ++shared;
        EXPECT_DOUBLE_EQ(l.cost, it->second) << l.from << " -> " << l.to;
    }
    EXPECT_GE(static_cast<double>(shared), 0.97 * static_cast<double>(one.links.size()));
}

TEST(TrackModel, AMovieGivenTheModelsItMeasuredLinksTheSame)
{
    // The given models replace the measuring, not the passes: each pass
    // sees the same costs and, from the pass before, the same velocities.
    for (const Motion motion : {Motion::automatic, Motion::drift}) {
        SCOPED_TRACE(static_cast<int>(motion));
        std::mt19937_64 rng(21);
        std::vector<std::vector<double>> rows;
        add_brownian_particles(rows, rng, 48, 40, 0.6, 0.05, 30);
        for (int p = 0; p < 12; ++p) add_particle(rows, 40, 200.0 + 20 * p, 10.0, 0.9, 0.4, {9, 10, 22});
        const TestMovie m = movie_of(2, rows);
        TrackOptions o = measured(3.0, 3);
        o.motion = motion;
        PassModels models;
        ModelCarry measuring;
        measuring.measured = &models;
        const TrackResult first = track_movie(m.view(), o, {}, measuring);
        ASSERT_EQ(static_cast<int>(models.size()) + 1, first.model.passes);
        ModelCarry given;
        given.given = &models;
        const TrackResult again = track_movie(m.view(), o, {}, given);
        EXPECT_EQ(again.ids, first.ids);
        EXPECT_EQ(again.model.velocity, first.model.velocity);
        EXPECT_EQ(again.model.search_range, first.model.search_range);
        EXPECT_EQ(again.total_cost, first.total_cost);
    }
}

TEST(TrackModel, FixedCostsAreTheFormerModelWhateverTheMotionDefault)
{
    std::mt19937_64 rng(10);
    const TestMovie m = brownian_movie(rng, 60, 20, 30.0, 2, 0.4, 0.1);
    TrackOptions o = measured(1.2, 2);
    o.costs = Costs::fixed;
    const TrackResult automatic = track_movie(m.view(), o);
    o.motion = Motion::brownian;
    const TrackResult brownian = track_movie(m.view(), o);
    EXPECT_EQ(automatic.ids, brownian.ids);
    EXPECT_EQ(automatic.total_cost, brownian.total_cost);
    EXPECT_EQ(automatic.candidates, brownian.candidates);
    EXPECT_FALSE(automatic.model.measured);
    EXPECT_EQ(automatic.time_model, 0);
}

TEST(TrackModel, AMovieWithTooFewLinksKeepsItsFirstPass)
{
    const TestMovie m = movie_of(2, {{1, 0, 0}, {2, 0.5, 0}, {3, 1, 0}, {1, 5, 5}, {2, 5, 5.5}});
    TrackOptions o = measured(1.0, 1);
    const TrackResult r = track_movie(m.view(), o);
    o.costs = Costs::fixed;
    o.motion = Motion::brownian;
    const TrackResult fixed = track_movie(m.view(), o);
    EXPECT_TRUE(r.model.measured);
    EXPECT_EQ(r.model.passes, 1);
    EXPECT_EQ(r.ids, fixed.ids);
    EXPECT_EQ(r.total_cost, fixed.total_cost);
}

// Twelve particles moving at one step a frame, in directions of their own;
// particle 0 is missed in frames 10, 11 and 12.
TestMovie directed_scene()
{
    std::vector<std::vector<double>> rows;
    for (int p = 0; p < 12; ++p) {
        const double angle = 0.5 * p;
        add_particle(rows, 30, 40.0 * p, 20.0 * (p % 3), std::cos(angle), std::sin(angle),
                     p == 0 ? std::set<int>{10, 11, 12} : std::set<int>{});
    }
    // A little noise, so that the steps have a scale.
    std::mt19937_64 rng(1);
    std::normal_distribution<double> noise(0, 0.03);
    for (auto& row : rows) {
        row[1] += noise(rng);
        row[2] += noise(rng);
    }
    return movie_of(2, rows);
}

TEST(TrackScenes, ADirectedParticleMissedForThreeFramesIsBridgedByTheDefault)
{
    const TestMovie m = directed_scene();
    const std::size_t before = row_at(m, 9, 9, 0);
    const std::size_t after = row_at(m, 13, 13, 0);
    TrackOptions o = measured(1.5, 3);
    const TrackResult r = track_movie(m.view(), o);
    EXPECT_TRUE(together(r, before, after));
    EXPECT_GT(r.model.directed_share, 0.9);
    // Around the position, over 4 frames the gate reaches 1.5 * 2 < 4.
    o.costs = Costs::fixed;
    o.motion = Motion::brownian;
    EXPECT_FALSE(together(track_movie(m.view(), o), before, after));
}

// Sixteen particles at SPEED a frame on circles (turning by TURN radians a
// frame, either way), far apart, with a little noise; particle 0 is missed
// in frames 20, 21 and 22, particle p > 0 for 1 + p % 3 frames from frame
// 10 + p. Predicted from the links before, a turning heading misses by
// more the longer the gap: about g^2.
constexpr double SPEED = 1.2;
constexpr double TURN = 0.15;

TestMovie turning_scene()
{
    std::vector<std::vector<double>> rows;
    std::mt19937_64 rng(2);
    std::normal_distribution<double> noise(0, 0.05);
    for (int p = 0; p < 16; ++p) {
        double x = 100.0 * (p % 4);
        double y = 100.0 * (p / 4);
        double heading = 0.4 * p;
        const double turn = p % 2 == 0 ? TURN : -TURN;
        for (int f = 0; f < 40; ++f) {
            const bool missed = p == 0 ? f >= 20 && f <= 22 : f >= 10 + p && f <= 10 + p + p % 3;
            if (!missed) rows.push_back({static_cast<double>(f), x + noise(rng), y + noise(rng)});
            x += SPEED * std::cos(heading);
            y += SPEED * std::sin(heading);
            heading += turn;
        }
    }
    return movie_of(2, rows);
}

TEST(TrackScenes, ATurningParticleMissedForThreeFramesIsBridgedByTheDefault)
{
    const TestMovie m = turning_scene();
    // Particle 0 starts at the origin with heading 0 and turns left.
    double x = 0;
    double y = 0;
    double heading = 0;
    std::map<int, std::pair<double, double>> at;
    for (int f = 0; f < 40; ++f) {
        at[f] = {x, y};
        x += SPEED * std::cos(heading);
        y += SPEED * std::sin(heading);
        heading += TURN;
    }
    const std::size_t before = row_at(m, 19, at[19].first, at[19].second);
    const std::size_t after = row_at(m, 23, at[23].first, at[23].second);
    const TrackResult r = track_movie(m.view(), measured(3, 3));
    EXPECT_TRUE(together(r, before, after));
    EXPECT_GT(r.model.directed_share, 0.9);
    // Every particle is one track (before these ends were predicted over g
    // frames as they are measured, six of the gaps stayed open).
    const std::set<std::size_t> tracks(r.ids.begin(), r.ids.end());
    EXPECT_EQ(tracks.size(), 16u);
}

// Sixteen particles 50 apart, each moving at 1.5 a frame in a direction
// of its own until frame `stop`, then diffusing with steps of 0.1; one
// row per frame, with a little noise.
TestMovie stopping_scene(int stop)
{
    std::vector<std::vector<double>> rows;
    std::mt19937_64 rng(3);
    std::normal_distribution<double> noise(0, 0.03);
    std::normal_distribution<double> diffuse(0, 0.1);
    for (int p = 0; p < 16; ++p) {
        double x = 50.0 * (p % 4);
        double y = 50.0 * (p / 4);
        const double heading = 0.4 * p;
        for (int f = 0; f < 40; ++f) {
            rows.push_back({static_cast<double>(f), x + noise(rng), y + noise(rng)});
            x += f < stop ? 1.5 * std::cos(heading) : diffuse(rng);
            y += f < stop ? 1.5 * std::sin(heading) : diffuse(rng);
        }
    }
    return movie_of(2, rows);
}

TEST(TrackScenes, ParticlesThatStopStayOneTrackEach)
{
    // Where a particle stops, its velocity over the links either side is
    // about half its speed: predicted there, the link to where it stopped
    // lies far outside the directed gate; as diffusive at its position it
    // is a short step (before that second prediction: 35 tracks).
    const TestMovie m = stopping_scene(20);
    const TrackResult r = track_movie(m.view(), measured(2, 3));
    const std::set<std::size_t> tracks(r.ids.begin(), r.ids.end());
    EXPECT_EQ(tracks.size(), 16u);
    EXPECT_EQ(r.links.size(), 16u * 39u);
    EXPECT_GT(r.model.directed_share, 0.2);
}

TEST(TrackScenes, ABlinkingParticleMissedForEightFramesIsBridgedWhereTheMovieBlinks)
{
    for (const double blink : {0.15, 0.0}) {
        SCOPED_TRACE("blink " + std::to_string(blink));
        std::mt19937_64 rng(4);
        std::vector<std::vector<double>> rows;
        add_brownian_particles(rows, rng, 60, 60, 0.2, blink, 20);
        // The particle of interest, still, missed in frames 20 to 27.
        std::set<int> missed;
        for (int f = 20; f < 28; ++f) missed.insert(f);
        add_particle(rows, 60, -50, -50, 0, 0, missed);
        const TestMovie m = movie_of(2, rows);
        const std::size_t before = row_at(m, 19, -50, -50);
        const std::size_t after = row_at(m, 28, -50, -50);
        TrackOptions o = measured(1.0, 8);
        const TrackResult r = track_movie(m.view(), o);
        // Where runs of misses are common, a run of eight costs less than
        // an end and a start; where nothing blinks but particles come and
        // go, it costs more.
        EXPECT_EQ(together(r, before, after), blink > 0);
        if (blink > 0) {
            EXPECT_GT(r.model.gap_continue, 0.3);
        }
        // The fixed costs bridge at most 4 frames.
        o.costs = Costs::fixed;
        EXPECT_FALSE(together(track_movie(m.view(), o), before, after));
    }
}

TEST(TrackScenes, AStepBeyondATightGateIsLinkedUnlessTheGateIsStrict)
{
    // Brownian particles of sigma 0.3 and a gate of 1: a test particle,
    // still but for one step, of 0.98 (inside) or 1.02 (outside).
    for (const double jump : {0.98, 1.02}) {
        SCOPED_TRACE("jump " + std::to_string(jump));
        std::mt19937_64 rng(6);
        std::vector<std::vector<double>> rows;
        add_brownian_particles(rows, rng, 40, 30, 0.3, 0.0, 30);
        for (int f = 0; f < 30; ++f) rows.push_back({static_cast<double>(f), -50.0 + (f >= 15 ? jump : 0.0), -50.0});
        const TestMovie m = movie_of(2, rows);
        const std::size_t before = row_at(m, 14, -50, -50);
        const std::size_t after = row_at(m, 15, -50 + jump, -50);
        TrackOptions o = measured(1.0, 0);
        EXPECT_TRUE(together(track_movie(m.view(), o), before, after));
        o.strict_gate = true;
        EXPECT_EQ(together(track_movie(m.view(), o), before, after), jump < 1);
        o.costs = Costs::fixed;
        EXPECT_EQ(together(track_movie(m.view(), o), before, after), jump < 1);
    }
}

// The warnings of one call.
std::vector<std::string> warnings_of(const TestMovie& m, const TrackOptions& o)
{
    std::vector<std::string> texts;
    for (const Notice& notice : track_movie(m.view(), o).warnings) {
        EXPECT_EQ(notice.kind, Notice::Kind::model) << notice.text;
        texts.push_back(notice.text);
    }
    return texts;
}

bool mentions(const std::vector<std::string>& lines, const std::string& text)
{
    return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

TEST(TrackModel, ACallSaysOnceWhereItsGateOrMaxGapCannotWork)
{
    std::mt19937_64 rng(12);
    const TestMovie m = brownian_movie(rng, 40, 30, 120.0, 2, 0.5, 0.05);
    // Fixed costs: GapCost 0.35 (g - 1) reaches EndCost 1.5 past 4 frames.
    TrackOptions fixed = measured(2.0, 10);
    fixed.costs = Costs::fixed;
    auto lines = warnings_of(m, fixed);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("MaxGap 10 asks for gaps no link can pay for"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("no link skips more than 4 frames"), std::string::npos) << lines[0];
    EXPECT_NE(lines[0].find("GapCost below 0.15"), std::string::npos) << lines[0];
    fixed.max_gap = 4;
    EXPECT_TRUE(warnings_of(m, fixed).empty());

    // Measured: a gate at 2 sigma crowds the steps; at 6 sigma it does not.
    lines = warnings_of(m, measured(1.0, 0));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("of the one-frame steps of the first pass lie beyond 80% of MaxDistance"),
              std::string::npos)
        << lines[0];
    TrackOptions strict = measured(1.0, 0);
    strict.strict_gate = true;
    EXPECT_TRUE(mentions(warnings_of(m, strict), "StrictGate keeps the search within MaxDistance"));
    EXPECT_TRUE(warnings_of(m, measured(3.0, 0)).empty());
    // Measured gaps of a movie with few misses: fifty frames are out of reach.
    EXPECT_TRUE(mentions(warnings_of(m, measured(3.0, 50)), "MaxGap 50 asks for gaps no link can pay for"));
}

}  // namespace
}  // namespace flowlink::track::testing
