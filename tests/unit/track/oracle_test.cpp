// Certificates of optimality: on small random movies the tracker's cover
// costs what LEMON's network simplex finds for the same min-cost flow, and
// what an exhaustive search over all link sets finds on tiny ones; the
// chosen links are candidates and respect the degree limits.
#include <gtest/gtest.h>

#include <lemon/network_simplex.h>
#include <lemon/smart_graph.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <utility>
#include <vector>

#include "tests/unit/track/movies.hpp"
#include "track/candidates.hpp"
#include "track/model.hpp"
#include "track/movie.hpp"

namespace flowlink::track::testing {
namespace {

struct Integers {
    std::int64_t half_end;
    std::int64_t division;
    std::int64_t merge;
};

Integers integers_of(const TrackOptions& o)
{
    return {std::llround(o.end_cost / 2 * 1e6), std::llround(o.division_cost * 1e6), std::llround(o.merge_cost * 1e6)};
}

// The objective of a set of links (integer units), or -1 when a link is no
// candidate or a degree limit is broken.
std::int64_t objective(const TestMovie& m, const TrackOptions& o, const std::vector<ModelLink>& candidates,
                       const std::vector<std::pair<std::size_t, std::size_t>>& chosen)
{
    std::map<std::pair<std::size_t, std::size_t>, std::int64_t> cost;
    for (const auto& l : candidates) cost[{l.from, l.to}] = l.cost;
    const Integers c = integers_of(o);
    std::vector<int> out(m.size(), 0);
    std::vector<int> in(m.size(), 0);
    std::int64_t total = 0;
    for (const auto& link : chosen) {
        const auto it = cost.find(link);
        if (it == cost.end()) return -1;
        total += it->second;
        ++out[link.first];
        ++in[link.second];
    }
    for (std::size_t i = 0; i < m.size(); ++i) {
        if (out[i] > (o.divisions ? 2 : 1) || in[i] > (o.merges ? 2 : 1)) return -1;
        if (out[i] == 0) total += c.half_end;
        if (in[i] == 0) total += c.half_end;
        if (out[i] == 2) total += c.division;
        if (in[i] == 2) total += c.merge;
    }
    return total;
}

// The least objective by LEMON: a circulation through s -> out -> in -> s.
std::int64_t lemon_optimum(const TestMovie& m, const TrackOptions& o, const std::vector<ModelLink>& candidates)
{
    using Graph = lemon::SmartDigraph;
    Graph g;
    const Integers c = integers_of(o);
    const Graph::Node s = g.addNode();
    std::vector<Graph::Node> out;
    std::vector<Graph::Node> in;
    Graph::ArcMap<long long> capacity(g);
    Graph::ArcMap<long long> cost(g);
    const auto arc = [&](Graph::Node a, Graph::Node b, long long cap, long long price) {
        const Graph::Arc e = g.addArc(a, b);
        capacity[e] = cap;
        cost[e] = price;
    };
    for (std::size_t i = 0; i < m.size(); ++i) {
        out.push_back(g.addNode());
        in.push_back(g.addNode());
        arc(s, out[i], 1, 0);
        if (o.divisions) arc(s, out[i], 1, c.division + c.half_end);
        arc(in[i], s, 1, 0);
        if (o.merges) arc(in[i], s, 1, c.merge + c.half_end);
    }
    for (const auto& l : candidates) arc(out[l.from], in[l.to], 1, l.cost - 2 * c.half_end);
    lemon::NetworkSimplex<Graph, long long, long long> simplex(g);
    simplex.upperMap(capacity).costMap(cost);
    EXPECT_EQ(simplex.run(), simplex.OPTIMAL);
    return simplex.totalCost<long long>() + 2 * c.half_end * static_cast<long long>(m.size());
}

// The least objective over every subset of the candidates.
std::int64_t exhaustive_optimum(const TestMovie& m, const TrackOptions& o, const std::vector<ModelLink>& candidates)
{
    std::int64_t best = -1;
    const std::size_t count = candidates.size();
    std::vector<std::pair<std::size_t, std::size_t>> chosen;
    for (std::uint64_t mask = 0; mask < (std::uint64_t{1} << count); ++mask) {
        chosen.clear();
        for (std::size_t k = 0; k < count; ++k)
            if (mask >> k & 1) chosen.emplace_back(candidates[k].from, candidates[k].to);
        const std::int64_t value = objective(m, o, candidates, chosen);
        if (value >= 0 && (best < 0 || value < best)) best = value;
    }
    return best;
}

std::vector<std::pair<std::size_t, std::size_t>> chosen_links(const TrackResult& r)
{
    std::vector<std::pair<std::size_t, std::size_t>> chosen;
    for (const auto& l : r.links) chosen.emplace_back(l.from, l.to);
    return chosen;
}

// Checks the result against the model: its links are candidates within the
// limits, its total is the objective of its links, and both equal `optimum`.
void expect_optimal(const TestMovie& m, const TrackOptions& o, const TrackResult& r,
                    const std::vector<ModelLink>& candidates, std::int64_t optimum)
{
    const std::int64_t value = objective(m, o, candidates, chosen_links(r));
    ASSERT_GE(value, 0) << "a link is no candidate or a degree limit is broken";
    EXPECT_EQ(value, std::llround(r.total_cost * 1e6));
    EXPECT_EQ(value, optimum);
    for (const auto& l : r.links) {
        const auto it = std::find_if(candidates.begin(), candidates.end(),
                                     [&](const ModelLink& c) { return c.from == l.from && c.to == l.to; });
        ASSERT_NE(it, candidates.end());
        EXPECT_EQ(std::llround(l.cost * 1e6), it->cost);
    }
    EXPECT_TRUE(std::is_sorted(r.links.begin(), r.links.end(), [](const TrackLink& a, const TrackLink& b) {
        return a.from != b.from ? a.from < b.from : a.to < b.to;
    }));
}

struct Setting {
    const char* name;
    Motion motion;
    int max_gap;
    double end_cost;
    double gap_cost;
    bool divisions;
    bool merges;
};

const Setting SETTINGS[] = {
    {"brownian", Motion::brownian, 0, 1.0, 0.25, false, false},
    {"gaps", Motion::brownian, 2, 1.0, 0.25, false, false},
    {"linear gaps", Motion::linear, 1, 0.8, 0.1, false, false},
    {"cheap ends", Motion::brownian, 1, 0.3, 0.05, false, false},
    {"divisions", Motion::brownian, 1, 1.0, 0.25, true, false},
    {"merges", Motion::brownian, 1, 1.2, 0.25, false, true},
    {"both", Motion::brownian, 2, 1.5, 0.2, true, true},
};

TrackOptions options_of(const Setting& s, double max_distance)
{
    TrackOptions o;
    o.costs = Costs::fixed;
    o.max_distance = max_distance;
    o.motion = s.motion;
    o.max_gap = s.max_gap;
    o.end_cost = s.end_cost;
    o.gap_cost = s.gap_cost;
    o.divisions = s.divisions;
    o.merges = s.merges;
    o.division_cost = 0.2;
    o.merge_cost = 0.3;
    return o;
}

TEST(TrackOracle, RandomMoviesCostWhatNetworkSimplexFinds)
{
    std::mt19937_64 rng(12);
    for (const Setting& s : SETTINGS) {
        for (int round = 0; round < 40; ++round) {
            SCOPED_TRACE(std::string(s.name) + " round " + std::to_string(round));
            const int dims = 1 + round % 3;
            const TestMovie m = random_movie(rng, 6, 5, dims == 1 ? 4.0 : 2.5, dims, round - 3.0);
            const TrackOptions o = options_of(s, 1.0);
            const auto candidates = model_links(m, o);
            const TrackResult r = track_movie(m.view(), o);
            expect_optimal(m, o, r, candidates, lemon_optimum(m, o, candidates));
        }
    }
}

TEST(TrackOracle, DenseMoviesWithLargePartsCostWhatNetworkSimplexFinds)
{
    std::mt19937_64 rng(7);
    for (const Setting& s : SETTINGS)
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(std::string(s.name) + " round " + std::to_string(round));
            const int dims = 2 + round % 2;
            const TestMovie m = brownian_movie(rng, 60, 12, dims == 2 ? 6.0 : 3.5, dims, 0.3, 0.1);
            const TrackOptions o = options_of(s, 0.9);
            const auto candidates = model_links(m, o);
            const TrackResult r = track_movie(m.view(), o);
            EXPECT_GT(r.largest_part, 50u);
            expect_optimal(m, o, r, candidates, lemon_optimum(m, o, candidates));
        }
}

TEST(TrackOracle, TinyMoviesCostWhatExhaustiveSearchFinds)
{
    std::mt19937_64 rng(3);
    int searched = 0;
    for (const Setting& s : SETTINGS) {
        for (int round = 0; round < 60; ++round) {
            const TestMovie m = random_movie(rng, 4, 2, 1.5, 2);
            const TrackOptions o = options_of(s, 1.0);
            const auto candidates = model_links(m, o);
            if (candidates.size() > 14) continue;
            SCOPED_TRACE(std::string(s.name) + " round " + std::to_string(round));
            ++searched;
            const TrackResult r = track_movie(m.view(), o);
            expect_optimal(m, o, r, candidates, exhaustive_optimum(m, o, candidates));
        }
    }
    EXPECT_GT(searched, 200);
}

// Ties everywhere: Brownian movies on a coarse lattice (many equal
// distances) and coincident detections (every link the same cost).
TEST(TrackOracle, TieHeavyMoviesCostWhatNetworkSimplexFinds)
{
    std::mt19937_64 rng(9);
    for (const Setting& s : SETTINGS)
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(std::string(s.name) + " round " + std::to_string(round));
            TestMovie m = brownian_movie(rng, 40, 8, 5.0, 2, 0.4, 0.1);
            for (double& x : m.x) x = round < 3 ? std::round(x * 4) / 4 : 0.0;
            const TrackOptions o = options_of(s, 1.0);
            const auto candidates = model_links(m, o);
            const TrackResult r = track_movie(m.view(), o);
            expect_optimal(m, o, r, candidates, lemon_optimum(m, o, candidates));
        }
}

