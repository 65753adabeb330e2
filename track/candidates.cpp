#include "track/candidates.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <utility>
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

// The links of the sources of a run of frames, searched in cell order: each
// source's links lie at offset[s] .. offset[s] + count[s] of target and cost
// (s counts the slice's sources in sorted order).
struct Slice {
    std::size_t first_frame = 0;
    std::size_t end_frame = 0;
    std::vector<std::uint32_t> count;
    std::vector<std::uint64_t> offset;
    std::vector<std::uint32_t> target;
    std::vector<std::int64_t> cost;
    std::uint64_t within_gate = 0;
    std::uint64_t measured = 0;
    std::uint64_t frames_visited = 0;
};

struct Found {
    std::uint32_t target;
    std::int64_t cost;
};

class SliceSearch {
public:
    SliceSearch(const Movie& movie, const FrameGrids& grids, const GapLevels& levels, const LinkModel& model,
                std::uint64_t max_candidates, std::atomic<std::uint64_t>& gated, std::atomic<bool>& refused)
        : movie_(movie), grids_(grids), model_(model), max_candidates_(max_candidates), gated_(gated),
          refused_(refused), levels_(levels)
    {
        // The gap's own part of a link's cost, by gap, as consider() would
        // sum it: the log is taken once a gap, not once a pair.
        const auto table = static_cast<std::size_t>(std::min(levels.last_gap, GAP_PART_TABLE)) + 1;
        for (std::size_t gap = 1; gap < table; ++gap)
            for (const Spread spread : {Spread::gap, Spread::growth, Spread::both})
                gap_parts_[static_cast<std::size_t>(spread)].push_back(
                    spread == Spread::both && model.growth_both == nullptr ? 0.0
                                                                            : gap_part(static_cast<std::int64_t>(gap), spread));
    }

    void run(Slice& slice, Ticker& ticker)
    {
        const std::size_t sources = movie_.frames[slice.end_frame - 1].end - movie_.frames[slice.first_frame].begin;
        slice.count.assign(sources, 0);
        slice.offset.assign(sources, 0);
        const std::size_t first = movie_.frames[slice.first_frame].begin;
        std::uint64_t unreported = 0;
        for (std::size_t f = slice.first_frame; f < slice.end_frame; ++f) {
            const std::uint32_t* members = grids_.members(f);
            for (std::size_t m = 0; m < grids_.size(f); ++m) {
                const std::uint32_t i = members[m];
                ticker.tick();
                found_.clear();
                // The pairs this source may count before the limit is passed
                // (as far as the other slices have told).
                const std::uint64_t told = gated_.load(std::memory_order_relaxed) + unreported;
                const std::uint64_t room = told < max_candidates_ ? max_candidates_ - told : 0;
                const std::uint64_t gate = search(f, i, room);
                slice.within_gate += gate;
                slice.measured += measured_;
                slice.frames_visited += frames_visited_;
                unreported += gate;
                // Report to the shared count now and then (an atomic a source
                // would be slow), and at once when the limit is passed.
                if (unreported >= 4096 || m + 1 == grids_.size(f) || gate > room) {
                    const std::uint64_t total = gated_.fetch_add(unreported, std::memory_order_relaxed) + unreported;
                    unreported = 0;
                    if (total > max_candidates_) refused_.store(true, std::memory_order_relaxed);
                }
                if (refused_.load(std::memory_order_relaxed)) {
                    // Refused: nothing is kept, and nothing more is counted.
                    std::vector<std::uint32_t>().swap(slice.target);
                    std::vector<std::int64_t>().swap(slice.cost);
                    return;
                }
                sort_by_target();
                keep_cheapest();
                slice.count[i - first] = static_cast<std::uint32_t>(found_.size());
                slice.offset[i - first] = slice.target.size();
                for (const Found& link : found_) {
                    slice.target.push_back(link.target);
                    slice.cost.push_back(link.cost);
                }
            }
        }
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
            for (int d = 0; d < movie_.dims; ++d) velocity_[d] = (*model_.velocity)[static_cast<std::size_t>(d)][i];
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
        for (std::size_t t = f + 1; t < movie_.frames.size(); ++t) {
            const std::int64_t gap = movie_.frames[t].value - frame;
            if (gap > levels_.last_gap || gap >= levels_.first_level_gap) break;
            ++frames_visited_;
            query_gap(i, gap);
            grids_.visit(t, query_, radius_of(static_cast<double>(gap)),
                         [&](std::uint32_t j, const double* point) { consider(j, point, gap); });
        }
        // Longer gaps by blocks of frames: [2^k, 2^(k+1)) from the grids of
        // blocks of 2^k frames, at most two blocks a level.
        for (const GapLevel& level : levels_.levels) {
            const std::int64_t low = level.first_gap;
            const std::int64_t high = std::min(level.first_gap * 2 - 1, levels_.last_gap);
            if (low > high) break;
            const double mid = (static_cast<double>(low) + static_cast<double>(high)) / 2;
            double radius = radius_of(static_cast<double>(high));
            for (int d = 0; d < movie_.dims; ++d) {
                const auto k = static_cast<std::size_t>(d);
                query_[d] = movie_.coord[k][i];
                if (has_velocity_) query_[d] += mid * velocity_[k];
            }
            if (has_velocity_) {
                // Each gap's prediction is within (high - low) / 2 speeds of the middle one.
                double speed = 0;
                for (int d = 0; d < movie_.dims; ++d) speed += std::pow(velocity_[d], 2);
                radius += (static_cast<double>(high) - mid) * std::sqrt(speed);
            }
            radius *= 1 + 1e-9;
            const double center[3] = {query_[0], query_[1], query_[2]};
            const auto [from, to] = level.blocks_of(frame + low, frame + high);
            for (std::size_t b = from; b < to; ++b) {
                ++frames_visited_;
                level.grids.visit(b, center, radius, [&](std::uint32_t j, const double* point) {
                    const std::int64_t gap = movie_.frame[j] - frame;
                    if (gap < low || gap > high) {
                        ++measured_;
                        return;
                    }
                    query_gap(i, gap);
                    consider(j, point, gap);
                });
            }
        }
    }

