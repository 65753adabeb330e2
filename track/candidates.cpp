#include "track/candidates.hpp"
#include "track/work_share.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <utility>
#include <limits>
#include <vector>

namespace flowlink::track {
namespace {

// Grids over blocks of 2^k frames (frames v0 + b 2^k .. v0 + (b + 1) 2^k - 1
// for block b), for the gaps [2^k, 2^(k+1)): a source's frames over such a
// gap lie in at most two blocks, whatever the frames in between.
struct GapLevel {
    GapLevel(const Movie& movie, std::int64_t gap, double cell_radius, const ParallelRun& run)
        : first_gap(gap), origin(movie.frames.front().value), blocks(block_runs(movie, gap)),
          grids(movie, blocks, cell_radius, run)
    {
    }

    // The blocks (indices [from, to) into `blocks`) holding frames first ..
    // last, a span no longer than a block: at most two.
    std::pair<std::size_t, std::size_t> blocks_of(std::int64_t first, std::int64_t last) const
    {
        const auto before = [](const FrameRun& run, std::int64_t b) { return run.value < b; };
        const auto from = std::lower_bound(blocks.begin(), blocks.end(), block_of(first), before);
        const auto to = std::lower_bound(from, blocks.end(), block_of(last) + 1, before);
        return {static_cast<std::size_t>(from - blocks.begin()), static_cast<std::size_t>(to - blocks.begin())};
    }

    std::int64_t block_of(std::int64_t frame) const { return (frame - origin) / first_gap; }

    static std::vector<FrameRun> block_runs(const Movie& movie, std::int64_t size)
    {
        std::vector<FrameRun> runs;
        for (const FrameRun& frame : movie.frames) {
            const std::int64_t b = (frame.value - movie.frames.front().value) / size;
            if (runs.empty() || runs.back().value != b)
                runs.push_back({b, frame.begin, frame.end});
            else
                runs.back().end = frame.end;
        }
        return runs;
    }

    std::int64_t first_gap;  // 2^k
    std::int64_t origin;           // the first frame
    std::vector<FrameRun> blocks;  // value: the block's number
    FrameGrids grids;
};

// The gaps searched, and the levels for the long ones.
struct GapLevels {
    GapLevels(const Movie& movie, const LinkModel& model, const ParallelRun& run)
        : last_gap(last_searched_gap(model)), first_level_gap(last_gap + 1)
    {
        if (movie.frames.empty() || last_gap < FRAME_BY_FRAME_GAPS) return;
        const std::int64_t span = movie.frames.back().value - movie.frames.front().value;
        first_level_gap = FRAME_BY_FRAME_GAPS;
        for (std::int64_t gap = FRAME_BY_FRAME_GAPS; gap <= last_gap && gap <= span; gap *= 2) {
            const auto top = static_cast<double>(std::min(2 * gap - 1, last_gap));
            levels.emplace_back(movie, gap, model.max_distance * (model.linear ? top : std::sqrt(top)), run);
        }
    }

    // The longest gap a link worth keeping may span: at most max_gap + 1
    // frames, and its gap part alone below the worth limit (every link
    // over a gap costs at least that part, and longer gaps cost more).
    static std::int64_t last_searched_gap(const LinkModel& model)
    {
        const auto worth = [&](std::int64_t gap) {
            const auto g = static_cast<double>(gap);
            const double gap_part = model.gap_cost * (g - 1) + model.log_gap_cost * std::log(g) +
                                    (gap > 1 ? model.gap_open_cost : 0);
            return gap_part * COST_SCALE < static_cast<double>(model.worth_limit);
        };
        std::int64_t low = 1;  // worth, as gap_part is 0
        std::int64_t high = static_cast<std::int64_t>(model.max_gap) + 1;
        while (low < high) {
            const std::int64_t mid = low + (high - low + 1) / 2;
            if (worth(mid))
                low = mid;
            else
                high = mid - 1;
        }
        return low;
    }

