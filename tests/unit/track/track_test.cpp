// The tracker on hand-made scenes (what gap closing, divisions and merges
// buy), its invariances (unit, shift, row order, threads), its refusals
// (bad inputs, too many candidates), the interrupt and the empty movie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "tests/unit/track/movies.hpp"
#include "track/parallel.hpp"

#ifdef __linux__
#include <sched.h>
#endif

namespace flowlink::track::testing {
namespace {

// The scenes are drawn for these fixed costs, whatever the defaults become.
TrackOptions options(double max_distance, int max_gap = 0)
{
    TrackOptions o;
    o.costs = Costs::fixed;
    o.max_distance = max_distance;
    o.max_gap = max_gap;
    o.end_cost = 1.0;
    o.gap_cost = 0.25;
    o.division_cost = 1.0;
    o.merge_cost = 1.0;
    return o;
}

// The tracks as a partition of the rows: each track's sorted rows.
std::set<std::vector<std::size_t>> tracks_of(const std::vector<std::uint32_t>& ids)
{
    std::map<std::uint32_t, std::vector<std::size_t>> groups;
    for (std::size_t i = 0; i < ids.size(); ++i) groups[ids[i]].push_back(i);
    std::set<std::vector<std::size_t>> tracks;
    for (auto& [id, rows] : groups) tracks.insert(rows);
    return tracks;
}

void expect_same(const TrackResult& a, const TrackResult& b)
{
    expect_same_tracks(a, b);
    EXPECT_EQ(a.candidates, b.candidates);
    EXPECT_EQ(a.largest_part, b.largest_part);
}

// The rows 0..n-1 shuffled.
std::vector<std::size_t> random_order(std::size_t n, std::mt19937_64& rng)
{
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::shuffle(order.begin(), order.end(), rng);
    return order;
}

// The movie with row k holding row order[k] of m.
TestMovie rows_in_order(const TestMovie& m, const std::vector<std::size_t>& order)
{
    TestMovie p = m;
    for (std::size_t k = 0; k < m.size(); ++k) {
        p.frame[k] = m.frame[order[k]];
        for (int d = 0; d < m.dims; ++d) p.x[k + static_cast<std::size_t>(d) * m.size()] = m.at(order[k], d);
    }
    return p;
}

// ---- Hand-made scenes ----------------------------------------------------

TEST(TrackScenes, AParticleMissingTwoFramesIsOneTrackOnlyWithGapClosing)
{
    const TestMovie m = movie_of(2, {{0, 0.0, 0}, {1, 0.1, 0}, {2, 0.2, 0}, {5, 0.5, 0}, {6, 0.6, 0}});
    const TrackResult closed = track_movie(m.view(), options(1.0, 2));
    EXPECT_EQ(closed.ids, (std::vector<std::uint32_t>{1, 1, 1, 1, 1}));
    EXPECT_EQ(closed.gaps_closed, 1u);
    const TrackResult open = track_movie(m.view(), options(1.0, 0));
    EXPECT_EQ(open.ids, (std::vector<std::uint32_t>{1, 1, 1, 2, 2}));
    EXPECT_EQ(open.gaps_closed, 0u);
    EXPECT_EQ(open.tracks, 2u);
}

TEST(TrackScenes, TwoCrossingParticlesKeepTheirTracks)
{
    std::vector<std::vector<double>> rows;
    for (int t = 0; t <= 10; ++t) {
        rows.push_back({double(t), -2 + 0.4 * t, 0.0});
        rows.push_back({double(t), 2 - 0.4 * t, 0.05});
    }
    const TestMovie m = movie_of(2, rows);
    for (const Motion motion : {Motion::brownian, Motion::linear, Motion::drift}) {
        TrackOptions o = options(1.0, 1);
        o.motion = motion;
        const TrackResult r = track_movie(m.view(), o);
        for (std::size_t i = 0; i < m.size(); ++i) EXPECT_EQ(r.ids[i], i % 2 + 1) << "row " << i;
    }
}

TEST(TrackScenes, AParticleAppearingNextToALostOneStartsItsOwnTrack)
{
    // A moves along x and is missed in frames 5 and 6; C appears in frame 5
    // at 0.9 from A's last detection.
    std::vector<std::vector<double>> rows;
    for (int t : {0, 1, 2, 3, 4, 7, 8, 9}) rows.push_back({double(t), 0.1 * t, 0.0});
    for (int t = 5; t <= 9; ++t) rows.push_back({double(t), 0.4, 0.9 + 0.1 * (t - 5)});
    const TestMovie m = movie_of(2, rows);
    const TrackResult closed = track_movie(m.view(), options(1.0, 2));
    for (std::size_t i = 0; i < m.size(); ++i) EXPECT_EQ(closed.ids[i], i < 8 ? 1u : 2u) << "row " << i;
    // Without gap closing A's last detection takes the newcomer instead.
    const TrackResult open = track_movie(m.view(), options(1.0, 0));
    EXPECT_EQ(open.ids[4], open.ids[8]);
}

TEST(TrackScenes, DriftClosesTheGapOfAFastParticle)
{
    // 0.8 max_distance a frame, missed in frames 5 and 6: the gap link spans
    // 2.4, beyond the brownian gate (sqrt 3) and too dear for linear
    // motion, but on the prediction of the track's velocity.
    std::vector<std::vector<double>> rows;
    for (int t : {0, 1, 2, 3, 4, 7, 8, 9, 10}) rows.push_back({double(t), 0.8 * t, 0.1});
    const TestMovie m = movie_of(2, rows);
    for (const Motion motion : {Motion::brownian, Motion::linear, Motion::drift}) {
        TrackOptions o = options(1.0, 2);
        o.motion = motion;
        const TrackResult r = track_movie(m.view(), o);
        EXPECT_EQ(r.tracks, motion == Motion::drift ? 1u : 2u);
        EXPECT_EQ(r.gaps_closed, motion == Motion::drift ? 1u : 0u);
    }
}

TEST(TrackScenes, DetectionsAtTheSamePlaceAreTwoDetections)
{
    const TestMovie m = movie_of(1, {{0, 1.0}, {0, 1.0}, {1, 1.0}, {1, 1.0}});
    const TrackResult r = track_movie(m.view(), options(0.5));
    EXPECT_EQ(r.ids, (std::vector<std::uint32_t>{1, 2, 1, 2}));
    EXPECT_EQ(r.links.size(), 2u);
    EXPECT_EQ(r.total_cost, 2.0);  // one start and one end per track, no distance
}

TEST(TrackScenes, ADivisionGivesTwoDaughterBranches)
{
    // Rows: mother frames 0-1, daughters from frame 2 on.
    const TestMovie m = movie_of(2, {{0, 0, 0}, {1, 0.05, 0}, {2, -0.3, 0}, {2, 0.4, 0}, {3, -0.5, 0}, {3, 0.6, 0}});
    TrackOptions o = options(1.0);
    o.divisions = true;
    o.division_cost = 0.1;
    const TrackResult r = track_movie(m.view(), o);
    EXPECT_EQ(r.ids, (std::vector<std::uint32_t>{1, 1, 2, 3, 2, 3}));
    EXPECT_EQ(r.parents, (std::vector<std::array<std::uint32_t, 2>>{{0, 0}, {1, 0}, {1, 0}}));
    EXPECT_EQ(r.divisions, 1u);
    EXPECT_EQ(r.tracks, 3u);
    // Without divisions one daughter starts a track of its own.
    const TrackResult plain = track_movie(m.view(), options(1.0));
    EXPECT_EQ(plain.divisions, 0u);
    EXPECT_EQ(plain.tracks, 2u);
    EXPECT_EQ(plain.parents, (std::vector<std::array<std::uint32_t, 2>>{{0, 0}, {0, 0}}));
}

TEST(TrackScenes, AMergeEndsBothBranchesAndStartsOne)
{
    const TestMovie m =
        movie_of(2, {{0, -0.5, 0}, {0, 0.5, 0}, {1, -0.25, 0}, {1, 0.25, 0}, {2, 0, 0}, {3, 0.05, 0}});
    TrackOptions o = options(1.0);
    o.merges = true;
    o.merge_cost = 0.1;
    const TrackResult r = track_movie(m.view(), o);
    EXPECT_EQ(r.ids, (std::vector<std::uint32_t>{1, 2, 1, 2, 3, 3}));
    EXPECT_EQ(r.parents, (std::vector<std::array<std::uint32_t, 2>>{{0, 0}, {0, 0}, {1, 2}}));
    EXPECT_EQ(r.merges, 1u);
}

TEST(TrackScenes, ATreeOfDivisionsNumbersBranchesByFirstDetection)
{
    // 0 divides into 1, 2 (frame 1); 2 divides into 3, 4 (frame 2); a lone detection far away.
    const TestMovie m = movie_of(
        2, {{2, 0.9, 0.3}, {0, 0, 0}, {1, -0.3, 0}, {1, 0.6, 0}, {2, 0.9, -0.3}, {2, -0.35, 0}, {1, 50, 50}});
    TrackOptions o = options(1.0);
    o.divisions = true;
    o.division_cost = 0.05;
    const TrackResult r = track_movie(m.view(), o);
    // Branches by (frame, row): 1 = row 1; 2 = row 2; 3 = row 3; 4 = row 6 (lone);
    // 5 = row 0; 6 = row 4 (daughters of branch 3); row 5 continues branch 2.
    EXPECT_EQ(r.ids, (std::vector<std::uint32_t>{5, 1, 2, 3, 6, 2, 4}));
    EXPECT_EQ(r.parents,
              (std::vector<std::array<std::uint32_t, 2>>{{0, 0}, {1, 0}, {1, 0}, {0, 0}, {3, 0}, {3, 0}}));
    EXPECT_EQ(r.divisions, 2u);
}

// ---- Invariances ---------------------------------------------------------

TEST(TrackInvariance, AFactorOf1024GivesIdenticalResults)
{
    std::mt19937_64 rng(21);
    for (int dims = 1; dims <= 3; ++dims) {
        const TestMovie m = brownian_movie(rng, 80, 15, 8.0, dims, 0.25, 0.1);
        TestMovie scaled = m;
        for (double& x : scaled.x) x *= 1024;
        for (const Motion motion : {Motion::brownian, Motion::drift}) {
            TrackOptions o = options(0.8, 2);
            o.motion = motion;
            TrackOptions so = o;
            so.max_distance *= 1024;
            expect_same(track_movie(m.view(), o), track_movie(scaled.view(), so));
        }
    }
}

TEST(TrackInvariance, AFactorOf1000OrAShiftGivesTheSameTracks)
{
    std::mt19937_64 rng(22);
    const TestMovie m = brownian_movie(rng, 100, 20, 10.0, 2, 0.25, 0.1);
    const TrackOptions o = options(0.8, 2);
    const TrackResult base = track_movie(m.view(), o);
    TestMovie scaled = m;
    for (double& x : scaled.x) x *= 1000;
    TrackOptions so = o;
    so.max_distance *= 1000;
    EXPECT_EQ(track_movie(scaled.view(), so).ids, base.ids);
    TestMovie shifted = m;
    for (double& x : shifted.x) x += 12345.678;
    EXPECT_EQ(track_movie(shifted.view(), o).ids, base.ids);
    TestMovie later = m;
    for (double& f : later.frame) f = f * 1 - 1000;
    EXPECT_EQ(track_movie(later.view(), o).ids, base.ids);
}

TEST(TrackInvariance, PermutedRowsGiveTheSameTracksAndTotal)
{
    std::mt19937_64 rng(23);
    for (const bool divisions : {false, true}) {
        const TestMovie m = brownian_movie(rng, 100, 20, 10.0, 2, 0.25, 0.1);
        TrackOptions o = options(0.8, 2);
        o.divisions = divisions;
        const TrackResult base = track_movie(m.view(), o);
        const std::vector<std::size_t> order = random_order(m.size(), rng);
        const TestMovie p = rows_in_order(m, order);
        const TrackResult permuted = track_movie(p.view(), o);
        EXPECT_EQ(permuted.total_cost, base.total_cost);
        std::vector<std::uint32_t> back(m.size());
        for (std::size_t k = 0; k < m.size(); ++k) back[order[k]] = permuted.ids[k];
        EXPECT_EQ(tracks_of(back), tracks_of(base.ids));
    }
}

TEST(TrackInvariance, TiesBreakTheSameWayOnEveryRun)
{
    // A lattice: many equal costs.
    std::vector<std::vector<double>> rows;
    for (int f = 0; f < 6; ++f)
        for (int a = 0; a < 6; ++a)
            for (int b = 0; b < 6; ++b) rows.push_back({double(f), 0.5 * a, 0.5 * b});
    const TestMovie m = movie_of(2, rows);
    const TrackResult first = track_movie(m.view(), options(0.8, 1));
    for (int run = 0; run < 3; ++run) expect_same(track_movie(m.view(), options(0.8, 1)), first);
}

TEST(TrackInvariance, PermutedRowsOfTiedMoviesGiveTheSameTotal)
{
    // Coordinates on a lattice: many optima of one cost, which may differ
    // in their tracks but never in their total.
    std::mt19937_64 rng(28);
    for (const bool branches : {false, true}) {
        TestMovie m = brownian_movie(rng, 150, 15, 10.0, 2, 0.25, 0.1);
        for (double& x : m.x) x = std::round(x * 4) / 4;
        TrackOptions o = options(0.8, 2);
        o.divisions = branches;
        o.merges = branches;
        const TrackResult base = track_movie(m.view(), o);
        const std::vector<std::size_t> order = random_order(m.size(), rng);
        const TestMovie p = rows_in_order(m, order);
        EXPECT_EQ(track_movie(p.view(), o).total_cost, base.total_cost);
        for (const unsigned threads : {1u, 3u}) {
            o.threads = threads;
            expect_same(track_movie(m.view(), o), base);
        }
    }
}

TEST(TrackInvariance, ThreadCountsGiveIdenticalResults)
{
    std::mt19937_64 rng(24);
    // Large enough for the threaded search and solve.
    const TestMovie m = brownian_movie(rng, 2000, 40, 180.0, 2, 1.0, 0.08);
    for (const bool divisions : {false, true}) {
        TrackOptions o = options(3.0, 2);
        o.divisions = divisions;
        o.threads = 1;
        const TrackResult one = track_movie(m.view(), o);
        EXPECT_GT(one.links.size(), 50000u);
        for (const unsigned threads : {2u, 7u, 0u}) {
            o.threads = threads;
            expect_same(track_movie(m.view(), o), one);
        }
    }
}

// ---- Refusals, interrupt, empty movie --------------------------------------

struct BadCase {
    const char* name;
    const char* message;  // a part of the message
    void (*spoil)(TestMovie&, TrackOptions&);
};

const BadCase BAD_CASES[] = {
    {"NaN coordinate", "X must hold finite numbers (row 2 holds NaN)",
     [](TestMovie& m, TrackOptions&) { m.x[1] = std::numeric_limits<double>::quiet_NaN(); }},
    {"Inf coordinate", "X must hold finite numbers (row 3 holds Inf)",
     [](TestMovie& m, TrackOptions&) { m.x[m.size() + 2] = -std::numeric_limits<double>::infinity(); }},
    {"huge coordinate", "X must hold numbers of magnitude at most 1e300",
     [](TestMovie& m, TrackOptions&) { m.x[0] = 1e301; }},
    {"fractional frame", "frame must hold whole finite numbers (row 1",
     [](TestMovie& m, TrackOptions&) { m.frame[0] = 0.5; }},
    {"NaN frame", "frame must hold whole finite numbers (row 3",
     [](TestMovie& m, TrackOptions&) { m.frame[2] = std::numeric_limits<double>::quiet_NaN(); }},
    {"infinite frame", "frame must hold whole finite numbers",
     [](TestMovie& m, TrackOptions&) { m.frame[2] = std::numeric_limits<double>::infinity(); }},
    {"four dimensions", "X must have 1, 2 or 3 columns", [](TestMovie& m, TrackOptions&) { m.dims = 4; }},
    {"no dimension", "X must have 1, 2 or 3 columns", [](TestMovie& m, TrackOptions&) { m.dims = 0; }},
    {"zero distance", "MaxDistance must be a positive number of at most 1e300",
     [](TestMovie&, TrackOptions& o) { o.max_distance = 0; }},
    {"negative distance", "MaxDistance", [](TestMovie&, TrackOptions& o) { o.max_distance = -1; }},
    {"NaN distance", "MaxDistance", [](TestMovie&, TrackOptions& o) { o.max_distance = std::nan(""); }},
    {"infinite distance", "MaxDistance",
     [](TestMovie&, TrackOptions& o) { o.max_distance = std::numeric_limits<double>::infinity(); }},
    {"a gate per axis for another number of axes", "MaxDistance has 3 values, one per axis, but the detections have 2 axes.",
     [](TestMovie&, TrackOptions& o) { o.axis_distances = {1, 2, 3}; }},
    {"a zero gate on one axis", "MaxDistance must be a positive number",
     [](TestMovie&, TrackOptions& o) { o.axis_distances = {1, 0}; }},
    {"negative gap", "MaxGap must be a whole number from 0 to 2147483647.", [](TestMovie&, TrackOptions& o) { o.max_gap = -1; }},
    {"unknown motion", "Motion must be 'brownian', 'linear', 'drift' or 'auto'",
     [](TestMovie&, TrackOptions& o) { o.motion = static_cast<Motion>(7); }},
    {"zero end cost", "EndCost must be a positive number", [](TestMovie&, TrackOptions& o) { o.end_cost = 0; }},
    {"huge end cost", "EndCost", [](TestMovie&, TrackOptions& o) { o.end_cost = 1e4; }},
    {"NaN gap cost", "GapCost must be a number from 0 to 1000.",
     [](TestMovie&, TrackOptions& o) { o.gap_cost = std::nan(""); }},
    {"negative division cost", "DivisionCost", [](TestMovie&, TrackOptions& o) { o.division_cost = -0.5; }},
    {"infinite merge cost", "MergeCost",
     [](TestMovie&, TrackOptions& o) { o.merge_cost = std::numeric_limits<double>::infinity(); }},
};

TEST(TrackRefusals, BadInputsNameTheArgument)
{
    for (const BadCase& c : BAD_CASES) {
        SCOPED_TRACE(c.name);
        TestMovie m = movie_of(2, {{0, 0, 0}, {1, 0.1, 0}, {2, 0.2, 0}});
        TrackOptions o = options(1.0);
        c.spoil(m, o);
        try {
            track_movie(m.view(), o);
            ADD_FAILURE() << "no error";
        } catch (const BadInput& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
}

TEST(TrackRefusals, MoreCandidatesThanTheLimitAreRefusedNamingItBeforeKeepingThem)
{
    std::mt19937_64 rng(25);
    for (const std::size_t count : {100u, 60000u}) {
        const TestMovie m = random_movie(rng, 10, static_cast<int>(count / 10), count <= 1000 ? 20.0 : 600.0, 2);
        TrackOptions o = options(3.0, 2);
        std::uint64_t gated = 0;
        if (count <= 1000) model_links(m, o, &gated);
        const std::uint64_t made = count <= 1000 ? gated : track_movie(m.view(), o).candidates;
        for (const std::uint64_t limit : {made / 3, made - 1}) {
            o.max_candidates = limit;
            try {
                track_movie(m.view(), o);
                ADD_FAILURE() << "no refusal of " << made << " candidates at " << limit;
            } catch (const OutOfMemory& e) {
                const std::string text = e.what();
                EXPECT_NE(text.find("make more than MaxCandidates (" + std::to_string(limit) + ") candidate links"),
                          std::string::npos)
                    << text;
                EXPECT_NE(text.find("smaller MaxDistance or MaxGap, or a larger MaxCandidates."), std::string::npos)
                    << text;
            }
        }
        o.max_candidates = made;
        EXPECT_EQ(track_movie(m.view(), o).candidates, made);
    }
}

TEST(TrackRefusals, AHugeMaxGapSearchesOnlyTheGapsALinkCouldBeWorth)
{
    // Everything within every gate: with end_cost 1 and gap_cost 0.25 a link
    // over g frames is worth keeping only for g - 1 < 4, so any MaxGap from 3
    // up gives the same links and the same count.
    std::mt19937_64 rng(27);
    const TestMovie m = random_movie(rng, 60, 4, 0.5, 2);
    TrackOptions o = options(1.0, 3);
    std::uint64_t gated = 0;
    model_links(m, o, &gated);
    const TrackResult bounded = track_movie(m.view(), o);
    EXPECT_EQ(bounded.candidates, gated);
    o.max_gap = std::numeric_limits<int>::max();
    o.max_candidates = static_cast<std::size_t>(gated);  // refused if the far frames were counted
    expect_same(track_movie(m.view(), o), bounded);
    // Without a gap cost every gap up to MaxGap may hold a link.
    o.gap_cost = 0;
    o.max_gap = 80;
    o.max_candidates = 0;
    std::uint64_t all = 0;
    model_links(m, o, &all);
    EXPECT_EQ(track_movie(m.view(), o).candidates, all);
    EXPECT_GT(all, gated);
}

TEST(TrackScenes, AGatePerAxisIsTheIsotropicGateOnScaledAxes)
{
    // Steps of 2.5 along z, of 0.5 along x: a gate of 1 in x and y and 3 in
    // z links them; the same gate of 1 everywhere does not.
    const TestMovie m = movie_of(3, {{1, 0, 0, 0}, {2, 0.5, 0, 2.5}, {3, 1, 0, 5}, {1, 9, 9, 0}, {2, 9.2, 9, 0.3}});
    TrackOptions o = options(1.0);
    o.axis_distances = {1, 1, 3};
    const TrackResult anisotropic = track_movie(m.view(), o);
    EXPECT_EQ(anisotropic.ids, (std::vector<std::uint32_t>{1, 1, 1, 2, 2}));
    EXPECT_EQ(track_movie(m.view(), options(1.0)).ids, (std::vector<std::uint32_t>{1, 3, 4, 2, 2}));
    // The same as an isotropic gate of 1 on z divided by 3 (costs and all).
    TestMovie scaled = m;
    for (std::size_t i = 0; i < m.size(); ++i) scaled.x[2 * m.size() + i] /= 3;
    expect_same(anisotropic, track_movie(scaled.view(), options(1.0)));
    // Equal gates on every axis are the plain gate.
    o.axis_distances = {2, 2, 2};
    expect_same(track_movie(m.view(), o), track_movie(m.view(), options(2.0)));
}

TEST(TrackScenes, ADetectionWithoutLinksIsAPartOfItsOwn)
{
    struct Case {
        std::vector<std::vector<double>> rows;
        std::size_t largest;
    };
    const std::vector<Case> cases = {
        {{{0, 0, 0}}, 1},
        {{{0, 0, 0}, {1, 5, 5}}, 1},
        {{{0, 0, 0}, {0, 0.1, 0}}, 1},
        {{{0, 0, 0}, {1, 0.1, 0}, {3, 9, 9}}, 2},
        // A chain is one connected part, though each link is a part of the
        // cover problem of its own.
        {{{0, 0, 0}, {1, 0.1, 0}, {2, 0.2, 0}, {3, 0.3, 0}, {4, 0.4, 0}}, 5},
        // Two chains that share a candidate: one part of 6.
        {{{0, 0, 0}, {1, 0.1, 0}, {2, 0.2, 0}, {0, 0.5, 0}, {1, 0.6, 0}, {2, 0.7, 0}}, 6},
        {{{0, 0, 0}, {1, 0.1, 0}, {2, 0.2, 0}, {0, 5, 5}, {1, 5.1, 5}}, 3},
    };
    for (const Case& c : cases) EXPECT_EQ(track_movie(movie_of(2, c.rows).view(), options(1.0)).largest_part, c.largest);
}

TEST(TrackScenes, FramesThatNoLinkJoinsAreNoticedOnce)
{
    struct Case {
        std::vector<std::vector<double>> rows;
        int max_gap;
        std::vector<std::string> notices;  // a part of each notice, in order
    };
    const std::vector<Case> cases = {
        {{{0, 0, 0}, {10, 0.1, 0}, {20, 0.2, 0}}, 0, {"multiple of 10: a link spans at most MaxGap + 1 = 1 frame, so none"}},
        // ... and at GapCost 0.25, EndCost 1 no link skips more than 3 frames.
        {{{0, 0, 0}, {10, 0.1, 0}, {30, 0.2, 0}}, 9,
         {"multiple of 10: each link between them skips 9 frames", "MaxGap 9 asks for gaps no link can pay for"}},
        {{{-4, 0, 0}, {2, 0.1, 0}, {8, 0.2, 0}}, 0, {"divide the frame numbers by 6"}},
        {{{0, 0, 0}, {1, 5, 5}, {2, 0, 9}}, 1, {"no detection has another within MaxDistance in the next 2 frames (MaxGap + 1)"}},
        {{{0, 0, 0}, {1, 0.1, 0}, {3, 9, 9}}, 0, {}},       // linked, frames step by 1 somewhere
        {{{0, 0, 0}, {0, 5, 5}}, 0, {}},                    // one frame: nothing to link
    };
    for (const Case& c : cases) {
        TrackOptions o = options(1.0, c.max_gap);
        const TrackResult r = track_movie(movie_of(2, c.rows).view(), o);
        ASSERT_EQ(r.warnings.size(), c.notices.size());
        for (std::size_t k = 0; k < c.notices.size(); ++k) {
            EXPECT_NE(r.warnings[k].text.find(c.notices[k]), std::string::npos) << r.warnings[k].text;
            // The frames' notices, then the gap costs' (a notice of the model).
            EXPECT_EQ(r.warnings[k].kind, c.notices[k].starts_with("MaxGap") ? Notice::Kind::model : Notice::Kind::frames);
        }
    }
}

struct CountingPoll {
    int calls = 0;
    int fire_at = 0;
    static bool pending(void* self)
    {
        auto* poll = static_cast<CountingPoll*>(self);
        return ++poll->calls >= poll->fire_at;
    }
};

TEST(TrackRefusals, AnInterruptStopsTheCall)
{
    std::mt19937_64 rng(26);
    const TestMovie m = brownian_movie(rng, 3000, 30, 220.0, 2, 1.0, 0.08);
    for (const unsigned threads : {1u, 4u}) {
        for (const int fire_at : {1, 3}) {
            CountingPoll poll{0, fire_at};
            TrackHooks hooks;
            hooks.interrupt = InterruptPoll(&CountingPoll::pending, &poll);
            TrackOptions o = options(3.0, 2);
            o.threads = threads;
            EXPECT_THROW(track_movie(m.view(), o, hooks), Interrupted);
        }
    }
}

TEST(TrackRefusals, AnEmptyMovieGivesEmptyResults)
{
    const TestMovie m = movie_of(3, {});
    const TrackResult r = track_movie(m.view(), options(1.0, 2));
    EXPECT_TRUE(r.ids.empty());
    EXPECT_TRUE(r.links.empty());
    EXPECT_TRUE(r.parents.empty());
    EXPECT_EQ(r.tracks + r.candidates + r.largest_part + r.gaps_closed, 0u);
    EXPECT_EQ(r.total_cost, 0.0);
    // Options are checked all the same.
    EXPECT_THROW(track_movie(m.view(), options(-1.0)), BadInput);
}

#ifdef __linux__
TEST(TrackThreads, TheDefaultCountIsTheCpusThisProcessMayRunOn)
{
    cpu_set_t all;
    ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
    std::vector<int> cpus;
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &all)) cpus.push_back(c);
    EXPECT_EQ(thread_count(0), cpus.size());
    const TestMovie m = movie_of(2, {{0, 0, 0}, {1, 0.1, 0}});
    for (const std::size_t allowed : {std::size_t{1}, std::size_t{2}}) {
        if (allowed > cpus.size()) break;
        cpu_set_t some;
        CPU_ZERO(&some);
        for (std::size_t k = 0; k < allowed; ++k) CPU_SET(cpus[k], &some);
        ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
        EXPECT_EQ(thread_count(0), allowed);
        EXPECT_EQ(thread_count(5), 5u);
        std::string first;
        TrackHooks hooks;
        hooks.print = [&](std::string_view line) {
            if (first.empty()) first = line;
        };
        TrackOptions o = options(1.0);
        o.verbose = true;
        track_movie(m.view(), o, hooks);
        EXPECT_NE(first.find(allowed == 1 ? "; 1 thread\n" : "; 2 threads\n"), std::string::npos) << first;
        ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    }
}
#endif

TEST(TrackVerbose, PrintsStagesWhenAsked)
{
    const TestMovie m = movie_of(2, {{0, 0, 0}, {1, 0.1, 0}});
    std::vector<std::string> lines;
    TrackHooks hooks;
    hooks.print = [&](std::string_view line) { lines.emplace_back(line); };
    TrackOptions o = options(1.0);
    track_movie(m.view(), o, hooks);
    EXPECT_TRUE(lines.empty());
    o.verbose = true;
    track_movie(m.view(), o, hooks);
    ASSERT_GE(lines.size(), 3u);
    for (const auto& line : lines) EXPECT_EQ(line.rfind("flowtrack: ", 0), 0u) << line;
}

}  // namespace
}  // namespace flowlink::track::testing