    // The gate radius over `g` frames.
    double radius_of(double g) const
    {
        return model_.max_distance * source_.gate * std::sqrt(step_growth(model_, source_, static_cast<std::int64_t>(g)));
    }

    // query_: where source i's link over `gap` frames is measured from.
    void query_gap(std::uint32_t i, std::int64_t gap)
    {
        const auto g = static_cast<double>(gap);
        for (int d = 0; d < movie_.dims; ++d) {
            const auto k = static_cast<std::size_t>(d);
            query_[d] = movie_.coord[k][i];
            if (has_velocity_) query_[d] += g * velocity_[k];
        }
    }

    // Detection j at `point` as a link from query_ over `gap` frames.
    void consider(std::uint32_t j, const double* point, std::int64_t gap)
    {
        ++measured_;
        const auto g = static_cast<double>(gap);
        const double r = model_.max_distance;
        double d2 = 0;
        for (int d = 0; d < movie_.dims; ++d) {
            const double u = (point[d] - query_[d]) / r;
            d2 += u * u;
        }
        const double growth = step_growth(model_, source_, gap);
        const double gate = growth * (source_.gate * source_.gate);
        if (!(d2 <= gate)) return;
        if (++gate_count_ > room_) throw Passed{};
        // Over `variance` times the one-frame spread, with the gap's part
        // of the cost for that spread.
        const auto cost_of = [&](double distance2, double variance, Spread spread) {
            const double gap_part = own_part(gap, spread) + source_.cost + feature_cost(model_, source_index_, j);
            return distance2 / (variance * (source_.spread * source_.spread)) + gap_part;
        };
        double cost = cost_of(d2, growth, source_.grows ? Spread::growth : Spread::gap);
        if (source_.grows && model_.moving_start != nullptr && (*model_.moving_start)[j] != 0) {
            const double both = (*model_.growth_both)[static_cast<std::size_t>(gap)];
            cost = std::min(cost, cost_of(both_ways(j, point, g), both, Spread::both));
        }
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
        for (int d = 0; d < movie_.dims; ++d) {
            const auto k = static_cast<std::size_t>(d);
            const double q = movie_.coord[k][source_index_] + g * (velocity_[d] + (*model_.velocity)[k][j]) / 2;
            const double u = (point[d] - q) / r;
            d2 += u * u;
        }
        return d2;
    }

    // What log_gap_cost takes the log of: the gap, the growing end's
    // variance or that against a moving start, both by gap.
    enum class Spread : std::uint8_t { gap, growth, both };

    // Gaps up to this one have their part of the cost in a table.
    static constexpr std::int64_t GAP_PART_TABLE = 64;

    double gap_part(std::int64_t gap, Spread spread) const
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

    double own_part(std::int64_t gap, Spread spread) const
    {
        const std::vector<double>& parts = gap_parts_[static_cast<std::size_t>(spread)];
        const auto at = static_cast<std::size_t>(gap) - 1;
        return at < parts.size() ? parts[at] : gap_part(gap, spread);
    }