// Detections in tight clusters far apart: frames whose grids keep only
// their occupied cells, and, spread over 10^8, cells wider than the gate.
TestMovie clustered_movie(std::mt19937_64& rng, int frames, int clusters, double spread, int dims)
{
    std::uniform_real_distribution<double> centre(0, spread);
    std::uniform_real_distribution<double> offset(-1, 1);
    std::vector<std::vector<double>> centres(static_cast<std::size_t>(clusters));
    for (auto& c : centres)
        for (int d = 0; d < dims; ++d) c.push_back(centre(rng));
    std::vector<std::vector<double>> rows;
    for (int f = 0; f < frames; ++f)
        for (const auto& c : centres)
            for (int k = 0; k < 6; ++k) {
                std::vector<double> row{double(f)};
                for (int d = 0; d < dims; ++d) row.push_back(c[static_cast<std::size_t>(d)] + offset(rng));
                rows.push_back(row);
            }
    return movie_of(dims, rows);
}

TEST(TrackOracle, CandidatesAreThePairsWithinTheGate)
{
    std::mt19937_64 rng(5);
    for (int dims = 1; dims <= 3; ++dims)
        for (const Motion motion : {Motion::brownian, Motion::linear})
            for (const int layout : {0, 1, 2, 3}) {
                const TestMovie m = layout == 0 ? random_movie(rng, 8, 30, 5.0, dims, -100)
                                                : clustered_movie(rng, 6, 5, layout == 2 ? 1e8 : 1e4, dims);
                TrackOptions o;
                o.costs = Costs::fixed;
                o.max_distance = layout == 3 ? 20.0 : 0.7;  // 3: a gate wider than most of the box's rows
                o.max_gap = layout == 3 ? 10 : 3;
                o.motion = motion;
                std::uint64_t gated = 0;
                const auto links = model_links(m, o, &gated);
                const TrackResult r = track_movie(m.view(), o);
                EXPECT_EQ(r.candidates, gated) << dims << "-D, layout " << layout;
                expect_optimal(m, o, r, links, lemon_optimum(m, o, links));
            }
}

