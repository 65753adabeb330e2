// The candidate search and the parts split their work among threads (frames
// cut into chunks, chunks into groups, detections into blocks) only past
// DETECTIONS_FOR_THREADS: on movies that large the result must be what one
// thread finds, and the parts what a plain serial union-find finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "tests/unit/track/movies.hpp"
#include "track/candidates.hpp"
#include "track/frame_grid.hpp"
#include "track/movie.hpp"
#include "track/parts.hpp"
#include "track/work_share.hpp"

namespace flowlink::track::testing {
namespace {

// Pairs of crowded frames (more detections than a chunk holds, so they
// are cut) between runs of nearly empty ones (several to a chunk), frame numbers
// skipping now and then.
TestMovie crowded_and_sparse(std::mt19937_64& rng, int dims)
{
    const double box = dims == 1 ? 1000.0 : dims == 2 ? 45.0 : 13.0;
    std::uniform_real_distribution<double> coordinate(0, box);
    std::vector<std::vector<double>> rows;
    double frame = 0;
    for (int block = 0; block < 12; ++block) {
        for (int f = 0; f < 3; ++f, ++frame)
            for (int k = 0; k < 5; ++k) {
                std::vector<double> row{frame};
                for (int d = 0; d < dims; ++d) row.push_back(coordinate(rng));
                rows.push_back(row);
            }
        if (block % 4 == 3) frame += 1;  // a frame without detections
        for (int f = 0; f < 2; ++f, ++frame)
            for (int k = 0; k < 2500; ++k) {
                std::vector<double> row{frame};
                for (int d = 0; d < dims; ++d) row.push_back(coordinate(rng));
                rows.push_back(row);
            }
    }
    std::shuffle(rows.begin(), rows.end(), rng);
    return movie_of(dims, rows);
}

// A model with every term the measured costs use: velocities, sources of
// their own scale (some with a growing variance), moving starts, second
// predictions and a feature.
struct FullModel {
    std::array<std::vector<double>, 3> velocity;
    std::vector<SourceScale> sources;
    std::vector<double> growth;
    std::vector<double> growth_both;
    std::vector<std::uint8_t> moving_start;
    std::vector<SecondPrediction> second;
    std::vector<std::vector<double>> features;
    LinkModel model;

