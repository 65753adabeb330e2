// Candidate links: for every detection i, the detections j of the frames
// g = 1 .. max_gap + 1 later within the gate, with the link's model cost.
//
// Gate and cost, with d the distance from i (or, with a velocity, from the
// prediction x_i + g v_i) to j in units of max_distance:
//   brownian: d^2 <= g,   cost d^2 / g   + gap_cost (g - 1)
//   linear:   d^2 <= g^2, cost d^2 / g^2 + gap_cost (g - 1)
// plus, with features, the weighted squared change of each feature (which
// can only raise a cost, so the gate still bounds every link worth keeping),
// plus, with measured costs, log_gap_cost log g (the spread of a step over g
// frames) and gap_open_cost for any g > 1; a source may have its own gate,
// cost scale and added cost (SourceScale), and its step's variance may grow
// with g by a measured table w(g) >= g in place of g: gate d^2 <= w(g), cost
// d^2 / w(g) + log_gap_cost log w(g); where such a link's target starts a
// moving chain, it may also be measured from x_i + g (v_i + v_j) / 2 with
// a variance table of its own, and costs the cheaper. A source may also have a second
// prediction (its own velocity and SourceScale): a link then costs the
// cheaper of the two, and lies within the gate where either gate holds.
// Costs are rounded to integers at a resolution of 1/COST_SCALE; a link is kept only when
// it costs less than end_cost (`worth_limit`): no other link can be part of a
// cheaper cover, since a link saves at most one end and one start.
//
// Frames are searched only while the gap's own cost, gap_cost (g - 1), is
// below end_cost: from there on no link can be kept (when gap_cost > 0 that
// bounds g - 1 < end_cost / gap_cost, whatever max_gap is), so those frames
// are neither searched nor counted. Gaps below FRAME_BY_FRAME_GAPS are
// searched frame by frame, longer ones a doubling at a time from grids over
// blocks of frames: a source far from everything then costs a few blocks a
// doubling, not a look at every frame within MaxGap.
//
// Result: links in CSR form by source (sorted order), each source's targets
// increasing. Candidates are counted as they are found: once more than
// `max_candidates` pairs are within the gate the search stops, on every
// thread, and keeps nothing.
// Time O(N + cells scanned + points seen), on several threads; with long
// gaps, O(N log G) block lookups more for the G frames in reach.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "track/defaults.hpp"
#include "track/fill_later.hpp"
#include "track/frame_grid.hpp"
#include "track/movie.hpp"
#include "track/parallel.hpp"

namespace flowlink::track {

// A source's own gate and step spread (`gate` and `spread` times the
// model's: the scale of its costs is spread^2 times), and a cost added to
// each of its links.
struct SourceScale {
    double gate = 1;
    double spread = 1;
    double cost = 0;
    bool grows = false;  // its variance over g frames is the model's `growth` table, not g
};

// A source's second way to move: its velocity (per frame, like
// LinkModel::velocity) and scale.
struct SecondPrediction {
    std::uint32_t source = 0;  // sorted index
    std::array<double, 3> velocity{};
    SourceScale scale;
};

struct LinkModel {
    bool linear = false;  // gate and cost of 'linear' motion, else 'brownian'
    double max_distance = 1;
    int max_gap = 0;
    double gap_cost = 0;
    double log_gap_cost = 0;  // measured costs: a further log_gap_cost log g over g frames
    double gap_open_cost = 0; // measured costs: once for a link over more than one frame
    std::int64_t worth_limit = 0;  // keep links costing less (integer units)
    const std::array<std::vector<double>, 3>* velocity = nullptr;  // per frame, by sorted index; may be null
    const std::vector<SourceScale>* sources = nullptr;             // by sorted index; may be null
    // The variance of a step over g frames against one frame, by g (0 ..
    // max_gap + 1; at least g), for the sources that `grows`.
    const std::vector<double>* growth = nullptr;
    // Targets that start a moving chain (by sorted index; null: none), and
    // the variance over g frames of a growing source's link to them
    // predicted by the mean of both velocities (by g, at least g).
    const std::vector<std::uint8_t>* moving_start = nullptr;
    const std::vector<double>* growth_both = nullptr;
    const std::vector<SecondPrediction>* second = nullptr;  // sorted by source, one at most each; may be null
    // Per feature column (sorted order) and its weight: a link adds
    // sum_k w_k (f_k(to) - f_k(from))^2. Null or empty weights: none.
    const std::vector<std::vector<double>>* features = nullptr;
    std::vector<double> feature_weights;
};

// The variance of source's step over `gap` frames against one frame: g
// (brownian), g^2 (linear) or the model's measured growth.
inline double step_growth(const LinkModel& model, const SourceScale& source, std::int64_t gap)
{
    const auto g = static_cast<double>(gap);
    if (source.grows && model.growth != nullptr) return (*model.growth)[static_cast<std::size_t>(gap)];
    return model.linear ? g * g : g;
}

// What a link from i to j adds for the change of their features.
inline double feature_cost(const LinkModel& model, std::size_t i, std::size_t j)
{
    if (model.features == nullptr) return 0;
    double cost = 0;
    for (std::size_t c = 0; c < model.feature_weights.size(); ++c) {
        const double u = (*model.features)[c][j] - (*model.features)[c][i];
        cost += model.feature_weights[c] * u * u;
    }
    return cost;
}

struct CandidateLinks {
    FillLaterVector<std::uint64_t> begin;   // N + 1 offsets by source
    FillLaterVector<std::uint32_t> target;  // sorted index of the target
    FillLaterVector<std::int64_t> cost;     // integer units, COST_SCALE per model unit
    std::uint64_t within_gate = 0;      // pairs within the gate over the searched gaps, kept or not
                                        // (refused: those counted before the search stopped)
    bool refused = false;               // more than max_candidates: nothing kept
    // The search's work, for the tests of its bounds: detections whose
    // distance was measured, and frames whose grid was looked at.
    std::uint64_t measured = 0;
    std::uint64_t frames_visited = 0;
};

CandidateLinks find_candidates(const Movie& movie, const FrameGrids& grids, const LinkModel& model,
                               std::uint64_t max_candidates, const ParallelRun& run);

// Integer cost of a model cost (units of max_distance^2).
// Rounds half away from zero like llround, without a library call (costs
// are at least 0 and far below 2^53 units; the difference to the whole part
// is exact).
inline std::int64_t integer_cost(double cost)
{
    const double units = cost * COST_SCALE;
    auto whole = static_cast<std::int64_t>(units);
    if (units - static_cast<double>(whole) >= 0.5) ++whole;
    return whole;
}

}  // namespace flowlink::track