    const Movie& movie_;
    const FrameGrids& grids_;
    const LinkModel& model_;
    std::array<std::vector<double>, 3> gap_parts_;  // by Spread, then gap from 1
    std::uint64_t max_candidates_;
    std::atomic<std::uint64_t>& gated_;
    std::atomic<bool>& refused_;
    const GapLevels& levels_;
    std::vector<Found> found_;
    double query_[3] = {0, 0, 0};
    double velocity_[3] = {0, 0, 0};    // of the prediction searched
    bool has_velocity_ = false;
    SourceScale source_;                // of the source searched
    std::uint32_t source_index_ = 0;
    std::uint64_t gate_count_ = 0;      // of the source searched
    std::uint64_t room_ = 0;
    std::uint64_t measured_ = 0;        // of the last source
    std::uint64_t frames_visited_ = 0;  // of the last source
};

// Frame runs cut into slices of about `size` detections each.
std::vector<Slice> cut_slices(const Movie& movie, std::size_t size)
{
    std::vector<Slice> slices;
    std::size_t f = 0;
    while (f < movie.frames.size()) {
        Slice slice;
        slice.first_frame = f;
        std::size_t held = 0;
        while (f < movie.frames.size() && (held == 0 || held + (movie.frames[f].end - movie.frames[f].begin) <= size)) {
            held += movie.frames[f].end - movie.frames[f].begin;
            ++f;
        }
        slice.end_frame = f;
        slices.push_back(std::move(slice));
    }
    return slices;
}

// Grows v to `size` elements a block at a time, polling between blocks:
// the zero fill of tens of millions of links takes a good part of a second.
template <typename T>
void grow_polled(std::vector<T>& v, std::size_t size, const InterruptPoll& poll)
{
    constexpr std::size_t BLOCK = std::size_t{1} << 20;
    v.reserve(size);
    while (v.size() < size) {
        poll.check();
        v.resize(std::min(size, v.size() + BLOCK));
    }
}

}  // namespace

CandidateLinks find_candidates(const Movie& movie, const FrameGrids& grids, const LinkModel& model,
                               std::uint64_t max_candidates, const ParallelRun& run)
{
    CandidateLinks links;
    const std::size_t n = movie.count;
    links.begin.assign(n + 1, 0);
    if (n == 0) return links;

    const GapLevels levels(movie, model, run);
    const std::size_t slice_size = std::max<std::size_t>(4096, n / (std::max(1u, run.threads) * 8));
    std::vector<Slice> slices = cut_slices(movie, slice_size);
    std::atomic<std::uint64_t> gated{0};
    std::atomic<bool> refused{false};
    const unsigned threads = n >= DETECTIONS_FOR_THREADS ? run.threads : 1;
    ParallelRun search_run = run;
    search_run.threads = threads;
    // One searcher (with its scratch list) per slice: slices run on any thread.
    run_tasks(search_run, slices.size(), [&](std::size_t s, Ticker& ticker) {
        SliceSearch search(movie, grids, levels, model, max_candidates, gated, refused);
        search.run(slices[s], ticker);
    });

    for (const Slice& slice : slices) {
        links.within_gate += slice.within_gate;
        links.measured += slice.measured;
        links.frames_visited += slice.frames_visited;
    }
    if (refused.load() || links.within_gate > max_candidates) {
        links.refused = true;
        return links;
    }
    std::uint64_t total = 0;
    for (const Slice& slice : slices) {
        std::size_t i = movie.frames[slice.first_frame].begin;
        for (const std::uint32_t c : slice.count) {
            links.begin[i++] = total;
            total += c;
        }
    }
    links.begin[n] = total;
    const InterruptPoll no_interrupt;
    const InterruptPoll& poll = run.interrupt != nullptr ? *run.interrupt : no_interrupt;
    grow_polled(links.target, total, poll);
    grow_polled(links.cost, total, poll);
    // Each source's links to its place in source order, on the threads.
    run_tasks(search_run, slices.size(), [&](std::size_t s, Ticker& ticker) {
        Slice& slice = slices[s];
        const std::size_t first = movie.frames[slice.first_frame].begin;
        for (std::size_t k = 0; k < slice.count.size(); ++k) {
            if ((k & 1023) == 0) ticker.tick();
            const auto from = static_cast<std::ptrdiff_t>(slice.offset[k]);
            const auto to = static_cast<std::ptrdiff_t>(links.begin[first + k]);
            std::copy_n(slice.target.begin() + from, slice.count[k], links.target.begin() + to);
            std::copy_n(slice.cost.begin() + from, slice.count[k], links.cost.begin() + to);
        }
        std::vector<std::uint32_t>().swap(slice.target);
        std::vector<std::int64_t>().swap(slice.cost);
    });
    return links;
}

}  // namespace flowlink::track