    std::int64_t last_gap;
    std::int64_t first_level_gap;  // gaps from here on by levels; past last_gap when none
    std::vector<GapLevel> levels;
};

// What log_gap_cost takes the log of: the gap, the growing end's variance
// or that against a moving start, both by gap.
enum class Spread : std::uint8_t { gap, growth, both };

// The gap's own part of a link's cost, by gap and spread, as a link's cost
// sums it: the log is taken once a gap, not once a pair. One table for
// all the searches of a call.
class GapParts {
public:
    GapParts(const LinkModel& model, std::int64_t last_gap) : model_(model)
    {
        const auto table = static_cast<std::size_t>(std::min(last_gap, GAP_PART_TABLE)) + 1;
        for (std::size_t gap = 1; gap < table; ++gap)
            for (const Spread spread : {Spread::gap, Spread::growth, Spread::both})
                table_[static_cast<std::size_t>(spread)].push_back(
                    spread == Spread::both && model.growth_both == nullptr ? 0.0
                                                                            : compute(static_cast<std::int64_t>(gap), spread));
    }

    double operator()(std::int64_t gap, Spread spread) const
    {
        const std::vector<double>& parts = table_[static_cast<std::size_t>(spread)];
        const auto at = static_cast<std::size_t>(gap) - 1;
        return at < parts.size() ? parts[at] : compute(gap, spread);
    }

private:
    // Gaps up to this one have their part in the table.
    static constexpr std::int64_t GAP_PART_TABLE = 64;

    double compute(std::int64_t gap, Spread spread) const
    {
        const auto g = static_cast<double>(gap);
        const auto at = static_cast<std::size_t>(gap);
        SourceScale growing;
        growing.grows = true;
        const double log_of = spread == Spread::gap      ? g
                              : spread == Spread::growth ? step_growth(model_, growing, gap)
                                                         : (*model_.growth_both)[at];
        return model_.gap_cost * (g - 1) + model_.log_gap_cost * std::log(log_of) +
               (gap > 1 ? model_.gap_open_cost : 0);
    }

    const LinkModel& model_;
    std::array<std::vector<double>, 3> table_;  // by Spread, then gap from 1
};

struct Found {
    std::uint32_t target;
    std::int64_t cost;
};

// Sources searched together, in cell order: positions begin .. end of the
// grids' member order, whole frames or a part of one frame. Each source's
// link count goes to its place in the links' `begin`, its links here in
// the order searched.
struct Chunk {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t first_frame = 0;  // the frame of position `begin`
    std::vector<std::uint32_t> target;
    std::vector<std::int64_t> cost;
    std::uint64_t within_gate = 0;
    std::uint64_t measured = 0;
    std::uint64_t frames_visited = 0;
};

// Room a chunk's list starts with, a source: about what a source keeps in
// dense movies (6 in the benchmark's). Chunks that keep more grow the
// list; the room is only reserved, so sparse movies touch none of it.
constexpr std::size_t LINKS_RESERVED_A_SOURCE = 4;

// What the links of one prediction over one gap share: where they are
// measured from, the gate, and the parts of their cost that do not depend
// on the target.
struct GapTerms {
    std::int64_t gap = 0;
    double g = 0;
    double query[3] = {0, 0, 0};
    double gate = 0;      // on d^2, in units of max_distance^2
    // Beyond this squared distance in the movie's units (without the
    // division by max_distance^2) a point is past the gate for sure, with a
    // margin far above rounding; infinite where the units are too extreme
    // for that margin to hold.
    double beyond = 0;
    double variance = 0;  // what d^2 is divided by
    double part = 0;      // the gap's part and the source's own cost
    bool both = false;    // a moving start may be measured with both velocities
    double both_variance = 0;
    double both_part = 0;
};

template <int Dims>
class ChunkSearch {
public:
    ChunkSearch(const Movie& movie, const FrameGrids& grids, const GapLevels& levels, const GapParts& parts,
                const LinkModel& model, std::uint64_t max_candidates, std::atomic<std::uint64_t>& gated,
                std::atomic<bool>& refused)
        : movie_(movie), grids_(grids), model_(model), parts_(parts), max_candidates_(max_candidates), gated_(gated),
          refused_(refused), levels_(levels)
    {
    }

