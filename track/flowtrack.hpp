// Whole-movie tracking: every detection of a movie linked into tracks by one
// exact minimum-cost flow (an optimal path cover of the candidate-link graph,
// with gap closing, and optionally divisions and merges).
//
// Host-neutral: the MEX file and the command-line tool both call
// track_movie() on plain views of their data.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/interrupt.hpp"

namespace flowlink::track {

// automatic: per track, around its own velocity where the first pass shows
// it directed, else diffusive (with fixed costs: brownian).
enum class Motion { brownian, linear, drift, automatic };

// measured: costs derived from the movie's own statistics over a few exact
// passes (track/model.hpp); fixed: EndCost and GapCost as given.
enum class Costs { measured, fixed };

// How a front end names the options in messages: "MaxGap" (Octave and
// MATLAB), "--max-gap" (the command line), "max_gap" (Python).
enum class Spelling { octave, cli, python };

// Model parameters. Costs are in units of max_distance^2 (see the help of
// flowtrack for the model); the defaults are chosen by the benchmark's
// tuning runs and documented there. track/options.hpp declares each
// option's name, range and help for the front ends.
struct TrackOptions {
    double max_distance = 0;        // > 0, finite
    // Empty, or one gate per dimension: a step then measures
    // sqrt(sum((dx_k / r_k)^2)) in units of max_distance, which is 1.
    std::vector<double> axis_distances;
    int max_gap = 0;                // >= 0: links may skip up to max_gap frames
    Motion motion = Motion::automatic;
    Costs costs = Costs::measured;
    bool strict_gate = false;       // measured costs: never search beyond max_distance
    // The cost defaults live here and nowhere else (the benchmark's tuning
    // runs choose them); the CLI's help repeats them.
    double end_cost = 1.5;          // a start and an end cost end_cost/2 each
    double gap_cost = 0.35;         // per skipped frame
    bool divisions = false;
    double division_cost = 0.2;     // below end_cost/2, or no division ever pays
    bool merges = false;
    double merge_cost = 0.2;
    std::size_t max_candidates = 0; // 0: what fits in physical memory
    unsigned threads = 0;           // 0: the CPUs this process may run on; the result never depends on it
    int window = 0;                 // frames a window spans; 0: the whole movie in one solve
    // Empty, or one weight per feature column: a link adds
    // sum_k w_k (f_k(to) - f_k(from))^2 to its cost (units of the link cost,
    // max_distance^2, per squared feature unit). Empty with measured costs:
    // measured from the first pass's tracks; with fixed costs: 0.
    std::vector<double> feature_weights;
    bool verbose = false;
};

// N detections in d = 1, 2 or 3 dimensions, column-major like host matrices:
// coordinate k of row i is coords[i + k * count].
struct Detections {
    std::size_t count = 0;
    int dims = 2;
    const double* coords = nullptr;
    const double* frames = nullptr;  // whole numbers, any order
    // Optional per-detection features (intensity, size...), data like the
    // coordinates: feature_rows x feature_count, column-major. A front end
    // that was given them sets features_given, whatever their shape, so
    // that the core refuses a wrong one with the same message everywhere.
    bool features_given = false;
    const double* features = nullptr;
    std::size_t feature_rows = 0;
    std::size_t feature_count = 0;
};

struct TrackLink {
    std::size_t from = 0;  // 0-based rows
    std::size_t to = 0;
    double cost = 0;       // model units, without division or merge cost
};

// What the measured passes believed (info.model): the statistics behind
// the last pass and that pass's costs. Coordinate units.
struct TrackModel {
    bool measured = false;                 // false: the fixed costs, nothing below is set
    int passes = 1;                        // exact solves run
    std::vector<double> step_scale;        // per axis: sigma of a diffusive one-frame step
    std::vector<double> directed_step_scale;  // per axis: sigma around the velocity of directed motion
    double directed_share = 0;             // of the linked detections, those moving directed
    double speed = 0;                      // median speed of directed detections, per frame
    double speed_spread = 0;               // interquartile range of those speeds over 1.349
    double miss_rate = 0;                  // frames missed inside tracks
    double gap_rate = 0;                   // links that skip frames
    double gap_continue = 0;               // chance that a gap goes on for another frame
    double end_rate = 0;                   // track ends per detection of tracks
    double clutter_rate = 0;               // detections per frame that join no track
    double near_gate_share = 0;            // first pass one-frame steps beyond 0.8 MaxDistance
    std::vector<double> search_range;      // per axis, the one-frame gate of the last pass
    // The last pass's costs, in units of search_range^2: a link over g > 1
    // frames adds gap_open_cost + gap_cost (g - 1) + log_gap_cost log g to
    // its step cost (track/model.hpp); and the velocity each detection was
    // predicted with (N x d, column-major, 0 where at its position).
    double end_cost = 0;
    double gap_cost = 0;
    double gap_open_cost = 0;
    double log_gap_cost = 0;
    std::vector<double> velocity;
    // Per feature column, the weight the last pass gave a squared feature
    // difference (units of search_range^2 per squared feature unit), and
    // the spread of a feature's change along a link that it measured.
    std::vector<double> feature_weights;
    std::vector<double> feature_step_scale;
};

// A notice for the user, one sentence, for the front end to show as a
// warning of its kind: the frames (numbers that no link can join, a movie
// in which nothing links), or the model (a gate that crowds the steps, a
// MaxGap that no link can pay for, features that no weight uses).
struct Notice {
    enum class Kind { frames, model };
    Kind kind = Kind::frames;
    std::string text;
};

// "frames" or "model": the last word of a front end's warning identifier.
std::string_view kind_name(Notice::Kind kind);

struct TrackResult {
    std::vector<std::uint32_t> ids;                       // per row, 1..K
    std::vector<TrackLink> links;                         // by from, then to
    std::vector<std::array<std::uint32_t, 2>> parents;    // per branch, 0 where none
    std::size_t tracks = 0;        // branches, K
    std::size_t gaps_closed = 0;   // links over more than one frame
    std::size_t divisions = 0;
    std::size_t merges = 0;
    std::size_t candidates = 0;    // pairs within the gate (of the last pass with drift)
    std::size_t largest_part = 0;  // detections in the largest connected part of the candidate graph
    double total_cost = 0;         // the objective, model units
    double time_candidates = 0;  // seconds
    double time_solve = 0;
    double time_numbering = 0;
    // Measured costs: the statistics, plans and set-up of their passes,
    // beyond those passes' own stages above; 0 with fixed costs.
    double time_model = 0;
    std::vector<Notice> warnings;
    TrackModel model;
};

class WorkerPool;

struct TrackHooks {
    InterruptPoll interrupt;                         // polled from the calling thread
    std::function<void(std::string_view)> print;     // verbose lines; may be empty
    Spelling spelling = Spelling::octave;            // of option names in messages
    // Threads kept for the call; none: track_movie keeps its own where they pay.
    WorkerPool* workers = nullptr;
};

// Throws BadInput (bad coordinates, frames or options; messages name the
// argument: "X", "frame", "MaxDistance", ...), OutOfMemory (too many
// candidates: says how many and what to change), Interrupted.
TrackResult track_movie(const Detections& movie, const TrackOptions& options,
                        const TrackHooks& hooks = {});

}  // namespace flowlink::track