// The weighted squared change of the features from i to j in the pass.
double feature_change(const LastPass& p, std::size_t i, std::size_t j)
{
    double cost = 0;
    for (std::size_t c = 0; c < p.feature_weights.size(); ++c) {
        const double u = p.movie.feature[c][j] - p.movie.feature[c][i];
        cost += p.feature_weights[c] * u * u;
    }
    return cost;
}

// The candidate links of a measured pass by brute force over all pairs,
// in the pass's own arithmetic (sorted order; the gate is 1 in its units).
std::vector<ModelLink> pass_links(const LastPass& p)
{
    const Movie& m = p.movie;
    const TrackOptions& o = p.options;
    const bool linear = o.motion == Motion::linear;
    const std::int64_t end = 2 * std::llround(o.end_cost / 2 * 1e6);
    std::vector<ModelLink> links;
    for (std::size_t i = 0; i < m.count; ++i)
        for (std::size_t j = i + 1; j < m.count; ++j) {
            const std::int64_t gap = m.frame[j] - m.frame[i];
            if (gap < 1 || gap > o.max_gap + 1) continue;
            const auto g = static_cast<double>(gap);
            // The cheaper of the source's predictions whose gate holds.
            double cost = std::numeric_limits<double>::infinity();
            const auto predict = [&](const SourceScale& src, const std::array<double, 3>* second_velocity) {
                const double growth = src.grows && !p.growth.empty() ? p.growth[static_cast<std::size_t>(gap)]
                                      : linear                     ? g * g
                                                                   : g;
                const double gap_part = o.gap_cost * (g - 1) + p.log_gap_cost * std::log(src.grows ? growth : g) +
                                        (gap > 1 ? p.gap_open_cost : 0) + src.cost + feature_change(p, i, j);
                double d2 = 0;
                for (std::size_t d = 0; d < static_cast<std::size_t>(m.dims); ++d) {
                    double q = m.coord[d][i];
                    if (second_velocity != nullptr)
                        q += g * (*second_velocity)[d];
                    else if (!p.velocity[d].empty())
                        q += g * p.velocity[d][i];
                    const double u = (m.coord[d][j] - q) / o.max_distance;
                    d2 += u * u;
                }
                if (!(d2 <= growth * (src.gate * src.gate))) return;
                cost = std::min(cost, d2 / (growth * (src.spread * src.spread)) + gap_part);
                // A growing source to a moving start: also by the mean of both velocities.
                if (!src.grows || p.moving_start.empty() || p.moving_start[j] == 0) return;
                const double both = p.growth_both[static_cast<std::size_t>(gap)];
                double b2 = 0;
                for (std::size_t d = 0; d < static_cast<std::size_t>(m.dims); ++d) {
                    const double v = second_velocity != nullptr ? (*second_velocity)[d] : p.velocity[d][i];
                    const double u = (m.coord[d][j] - (m.coord[d][i] + g * (v + p.velocity[d][j]) / 2)) / o.max_distance;
                    b2 += u * u;
                }
                const double both_part = o.gap_cost * (g - 1) + p.log_gap_cost * std::log(both) +
                                         (gap > 1 ? p.gap_open_cost : 0) + src.cost + feature_change(p, i, j);
                cost = std::min(cost, b2 / (both * (src.spread * src.spread)) + both_part);
            };
            predict(p.sources.empty() ? SourceScale{} : p.sources[i], nullptr);
            for (const SecondPrediction& s : p.second)
                if (s.source == i) predict(s.scale, &s.velocity);
            if (!(cost * 1e6 < static_cast<double>(end))) continue;
            const std::int64_t c = integer_cost(cost);
            if (c < end) links.push_back({i, j, c});
        }
    return links;
}