    // The chunk's sources: each one's link count to count[i] (sorted index i).
    // The chunk is written once, at the end: chunks side by side share
    // cache lines, and the threads write them all.
    void run(Chunk& chunk, std::uint64_t* count, Ticker& ticker)
    {
        Chunk found = chunk;
        found.target.reserve((chunk.end - chunk.begin) * LINKS_RESERVED_A_SOURCE);
        found.cost.reserve((chunk.end - chunk.begin) * LINKS_RESERVED_A_SOURCE);
        const std::uint32_t* order = grids_.order();
        std::uint64_t unreported = 0;
        std::size_t f = chunk.first_frame;
        for (std::size_t p = chunk.begin; p < chunk.end; ++p) {
            while (p >= movie_.frames[f].end) ++f;
            const std::uint32_t i = order[p];
            ticker.tick();
            found_.clear();
            // The pairs this source may count before the limit is passed
            // (as far as the other chunks have told).
            const std::uint64_t told = gated_.load(std::memory_order_relaxed) + unreported;
            const std::uint64_t room = told < max_candidates_ ? max_candidates_ - told : 0;
            const std::uint64_t gate = search(f, i, room);
            found.within_gate += gate;
            found.measured += measured_;
            found.frames_visited += frames_visited_;
            unreported += gate;
            // Report to the shared count now and then (an atomic a source
            // would be slow), and at once when the limit is passed.
            if (unreported >= 4096 || p + 1 == movie_.frames[f].end || p + 1 == chunk.end || gate > room) {
                const std::uint64_t total = gated_.fetch_add(unreported, std::memory_order_relaxed) + unreported;
                unreported = 0;
                if (total > max_candidates_) refused_.store(true, std::memory_order_relaxed);
            }
            if (refused_.load(std::memory_order_relaxed)) {
                // Refused: nothing is kept, and nothing more is counted.
                std::vector<std::uint32_t>().swap(found.target);
                std::vector<std::int64_t>().swap(found.cost);
                break;
            }
            sort_by_target();
            keep_cheapest();
            count[i] = found_.size();
            for (const Found& link : found_) {
                found.target.push_back(link.target);
                found.cost.push_back(link.cost);
            }
        }
        chunk = std::move(found);
    }

private:
    void sort_by_target()
    {
        const auto before = [](const Found& a, const Found& b) { return a.target < b.target; };
        if (found_.size() > 32) {
            std::sort(found_.begin(), found_.end(), before);
            return;
        }
        // The usual few: insertion sort.
        for (std::size_t a = 1; a < found_.size(); ++a)
            for (std::size_t b = a; b > 0 && before(found_[b], found_[b - 1]); --b) std::swap(found_[b], found_[b - 1]);
    }

    // A target both predictions found keeps its cheaper link (found_ sorted
    // by target).
    void keep_cheapest()
    {
        if (model_.second == nullptr) return;
        std::size_t kept = 0;
        for (std::size_t a = 0; a < found_.size(); ++a) {
            if (kept > 0 && found_[kept - 1].target == found_[a].target) {
                found_[kept - 1].cost = std::min(found_[kept - 1].cost, found_[a].cost);
                continue;
            }
            found_[kept++] = found_[a];
        }
        found_.resize(kept);
    }

    // Thrown from inside a frame's scan when a source passes its room.
    struct Passed {};

    // Candidates of source i (frame run f) into found_; returns the pairs
    // within the gate, or room + 1 as soon as they pass `room`.
    std::uint64_t search(std::size_t f, std::uint32_t i, std::uint64_t room)
    {
        measured_ = 0;
        frames_visited_ = 0;
        try {
            return search_frames(f, i, room);
        } catch (const Passed&) {
            return room + 1;
        }
    }

    std::uint64_t search_frames(std::size_t f, std::uint32_t i, std::uint64_t room)
    {
        gate_count_ = 0;
        room_ = room;
        source_index_ = i;
        for (int d = 0; d < 3; ++d) velocity_[d] = 0;
        has_velocity_ = model_.velocity != nullptr;
        if (has_velocity_)
            for (int d = 0; d < Dims; ++d) velocity_[d] = (*model_.velocity)[static_cast<std::size_t>(d)][i];
        source_ = model_.sources != nullptr ? (*model_.sources)[i] : SourceScale{};
        search_prediction(f, i);
        const SecondPrediction* second = second_of(i);
        if (second == nullptr) return gate_count_;
        for (int d = 0; d < 3; ++d) velocity_[d] = second->velocity[static_cast<std::size_t>(d)];
        has_velocity_ = true;
        source_ = second->scale;
        search_prediction(f, i);
        return gate_count_;
    }

    const SecondPrediction* second_of(std::uint32_t i) const
    {
        if (model_.second == nullptr) return nullptr;
        const auto at = std::lower_bound(model_.second->begin(), model_.second->end(), i,
                                         [](const SecondPrediction& p, std::uint32_t k) { return p.source < k; });
        return at != model_.second->end() && at->source == i ? &*at : nullptr;
    }