    FullModel(std::mt19937_64& rng, const Movie& movie)
    {
        const std::size_t n = movie.count;
        std::normal_distribution<double> speed(0, 0.3);
        std::uniform_real_distribution<double> unit(0, 1);
        for (int d = 0; d < movie.dims; ++d)
            for (std::size_t k = 0; k < n; ++k) velocity[static_cast<std::size_t>(d)].push_back(speed(rng));
        for (std::size_t k = 0; k < n; ++k) {
            SourceScale s;
            s.gate = 0.6 + 0.8 * unit(rng);
            s.spread = 0.7 + 0.6 * unit(rng);
            s.cost = 0.2 * unit(rng);
            s.grows = unit(rng) < 0.5;
            sources.push_back(s);
            moving_start.push_back(unit(rng) < 0.2 ? 1 : 0);
            if (unit(rng) < 0.1) {
                SecondPrediction p;
                p.source = static_cast<std::uint32_t>(k);
                for (int d = 0; d < movie.dims; ++d) p.velocity[static_cast<std::size_t>(d)] = speed(rng);
                p.scale = s;
                p.scale.gate *= 0.8;
                second.push_back(p);
            }
        }
        features.emplace_back();
        for (std::size_t k = 0; k < n; ++k) features[0].push_back(unit(rng));
        for (int g = 0; g <= 3; ++g) {
            growth.push_back(1.3 * g);
            growth_both.push_back(1.1 * g);
        }
        model.max_distance = 1.0;
        model.max_gap = 2;
        model.gap_cost = 0.1;
        model.log_gap_cost = 0.05;
        model.gap_open_cost = 0.05;
        model.worth_limit = 1500000;
        model.velocity = &velocity;
        model.sources = &sources;
        model.growth = &growth;
        model.growth_both = &growth_both;
        model.moving_start = &moving_start;
        model.second = &second;
        model.features = &features;
        model.feature_weights = {0.1};
    }
};

CandidateLinks search_on(const Movie& movie, const LinkModel& model, unsigned threads)
{
    ParallelRun run;
    run.threads = threads;
    const FrameGrids grids(movie, model.max_distance, run);
    return find_candidates(movie, grids, model, std::uint64_t{1} << 40, run);
}

TEST(SplitWork, TheThreadedSearchFindsTheLinksOfOneThreadInTheirOrder)
{
    std::mt19937_64 rng(61);
    for (int dims = 1; dims <= 3; ++dims) {
        const Movie movie = sort_movie(crowded_and_sparse(rng, dims).view());
        ASSERT_GE(movie.count, DETECTIONS_FOR_THREADS);
        const FullModel full(rng, movie);
        for (const bool plain : {false, true}) {
            SCOPED_TRACE(std::to_string(dims) + "-D, " + (plain ? "plain model" : "every term"));
            LinkModel model = plain ? LinkModel{} : full.model;
            if (plain) {
                model.max_distance = 1.0;
                model.max_gap = 2;
                model.worth_limit = 1500000;
            }
            const CandidateLinks one = search_on(movie, model, 1);
            EXPECT_GT(one.target.size(), movie.count);
            for (const unsigned threads : {3u, 8u}) {
                const CandidateLinks many = search_on(movie, model, threads);
                EXPECT_TRUE(std::equal(one.begin.begin(), one.begin.end(), many.begin.begin(), many.begin.end()))
                    << threads << " threads";
                EXPECT_TRUE(std::equal(one.target.begin(), one.target.end(), many.target.begin(), many.target.end()))
                    << threads << " threads";
                EXPECT_TRUE(std::equal(one.cost.begin(), one.cost.end(), many.cost.begin(), many.cost.end()))
                    << threads << " threads";
                EXPECT_EQ(many.within_gate, one.within_gate) << threads << " threads";
                EXPECT_EQ(many.measured, one.measured) << threads << " threads";
                EXPECT_EQ(many.frames_visited, one.frames_visited) << threads << " threads";
            }
        }
    }
}

// The parts by a plain union-find, numbered by first source, with the
// detections of each and the largest connected part over detections.
Parts serial_parts(const CandidateLinks& links, std::size_t n)
{
    std::vector<std::uint32_t> up(2 * n);
    std::iota(up.begin(), up.end(), 0u);
    const auto find = [&](std::uint32_t v) {
        while (up[v] != v) v = up[v];
        return v;
    };
    const auto join = [&](std::uint32_t a, std::uint32_t b) {
        a = find(a);
        b = find(b);
        up[std::max(a, b)] = std::min(a, b);
    };
    const auto has_out = [&](std::size_t k) { return links.begin[k] != links.begin[k + 1]; };
    std::vector<bool> has_in(n, false);
    for (std::size_t k = 0; k < n; ++k)
        for (std::uint64_t a = links.begin[k]; a < links.begin[k + 1]; ++a) {
            join(static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(n + links.target[a]));
            has_in[links.target[a]] = true;
        }
    Parts parts;
    std::vector<std::uint32_t> number(2 * n, 0);
    for (std::size_t k = 0; k < n; ++k) {
        if (!has_out(k)) continue;
        const std::uint32_t r = find(static_cast<std::uint32_t>(k));
        if (r == k) {
            number[r] = static_cast<std::uint32_t>(parts.rows.size());
            parts.rows.push_back(0);
            parts.detections.push_back(0);
        }
        parts.sources.push_back(static_cast<std::uint32_t>(k));
        parts.part.push_back(number[r]);
        ++parts.rows[number[r]];
    }
    // Each detection counted once in every part that holds a copy of it.
    std::vector<std::uint32_t> group(parts.rows.size());
    std::iota(group.begin(), group.end(), 0u);
    const auto group_of = [&](std::uint32_t g) {
        while (group[g] != g) g = group[g];
        return g;
    };
    for (std::size_t j = 0; j < n; ++j) {
        const std::uint32_t out = has_out(j) ? number[find(static_cast<std::uint32_t>(j))] : 0;
        const std::uint32_t in = has_in[j] ? number[find(static_cast<std::uint32_t>(n + j))] : 0;
        if (has_out(j)) ++parts.detections[out];
        if (has_in[j] && !(has_out(j) && in == out)) ++parts.detections[in];
        if (has_in[j] && has_out(j)) {
            const std::uint32_t a = group_of(out);
            const std::uint32_t b = group_of(in);
            group[std::max(a, b)] = std::min(a, b);
        }
    }
    std::vector<std::size_t> size(parts.rows.size(), 0);
    parts.largest = n > 0 ? 1 : 0;
    parts.largest_connected = parts.largest;
    for (const std::uint32_t d : parts.detections) parts.largest = std::max<std::size_t>(parts.largest, d);
    for (std::size_t j = 0; j < n; ++j) {
        if (!has_out(j) && !has_in[j]) continue;
        const std::uint32_t p = has_out(j) ? number[find(static_cast<std::uint32_t>(j))]
                                           : number[find(static_cast<std::uint32_t>(n + j))];
        parts.largest_connected = std::max(parts.largest_connected, ++size[group_of(p)]);
    }
    return parts;
}

// Links from each detection to a few of the next ones: stretches without
// links, stretches of sparse links (many small parts) and dense ones (a
// few large parts), so that parts cross the threads' blocks.
CandidateLinks stretches_of_links(std::mt19937_64& rng, std::size_t n)
{
    CandidateLinks links;
    links.begin.push_back(0);
    std::uniform_int_distribution<int> kind(0, 2);
    std::uniform_int_distribution<std::size_t> reach(1, 40);
    int stretch = 0;
    for (std::size_t k = 0; k < n; ++k) {
        if (k % 3000 == 0) stretch = kind(rng);
        std::vector<std::uint32_t> targets;
        const int wanted = stretch == 0 ? 0 : stretch == 1 ? static_cast<int>(rng() % 2) : 1 + static_cast<int>(rng() % 3);
        for (int t = 0; t < wanted; ++t) {
            const std::size_t j = k + (stretch == 1 ? 1 : reach(rng));
            if (j < n) targets.push_back(static_cast<std::uint32_t>(j));
        }
        std::sort(targets.begin(), targets.end());
        targets.erase(std::unique(targets.begin(), targets.end()), targets.end());
        for (const std::uint32_t j : targets) {
            links.target.push_back(j);
            links.cost.push_back(100);
        }
        links.begin.push_back(links.target.size());
    }
    return links;
}

TEST(SplitWork, ThreadedPartsAreThoseOfAPlainUnionFind)
{
    std::mt19937_64 rng(62);
    for (const std::size_t n : {std::size_t{1}, std::size_t{5000}, std::size_t{1} << 20}) {
        const CandidateLinks links = stretches_of_links(rng, n);
        const Parts expected = serial_parts(links, n);
        if (n == std::size_t{1} << 20) {
            ASSERT_GE(links.target.size(), 4 * STEPS_A_THREAD);
            EXPECT_GT(expected.count(), 1000u);
            EXPECT_GT(expected.largest_connected, expected.largest);
        }
        for (const unsigned threads : {1u, 4u, 8u}) {
            ParallelRun run;
            run.threads = threads;
            const Parts parts = find_parts(links, n, run);
            SCOPED_TRACE(std::to_string(n) + " detections, " + std::to_string(threads) + " threads");
            EXPECT_EQ(parts.sources, expected.sources);
            EXPECT_EQ(parts.part, expected.part);
            EXPECT_EQ(parts.rows, expected.rows);
            EXPECT_EQ(parts.detections, expected.detections);
            EXPECT_EQ(parts.largest, expected.largest);
            EXPECT_EQ(parts.largest_connected, expected.largest_connected);
        }
    }
}

}  // namespace
}  // namespace flowlink::track::testing
