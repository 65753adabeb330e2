// Per-detection features in the link cost: a crossing that positions alone
// get wrong, the measured weight's invariance to the features' units, the
// independence of threads and row order, and the refusals every front end
// passes on.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "tests/unit/track/movies.hpp"

namespace flowlink::track::testing {
namespace {

// A movie with its features (N x k, column-major) and each row's particle.
struct FeatureMovie {
    TestMovie movie;
    std::vector<double> features;
    std::size_t columns = 0;
    std::vector<int> particle;

    Detections view() const
    {
        Detections d = movie.view();
        d.features_given = true;
        d.features = features.data();
        d.feature_rows = movie.size();
        d.feature_count = columns;
        return d;
    }
};

FeatureMovie with_features(const std::vector<std::vector<double>>& rows, const std::vector<std::vector<double>>& f,
                           const std::vector<int>& particle)
{
    FeatureMovie m;
    m.movie = movie_of(2, rows);
    m.columns = f.front().size();
    m.features.resize(rows.size() * m.columns);
    for (std::size_t i = 0; i < rows.size(); ++i)
        for (std::size_t c = 0; c < m.columns; ++c) m.features[i + c * rows.size()] = f[i][c];
    m.particle = particle;
    return m;
}

// Two particles of intensities about 100 and 200 that pass through each
// other at frame `cross`: A from y = 0 up to y = 2, B down. Nearest
// positions bounce them back (the jog at the crossing is shorter that
// way); their intensities say they cross.
FeatureMovie crossing_scene(int frames, int cross)
{
    std::vector<std::vector<double>> rows;
    std::vector<std::vector<double>> f;
    std::vector<int> particle;
    for (int t = 0; t < frames; ++t) {
        const double wobble = (t % 3 - 1) * 1.5;  // intensities are noisy, never alike
        const double ya = t < cross ? 0 : t == cross ? 1.2 : 2;
        const double yb = t < cross ? 2 : t == cross ? 0.8 : 0;
        // A little jitter across the track, so that measured steps have a spread.
        const double jitter = (t % 2 == 0 ? 0.05 : -0.05);
        rows.push_back({static_cast<double>(t), static_cast<double>(t), ya + jitter});
        f.push_back({100 + wobble});
        particle.push_back(0);
        rows.push_back({static_cast<double>(t), static_cast<double>(t), yb - jitter});
        f.push_back({200 - wobble});
        particle.push_back(1);
    }
    return with_features(rows, f, particle);
}

// Whether every track holds the rows of one particle, and each particle one track.
bool tracks_are_particles(const TrackResult& r, const std::vector<int>& particle)
{
    std::map<std::uint32_t, int> of_track;
    std::map<int, std::uint32_t> of_particle;
    for (std::size_t i = 0; i < particle.size(); ++i) {
        if (of_track.emplace(r.ids[i], particle[i]).first->second != particle[i]) return false;
        if (of_particle.emplace(particle[i], r.ids[i]).first->second != r.ids[i]) return false;
    }
    return true;
}

TEST(TrackFeatures, TwoCrossingParticlesKeepTheirTracksOnlyWithTheirIntensities)
{
    const FeatureMovie m = crossing_scene(16, 8);
    struct Case {
        const char* name;
        Costs costs;
        std::vector<double> weights;
    };
    const Case cases[] = {{"fixed, given weight", Costs::fixed, {1e-4}},
                          {"measured weight", Costs::measured, {}},
                          {"measured costs, given weight", Costs::measured, {1e-4}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TrackOptions o;
        o.max_distance = 3;
        o.costs = c.costs;
        o.motion = Motion::brownian;
        const TrackResult without = track_movie(m.movie.view(), o);
        EXPECT_FALSE(tracks_are_particles(without, m.particle)) << "the scene no longer needs its features";
        EXPECT_EQ(without.tracks, 2u);
        o.feature_weights = c.weights;
        const TrackResult with = track_movie(m.view(), o);
        EXPECT_TRUE(tracks_are_particles(with, m.particle));
        // Windows carry the features to every window's solve: one window
        // over the whole movie gives the one solve's tracks, and windows of
        // 6 frames with given weights keep the particles apart too (a
        // window that small holds too few links to measure weights from).
        TrackOptions windowed = o;
        windowed.window = 100;
        EXPECT_EQ(track_movie(m.view(), windowed).ids, with.ids);
        windowed.window = 6;
        if (!c.weights.empty()) {
            EXPECT_TRUE(tracks_are_particles(track_movie(m.view(), windowed), m.particle));
        }
        EXPECT_TRUE(with.warnings.empty());
        if (c.costs == Costs::measured) {
            ASSERT_EQ(with.model.feature_weights.size(), 1u);
            EXPECT_GT(with.model.feature_weights[0], 0);
            ASSERT_EQ(with.model.feature_step_scale.size(), 1u);
        }
    }
    // Fixed costs without weights leave the features out, and say so.
    TrackOptions o;
    o.max_distance = 3;
    o.costs = Costs::fixed;
    const TrackResult r = track_movie(m.view(), o);
    EXPECT_EQ(r.ids, track_movie(m.movie.view(), o).ids);
    ASSERT_EQ(r.warnings.size(), 1u);
    EXPECT_EQ(r.warnings[0].kind, Notice::Kind::model);
    EXPECT_EQ(r.warnings[0].text, "Features are not used: with Costs 'fixed' their weights default to 0; FeatureWeights "
                             "gives them, one per column.");
}

// Brownian particles dense enough to meet, each with an intensity and a
// size of its own, seen with noise.
FeatureMovie particles_with_features(std::mt19937_64& rng, int particles, int frames)
{
    std::uniform_real_distribution<double> where(0, 12);
    std::uniform_real_distribution<double> level(100, 1000);
    std::normal_distribution<double> gauss(0, 1);
    std::vector<std::vector<double>> rows;
    std::vector<std::vector<double>> f;
    std::vector<int> particle;
    for (int p = 0; p < particles; ++p) {
        double x = where(rng);
        double y = where(rng);
        const double mass = level(rng);
        const double size = level(rng) / 100;
        for (int t = 0; t < frames; ++t) {
            x += 0.4 * gauss(rng);
            y += 0.4 * gauss(rng);
            rows.push_back({static_cast<double>(t), x, y});
            f.push_back({mass * (1 + 0.05 * gauss(rng)), size * (1 + 0.05 * gauss(rng))});
            particle.push_back(p);
        }
    }
    return with_features(rows, f, particle);
}

TEST(TrackFeatures, MeasuredWeightsMakeTheFeaturesUnitsThreadsAndRowOrderIrrelevant)
{
    std::mt19937_64 rng(17);
    FeatureMovie m = particles_with_features(rng, 40, 20);
    TrackOptions o;
    o.max_distance = 1.5;
    o.max_gap = 1;
    o.threads = 1;
    const TrackResult base = track_movie(m.view(), o);
    ASSERT_GE(base.model.passes, 2);
    ASSERT_EQ(base.model.feature_weights.size(), 2u);

    FeatureMovie scaled = m;
    for (double& v : scaled.features) v *= 1000;
    const TrackResult big = track_movie(scaled.view(), o);
    EXPECT_EQ(big.ids, base.ids);
    EXPECT_EQ(big.links.size(), base.links.size());
    for (std::size_t c = 0; c < 2; ++c) {
        EXPECT_NEAR(big.model.feature_step_scale[c], 1000 * base.model.feature_step_scale[c],
                    1e-9 * big.model.feature_step_scale[c]);
        EXPECT_NEAR(big.model.feature_weights[c] * 1e6, base.model.feature_weights[c],
                    1e-9 * base.model.feature_weights[c]);
    }

    o.threads = 4;
    EXPECT_EQ(track_movie(m.view(), o).ids, base.ids);

    // The rows reversed: each row's track is the same set of rows.
    const std::size_t n = m.movie.size();
    FeatureMovie reversed = m;
    for (std::size_t i = 0; i < n; ++i) {
        reversed.movie.frame[i] = m.movie.frame[n - 1 - i];
        for (int d = 0; d < 2; ++d)
            reversed.movie.x[i + static_cast<std::size_t>(d) * n] = m.movie.x[n - 1 - i + static_cast<std::size_t>(d) * n];
        for (std::size_t c = 0; c < 2; ++c) reversed.features[i + c * n] = m.features[n - 1 - i + c * n];
    }
    const TrackResult back = track_movie(reversed.view(), o);
    std::map<std::uint32_t, std::uint32_t> rename;
    for (std::size_t i = 0; i < n; ++i) {
        const auto [at, fresh] = rename.emplace(base.ids[i], back.ids[n - 1 - i]);
        EXPECT_EQ(at->second, back.ids[n - 1 - i]) << "row " << i;
    }
    EXPECT_EQ(back.tracks, base.tracks);
}

TEST(TrackFeatures, FeaturesLinkMoreParticlesRightThanPositionsAlone)
{
    std::mt19937_64 rng(5);
    const FeatureMovie m = particles_with_features(rng, 60, 20);
    TrackOptions o;
    o.max_distance = 1.5;
    const auto right_links = [&](const TrackResult& r) {
        std::size_t right = 0;
        for (const TrackLink& l : r.links) right += m.particle[l.from] == m.particle[l.to] ? 1 : 0;
        return right;
    };
    const TrackResult without = track_movie(m.movie.view(), o);
    const TrackResult with = track_movie(m.view(), o);
    EXPECT_GT(right_links(with), right_links(without));
    EXPECT_LT(with.links.size() - right_links(with), (without.links.size() - right_links(without)) / 2);
}

TEST(TrackFeatures, BadFeaturesAreRefusedByRowAndColumn)
{
    const FeatureMovie good = crossing_scene(6, 3);
    struct Case {
        const char* name;
        std::size_t rows;
        std::size_t columns;
        double value;  // put at row 3, column 1
        std::vector<double> weights;
        int window;
        std::string message;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<Case> cases = {
        {"rows", 11, 1, 1, {}, 0, "Features must have one row per detection (12), not 11."},
        {"no columns", 12, 0, 1, {}, 0, "Features must have at least one column (one per feature)."},
        {"NaN", 12, 1, nan, {}, 0,
         "Features must hold finite numbers of magnitude at most 1e300 (row 3, column 1 holds NaN)."},
        {"Inf", 12, 1, -std::numeric_limits<double>::infinity(), {}, 0,
         "Features must hold finite numbers of magnitude at most 1e300 (row 3, column 1 holds -Inf)."},
        {"weights", 12, 1, 1, {1, 2}, 0,
         "FeatureWeights has 2 values, one per column of Features, but Features has 1 column."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FeatureMovie m = good;
        m.features[2] = c.value;
        Detections d = m.view();
        d.feature_rows = c.rows;
        d.feature_count = c.columns;
        TrackOptions o;
        o.max_distance = 3;
        o.feature_weights = c.weights;
        o.window = c.window;
        try {
            (void)track_movie(d, o);
            ADD_FAILURE() << "accepted";
        } catch (const BadInput& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    // Weights without features, in the command line's spelling.
    TrackOptions o;
    o.max_distance = 3;
    o.feature_weights = {1};
    TrackHooks hooks;
    hooks.spelling = Spelling::cli;
    try {
        (void)track_movie(good.movie.view(), o, hooks);
        ADD_FAILURE() << "accepted";
    } catch (const BadInput& e) {
        EXPECT_EQ(std::string(e.what()), "--feature-weights has 1 value, one per column of --features, but no "
                                         "--features were given.");
    }
}

}  // namespace
}  // namespace flowlink::track::testing