    // The links of source i (frame run f) predicted by velocity_ and source_.
    void search_prediction(std::size_t f, std::uint32_t i)
    {
        const std::int64_t frame = movie_.frames[f].value;
        GapTerms terms;
        for (std::size_t t = f + 1; t < movie_.frames.size(); ++t) {
            const std::int64_t gap = movie_.frames[t].value - frame;
            if (gap > levels_.last_gap || gap >= levels_.first_level_gap) break;
            ++frames_visited_;
            set_terms(terms, i, gap);
            grids_.template visit_in<Dims>(t, terms.query, radius_of(static_cast<double>(gap)),
                                           [&](std::uint32_t j, const double* point) { consider(j, point, terms); });
        }
        // Longer gaps by blocks of frames: [2^k, 2^(k+1)) from the grids of
        // blocks of 2^k frames, at most two blocks a level.
        for (const GapLevel& level : levels_.levels) {
            const std::int64_t low = level.first_gap;
            const std::int64_t high = std::min(level.first_gap * 2 - 1, levels_.last_gap);
            if (low > high) break;
            const double mid = (static_cast<double>(low) + static_cast<double>(high)) / 2;
            double radius = radius_of(static_cast<double>(high));
            double center[3] = {0, 0, 0};
            for (int d = 0; d < Dims; ++d) {
                const auto k = static_cast<std::size_t>(d);
                center[d] = movie_.coord[k][i];
                if (has_velocity_) center[d] += mid * velocity_[k];
            }
            if (has_velocity_) {
                // Each gap's prediction is within (high - low) / 2 speeds of the middle one.
                double speed = 0;
                for (int d = 0; d < Dims; ++d) speed += std::pow(velocity_[d], 2);
                radius += (static_cast<double>(high) - mid) * std::sqrt(speed);
            }
            radius *= 1 + 1e-9;
            terms.gap = 0;
            const auto [from, to] = level.blocks_of(frame + low, frame + high);
            for (std::size_t b = from; b < to; ++b) {
                ++frames_visited_;
                level.grids.template visit_in<Dims>(b, center, radius, [&](std::uint32_t j, const double* point) {
                    const std::int64_t gap = movie_.frame[j] - frame;
                    if (gap < low || gap > high) {
                        ++measured_;
                        return;
                    }
                    if (gap != terms.gap) set_terms(terms, i, gap);
                    consider(j, point, terms);
                });
            }
        }
    }

    // The gate radius over `g` frames.
    double radius_of(double g) const
    {
        return model_.max_distance * source_.gate * std::sqrt(step_growth(model_, source_, static_cast<std::int64_t>(g)));
    }

    // The terms of source i's links over `gap` frames, predicted by
    // velocity_ and source_.
    void set_terms(GapTerms& terms, std::uint32_t i, std::int64_t gap) const
    {
        terms.gap = gap;
        terms.g = static_cast<double>(gap);
        for (int d = 0; d < Dims; ++d) {
            const auto k = static_cast<std::size_t>(d);
            terms.query[d] = movie_.coord[k][i];
            if (has_velocity_) terms.query[d] += terms.g * velocity_[k];
        }
        const double growth = step_growth(model_, source_, gap);
        const double spread2 = source_.spread * source_.spread;
        terms.gate = growth * (source_.gate * source_.gate);
        terms.variance = growth * spread2;
        terms.part = parts_(gap, source_.grows ? Spread::growth : Spread::gap) + source_.cost;
        const double r2 = model_.max_distance * model_.max_distance;
        const bool plain_units = r2 >= 1e-150 && r2 <= 1e150 && terms.gate >= 1e-100 && terms.gate <= 1e100;
        terms.beyond = plain_units ? terms.gate * r2 * (1 + 1e-6) : std::numeric_limits<double>::infinity();
        terms.both = source_.grows && model_.moving_start != nullptr && model_.growth_both != nullptr;
        if (!terms.both) return;
        terms.both_variance = (*model_.growth_both)[static_cast<std::size_t>(gap)] * spread2;
        terms.both_part = parts_(gap, Spread::both) + source_.cost;
    }

    // Detection j at `point` as a link over terms.gap frames.
    void consider(std::uint32_t j, const double* point, const GapTerms& terms)
    {
        ++measured_;
        double offset[Dims];
        double far = 0;
        for (int d = 0; d < Dims; ++d) {
            offset[d] = point[d] - terms.query[d];
            far += offset[d] * offset[d];
        }
        // Most points scanned lie past the gate: they cost no division
        // and no call.
        if (far > terms.beyond) return;
        measure(j, point, offset, terms);
    }

