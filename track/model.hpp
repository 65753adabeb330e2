// Costs measured from the movie ('Costs', 'measured'): a layer of exact
// passes over the one solve.
//
// Pass 1 links the movie with the fixed costs (EndCost, GapCost) inside
// MaxDistance. Its tracks then give the movie's statistics: the one-frame
// step scale sigma_k per axis (around each detection's velocity where it
// moves directed), the miss rate p that its gaps show, the share e of
// detections that end a track, and the density rho of starts per frame and
// unit volume. Under Gaussian steps, a link over g frames against "an end
// and a start" costs, in nats,
//   sum_k dx_k^2 / (2 g sigma_k^2) + (D/2) log g - (g - 1) log p
// against the end-plus-start cost
//   E = -log e - log rho + log(1 - e) + log(1 - p) - sum_k log(2 pi sigma_k^2) / 2,
// the terms every link pays moved to E. Multiplied by 2 / s^2, with the
// gate per axis s sigma_k and s = sqrt(2 E), these are the tracker's own
// costs in units of that gate: d^2/g + GapCost (g - 1) + LogGap log g, with
// EndCost 1, so the search reaches exactly as far as a link can still pay.
// It reaches at most SEARCH_REACH MaxDistance (MaxDistance itself with
// StrictGate): s shrinks to fit, and EndCost grows past 1 to keep the costs.
//
// Motion 'auto' predicts every detection at x + g v, v its track's local
// velocity over up to VELOCITY_LINKS links either side, where that
// displacement is significant against sigma (a chi-square test at 1%), else
// at x: per track and per stretch of a track, so a track that switches
// between diffusive and directed motion is predicted by the stretch it is
// in. A directed detection that ends its chain has only its links before:
// its step over g frames has a variance measured on the chains' inner
// detections the same way (velocity from the links before, against where
// the chain is g frames on), which grows faster than g (the velocity's
// error counts g^2 times, a drifting heading more). An end is also
// predicted as the other class, at its position where it moves, by its
// last two links where it is still, with the odds of that class (the
// share of directed detections) added: its links cost the cheaper of the
// two. A moving detection inside a chain is also predicted at its position
// as diffusive, with the odds against a stop there (the rate at which the
// chains' directed detections are followed by still ones). 'drift' predicts every track by its mean velocity, 'brownian' and
// 'linear' at x.
//
// Pass 2 solves with those costs; pass 3 only when its statistics moved
// by more than MODEL_CHANGE. Every pass is one exact solve of its own costs;
// everything is computed in sorted order, so the result does not depend on
// the row order or the threads.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "track/candidates.hpp"
#include "track/flowtrack.hpp"
#include "track/movie.hpp"