TEST(TrackOracle, EveryMeasuredPassCostsWhatNetworkSimplexFinds)
{
    struct Case {
        const char* name;
        Motion motion;
        bool divisions;
        bool merges;
        bool strict;
        std::size_t features = 0;  // columns: the particle's level with noise, then pure noise
    };
    const Case cases[] = {
        {"features", Motion::automatic, false, false, false, 2}, {"features, divisions", Motion::automatic, true, false, false, 1},
        {"auto", Motion::automatic, false, false, false}, {"brownian", Motion::brownian, false, false, false},
        {"drift", Motion::drift, false, false, false},    {"linear", Motion::linear, false, false, false},
        {"divisions", Motion::automatic, true, false, false}, {"merges", Motion::automatic, false, true, true},
    };
    std::mt19937_64 rng(31);
    // What the 'auto' passes used beyond one prediction per source: the
    // brute force above checks them only where they are there.
    std::size_t grown = 0;
    std::size_t second = 0;
    std::size_t starts = 0;
    for (const Case& c : cases)
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(std::string(c.name) + " round " + std::to_string(round));
            const int dims = 1 + round % 3;
            // Directed and diffusive particles together, with misses.
            const TestMovie a = directed_movie(rng, 20, 12, 12.0, dims, 0.6, 0.1, 0.1);
            const TestMovie b = brownian_movie(rng, 20, 12, 12.0, dims, 0.3, 0.1);
            std::vector<std::vector<double>> rows;
            for (const TestMovie* part : {&a, &b})
                for (std::size_t i = 0; i < part->size(); ++i) {
                    std::vector<double> row{part->frame[i]};
                    for (int d = 0; d < dims; ++d) row.push_back(part->at(i, d));
                    rows.push_back(row);
                }
            const TestMovie m = movie_of(dims, rows);
            TrackOptions o;
            o.max_distance = 0.9;
            o.max_gap = 2;
            o.motion = c.motion;
            o.divisions = c.divisions;
            o.merges = c.merges;
            o.strict_gate = c.strict;
            Movie sorted = sort_movie(m.view());
            // Features by input row: the particle class's level with noise, then noise alone.
            std::normal_distribution<double> noise(0, 1);
            sorted.feature.assign(c.features, std::vector<double>(sorted.count));
            for (std::size_t f = 0; f < c.features; ++f)
                for (std::size_t k = 0; k < sorted.count; ++k)
                    sorted.feature[f][k] = (f == 0 && sorted.row[k] < a.size() ? 50.0 : 0.0) + 10 * noise(rng);
            LastPass last;
            const TrackResult r = track_measured(sorted, o, {}, std::vector<double>(static_cast<std::size_t>(dims), 1.0),
                                                 &last);
            ASSERT_GE(r.model.passes, 2);
            ASSERT_EQ(last.feature_weights.size(), c.features);
            if (c.motion == Motion::automatic) {
                grown += std::count_if(last.sources.begin(), last.sources.end(), [](const SourceScale& s) { return s.grows; });
                second += last.second.size();
                starts += static_cast<std::size_t>(std::count(last.moving_start.begin(), last.moving_start.end(), 1));
            }
            const auto candidates = pass_links(last);
            // The result's rows as the pass's sorted positions.
            TestMovie positions;
            positions.frame.resize(m.size());
            TrackResult chosen = r;
            for (auto& l : chosen.links) {
                l.from = last.movie.rank[l.from];
                l.to = last.movie.rank[l.to];
            }
            std::sort(chosen.links.begin(), chosen.links.end(), [](const TrackLink& x, const TrackLink& y) {
                return x.from != y.from ? x.from < y.from : x.to < y.to;
            });
            expect_optimal(positions, last.options, chosen, candidates,
                           lemon_optimum(positions, last.options, candidates));
        }
    EXPECT_GT(grown, 0u);
    EXPECT_GT(second, 0u);
    EXPECT_GT(starts, 0u);
}

}  // namespace
}  // namespace flowlink::track::testing