    // The same past the quick test: the exact gate and the cost.
    void measure(std::uint32_t j, const double* point, const double* offset, const GapTerms& terms)
    {
        const double r = model_.max_distance;
        double d2 = 0;
        for (int d = 0; d < Dims; ++d) {
            const double u = offset[d] / r;
            d2 += u * u;
        }
        if (!(d2 <= terms.gate)) return;
        if (++gate_count_ > room_) throw Passed{};
        const double features = feature_cost(model_, source_index_, j);
        double cost = d2 / terms.variance + (terms.part + features);
        if (terms.both && (*model_.moving_start)[j] != 0)
            cost = std::min(cost, both_ways(j, point, terms.g) / terms.both_variance + (terms.both_part + features));
        if (!(cost * COST_SCALE < static_cast<double>(model_.worth_limit))) return;
        const std::int64_t c = integer_cost(cost);
        if (c < model_.worth_limit) found_.push_back({j, c});
    }

    // The squared distance of j at `point`, a moving start, from the
    // source's position moved g frames by the mean of both velocities.
    double both_ways(std::uint32_t j, const double* point, double g) const
    {
        const double r = model_.max_distance;
        double d2 = 0;
        for (int d = 0; d < Dims; ++d) {
            const auto k = static_cast<std::size_t>(d);
            const double q = movie_.coord[k][source_index_] + g * (velocity_[d] + (*model_.velocity)[k][j]) / 2;
            const double u = (point[d] - q) / r;
            d2 += u * u;
        }
        return d2;
    }