namespace flowlink::track {

// What a pass adds to the options: the velocity of each detection (sorted
// order, movie units per frame; null: none) and the cost of log g.
struct PassInputs {
    const std::array<std::vector<double>, 3>* velocity = nullptr;
    const std::vector<SourceScale>* sources = nullptr;  // sorted order; null: all alike
    const std::vector<double>* growth = nullptr;        // by gap, for sources that grow (LinkModel)
    const std::vector<SecondPrediction>* second = nullptr;  // sorted by source; null: none
    const std::vector<std::uint8_t>* moving_start = nullptr;  // sorted order (LinkModel)
    const std::vector<double>* growth_both = nullptr;         // by gap (LinkModel)
    double log_gap_cost = 0;
    double gap_open_cost = 0;
    const std::vector<double>* feature_weights = nullptr;  // null: the options' own
};

// One exact solve of a sorted movie with the fixed costs of `options`
// (track/flowtrack.cpp).
TrackResult solve_movie(const Movie& movie, const TrackOptions& options, const TrackHooks& hooks,
                        const PassInputs& inputs = {});

// A link of the sorted order.
struct ChosenLink {
    std::uint32_t from = 0;
    std::uint32_t to = 0;
};

// The same solve, whose numbering waits for result(): a measured pass that
// only gives statistics is read by its links and never numbered. Holds
// references to its arguments; result() once.
class MovieSolve {
public:
    MovieSolve(const Movie& movie, const TrackOptions& options, const TrackHooks& hooks,
               const PassInputs& inputs = {});
    MovieSolve(const MovieSolve&) = delete;
    MovieSolve& operator=(const MovieSolve&) = delete;
    ~MovieSolve();
    std::vector<ChosenLink> links() const;  // by source, then target
    double time_candidates() const;
    double time_solve() const;
    double time_numbering() const;  // so far
    TrackResult result();

private:
    struct Tracker;
    std::unique_ptr<Tracker> tracker_;
};

// What the last measured pass solved: the movie in units of its gate, its
// options and what it added to them (empty where nothing). The tests check
// the pass's optimality against it.
struct LastPass {
    Movie movie;
    TrackOptions options;
    std::array<std::vector<double>, 3> velocity;
    std::vector<SourceScale> sources;
    std::vector<double> growth;  // by gap, for sources that grow; empty: none
    std::vector<SecondPrediction> second;
    std::vector<std::uint8_t> moving_start;  // empty: none
    std::vector<double> growth_both;
    double log_gap_cost = 0;
    double gap_open_cost = 0;
    std::vector<double> feature_weights;  // empty: features unused
};

// The movie-wide part of what one measured pass was solved with, in the
// sorted movie's units. Windows measure the models of a movie's passes once
// and carry them on, so that every window of a stream is solved with the
// same costs (track/windows.hpp).
struct MotionModel {
    std::vector<double> diffusive;  // sigma per axis of sources predicted at their position
    std::vector<double> directed;   // sigma per axis around the velocity of the others
    std::vector<double> open;       // sigma per axis of detections without a successor, not directed
    std::vector<double> tested;     // sigma per axis that decided which stretches are directed
    double miss = 0;
    double gap_rate = 0;
    double gap_continue = 0;
    double end = 0;
    double clutter = 0;  // detections per frame without links
    double start_density = 0;
    double directed_share = 0;
    double stop_rate = 0;  // links from a directed detection to a still one, per link from a directed one
    // Directed detections without a successor, predicted from their links
    // before: sigma per axis over one frame, and the variance over g frames
    // against it by g (0 .. MaxGap + 1), alone and (both_growth) with the
    // velocity of a target that starts a moving chain; empty where too few
    // to measure.
    std::vector<double> end_directed;
    std::vector<double> end_growth;
    std::vector<double> both_growth;
    std::vector<double> feature_step;    // per feature column: sigma of its change along a link
    std::vector<double> feature_spread;  // per feature column: its sigma over all detections
};

// The models of the passes after the first, in order.
using PassModels = std::vector<MotionModel>;

// Calls f(name, field) for each field of a MotionModel (const or not):
// front ends that hand a model from one call to another use it.
template <class Model, class F>
void visit_fields(Model& m, F&& f)
{
    f("diffusive", m.diffusive);
    f("directed", m.directed);
    f("open", m.open);
    f("tested", m.tested);
    f("miss", m.miss);
    f("gap_rate", m.gap_rate);
    f("gap_continue", m.gap_continue);
    f("end", m.end);
    f("clutter", m.clutter);
    f("start_density", m.start_density);
    f("directed_share", m.directed_share);
    f("stop_rate", m.stop_rate);
    f("end_directed", m.end_directed);
    f("end_growth", m.end_growth);
    f("both_growth", m.both_growth);
    f("feature_step", m.feature_step);
    f("feature_spread", m.feature_spread);
}

// A model to take as given, or a place for the one measured (or neither).
struct ModelCarry {
    const PassModels* given = nullptr;
    PassModels* measured = nullptr;  // left empty where too few links measured nothing
    // The last frame whose detections, and links out of them, the model
    // counts: the frames after it only give the tracks their context.
    std::int64_t measured_through = std::numeric_limits<std::int64_t>::max();
};

// The measured passes over a sorted movie whose axes were divided by
// `units` (the gate per axis, or 1s); the model is reported in the units of
// the input. With `last`, the last pass is kept there. With given models,
// the first pass still links the movie and each pass after it takes its
// model's costs, the velocities from the pass before's tracks as measuring
// would have them: given the models it measured, a movie links the same.
TrackResult track_measured(const Movie& movie, const TrackOptions& options, const TrackHooks& hooks,
                           const std::vector<double>& units, LastPass* last = nullptr, ModelCarry carry = {});

// What a measured model believed, as Verbose prints it.
std::string model_text(const TrackModel& model);

// track_movie() with a model carried in or out of its measured passes.
TrackResult track_movie(const Detections& movie, const TrackOptions& options, const TrackHooks& hooks,
                        ModelCarry carry);

}  // namespace flowlink::track