    const Movie& movie_;
    const FrameGrids& grids_;
    const LinkModel& model_;
    const GapParts& parts_;
    std::uint64_t max_candidates_;
    std::atomic<std::uint64_t>& gated_;
    std::atomic<bool>& refused_;
    const GapLevels& levels_;
    std::vector<Found> found_;
    double velocity_[3] = {0, 0, 0};    // of the prediction searched
    bool has_velocity_ = false;
    SourceScale source_;                // of the source searched
    std::uint32_t source_index_ = 0;
    std::uint64_t gate_count_ = 0;      // of the source searched
    std::uint64_t room_ = 0;
    std::uint64_t measured_ = 0;        // of the last source
    std::uint64_t frames_visited_ = 0;  // of the last source
};

// The positions of the member order cut into chunks of about `size`
// sources: runs of whole frames, or a frame larger than that cut in equal
// parts. `group` gets the first chunk of each run of chunks that covers
// whole frames, and the end.
std::vector<Chunk> cut_chunks(const Movie& movie, std::size_t size, std::vector<std::size_t>& group)
{
    std::vector<Chunk> chunks;
    group.clear();
    std::size_t f = 0;
    while (f < movie.frames.size()) {
        group.push_back(chunks.size());
        const std::size_t held = movie.frames[f].end - movie.frames[f].begin;
        if (held > size) {
            const std::size_t parts = (held + size - 1) / size;
            for (std::size_t k = 0; k < parts; ++k) {
                Chunk chunk;
                chunk.first_frame = f;
                chunk.begin = movie.frames[f].begin + held * k / parts;
                chunk.end = movie.frames[f].begin + held * (k + 1) / parts;
                chunks.push_back(std::move(chunk));
            }
            ++f;
            continue;
        }
        Chunk chunk;
        chunk.first_frame = f;
        chunk.begin = movie.frames[f].begin;
        std::size_t total = 0;
        while (f < movie.frames.size() && (total == 0 || total + (movie.frames[f].end - movie.frames[f].begin) <= size)) {
            total += movie.frames[f].end - movie.frames[f].begin;
            ++f;
        }
        chunk.end = movie.frames[f - 1].end;
        chunks.push_back(std::move(chunk));
    }
    group.push_back(chunks.size());
    return chunks;
}

// Sources a chunk holds when several threads search: small enough for
// every thread to get many (the last ones to end are short), large enough
// that handing them out costs nothing.
constexpr std::size_t CHUNKS_A_THREAD = 16;
constexpr std::size_t SOURCES_A_CHUNK_AT_LEAST = 1024;

template <int Dims>
void search_chunks(const Movie& movie, const FrameGrids& grids, const LinkModel& model, std::uint64_t max_candidates,
                   const ParallelRun& run, std::vector<Chunk>& chunks, std::uint64_t* count,
                   std::atomic<std::uint64_t>& gated, std::atomic<bool>& refused)
{
    const GapLevels levels(movie, model, run);
    const GapParts parts(model, levels.last_gap);
    run_tasks(run, chunks.size(), [&](std::size_t c, Ticker& ticker) {
        ChunkSearch<Dims> search(movie, grids, levels, parts, model, max_candidates, gated, refused);
        search.run(chunks[c], count, ticker);
    });
}

}  // namespace

CandidateLinks find_candidates(const Movie& movie, const FrameGrids& grids, const LinkModel& model,
                               std::uint64_t max_candidates, const ParallelRun& run)
{
    CandidateLinks links;
    const std::size_t n = movie.count;
    if (n == 0) {
        links.begin.assign(1, 0);
        return links;
    }
    // Each source's count, then its first link, is written by one task.
    links.begin.resize(n + 1);

    const unsigned threads = n >= DETECTIONS_FOR_THREADS ? std::max(1u, run.threads) : 1;
    ParallelRun search_run = run;
    search_run.threads = threads;
    const std::size_t chunk_size =
        threads == 1 ? n : std::max(SOURCES_A_CHUNK_AT_LEAST, n / (threads * CHUNKS_A_THREAD));
    std::vector<std::size_t> group;
    std::vector<Chunk> chunks = cut_chunks(movie, chunk_size, group);
    std::atomic<std::uint64_t> gated{0};
    std::atomic<bool> refused{false};
    std::uint64_t* count = links.begin.data();
    if (movie.dims == 1) search_chunks<1>(movie, grids, model, max_candidates, search_run, chunks, count, gated, refused);
    if (movie.dims == 2) search_chunks<2>(movie, grids, model, max_candidates, search_run, chunks, count, gated, refused);
    if (movie.dims == 3) search_chunks<3>(movie, grids, model, max_candidates, search_run, chunks, count, gated, refused);
    for (const Chunk& chunk : chunks) {
        links.within_gate += chunk.within_gate;
        links.measured += chunk.measured;
        links.frames_visited += chunk.frames_visited;
    }
    if (refused.load() || links.within_gate > max_candidates) {
        links.refused = true;
        links.begin.assign(n + 1, 0);
        return links;
    }
    // Where each group's links start: groups cover runs of whole frames, in
    // order, so their links follow each other.
    const std::size_t groups = group.size() - 1;
    std::vector<std::uint64_t> group_start(groups + 1, 0);
    for (std::size_t g = 0; g < groups; ++g) {
        std::uint64_t held = 0;
        for (std::size_t c = group[g]; c < group[g + 1]; ++c) held += chunks[c].target.size();
        group_start[g + 1] = group_start[g] + held;
    }
    const std::uint64_t total = group_start[groups];
    links.target.resize(total);
    links.cost.resize(total);
    links.begin[n] = total;
    // Per group, on the threads: its sources' counts become their first
    // links, and each chunk's links go to their places in source order.
    const std::uint32_t* order = grids.order();
    run_tasks(run_for(search_run, total), groups, [&](std::size_t g, Ticker& ticker) {
        const std::size_t first = chunks[group[g]].begin;
        const std::size_t end = chunks[group[g + 1] - 1].end;
        std::uint64_t at = group_start[g];
        for (std::size_t i = first; i < end; ++i) {
            const std::uint64_t held = links.begin[i];
            links.begin[i] = at;
            at += held;
        }
        for (std::size_t c = group[g]; c < group[g + 1]; ++c) {
            Chunk& chunk = chunks[c];
            std::size_t from = 0;
            for (std::size_t p = chunk.begin; p < chunk.end; ++p) {
                if ((p & 1023) == 0) ticker.tick();
                const std::uint32_t i = order[p];
                const std::uint64_t next = i + 1 < end ? links.begin[i + 1] : group_start[g + 1];
                for (std::uint64_t a = links.begin[i]; a < next; ++a, ++from) {
                    links.target[a] = chunk.target[from];
                    links.cost[a] = chunk.cost[from];
                }
            }
            std::vector<std::uint32_t>().swap(chunk.target);
            std::vector<std::int64_t>().swap(chunk.cost);
        }
    });
    return links;
}

}  // namespace flowlink::track
