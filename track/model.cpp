#include "track/model.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <cstdio>
#include <numbers>
#include <span>
#include <string>
#include <utility>

#include "track/defaults.hpp"
#include "track/fill_later.hpp"
#include "track/median.hpp"
#include "track/memory.hpp"
#include "track/options.hpp"
#include "track/pacer.hpp"
#include "track/work_share.hpp"
#include "track/parallel.hpp"

namespace flowlink::track {
namespace {

constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

// The median of |N(0, 1)|: sigma from a median absolute step.
constexpr double HALF_NORMAL_MEDIAN = 0.6744897501960817;

// The 99th percentile of chi-square with D = 1, 2, 3 degrees of freedom: a
// local displacement beyond it is directed motion, not diffusion.
constexpr std::array<double, 3> DIRECTED_CHI2 = {6.635, 9.210, 11.345};

// The links either side of a detection over which its local velocity is
// taken: enough for a significant test of a speed of about one sigma a
// frame, few enough to follow a track that switches.
constexpr int VELOCITY_LINKS = 4;

// A measured search reaches at most this many MaxDistance: a gate set at
// the 95th percentile of the true steps (2.45 sigma in 2-D) then still
// reaches the 4-5 sigma where links stop paying; the candidates grow by at
// most this factor squared.
constexpr double SEARCH_REACH = 2.0;

// The steps of directed sources that end a chain are measured over up to
// this many frames; longer gaps extrapolate as g^2 (an error in the
// velocity), which bounds the heading's drift from below.
constexpr int MEASURED_GAPS = 2 * VELOCITY_LINKS;

// An end is also predicted by its last links only, this many at most:
// following a heading that drifts, and past a wrong link further back.
constexpr int END_LINKS = 2;

// A pass after the second runs only when the statistics of the one before
// moved by more than this share.
constexpr double MODEL_CHANGE = 0.02;
// Three passes settle a movie of diffusive motion. Where a share of the
// tracked detections move in a direction, each pass's chains give the next
// better velocities, and up to five pay: on the challenge-like scenes
// (tuning seeds 101-102) F1 +0.002 and gap recall +0.009 on the directed
// and switching ones, which measure 0.15 to 1 directed; diffusive ones
// (below 0.07) gain nothing from more.
constexpr int MAX_PASSES = 3;
constexpr int MAX_PASSES_DIRECTED = 5;
constexpr double DIRECTED_FOR_MORE_PASSES = 0.15;

// A one-frame step beyond this share of MaxDistance lies "near the gate".
constexpr double NEAR_GATE = 0.8;
// Above this share of steps near the gate, the call says so: under
// Gaussian steps with the gate at the 99.9th percentile about 1% lie there.
constexpr double NEAR_GATE_WARNING = 0.03;

// A feature's change along a link is taken at least this share of its
// spread over the movie, so that its weight stays finite.
constexpr double FEATURE_FLOOR = 1e-3;

// The loops over every link or detection run in fixed blocks of this many,
// whatever the threads, so that what the blocks gather comes in one order.
constexpr std::size_t ITEMS_PER_BLOCK = std::size_t{1} << 14;
// Items a thread takes on at least in those loops: at 10^5 detections
// (about 10 ns an item) 2^15 and 2^16 were 1 and 4 ms slower a call.
constexpr std::size_t ITEMS_PER_THREAD = std::size_t{1} << 14;

std::size_t blocks_of(std::size_t items) { return (items + ITEMS_PER_BLOCK - 1) / ITEMS_PER_BLOCK; }

// a(block, begin, end) for the blocks of [0, a_items) and b(...) for those
// of [0, b_items), on the threads of `run`: two loops that do not depend on
// each other in one run of tasks.
template <class A, class B>
void for_blocks(const ParallelRun& run, std::size_t a_items, A a, std::size_t b_items, B b)
{
    const std::size_t a_blocks = blocks_of(a_items);
    const auto range = [](std::size_t block, std::size_t items) {
        return std::pair{block * ITEMS_PER_BLOCK, std::min(items, (block + 1) * ITEMS_PER_BLOCK)};
    };
    run_tasks(run_for(run, a_items + b_items, ITEMS_PER_THREAD), a_blocks + blocks_of(b_items),
              [&](std::size_t t, Ticker&) {
                  if (t < a_blocks) {
                      const auto [begin, end] = range(t, a_items);
                      a(t, begin, end);
                  } else {
                      const auto [begin, end] = range(t - a_blocks, b_items);
                      b(t - a_blocks, begin, end);
                  }
              });
}

template <class Task>
void for_blocks(const ParallelRun& run, std::size_t items, Task task)
{
    for_blocks(run, items, task, 0, [](std::size_t, std::size_t, std::size_t) {});
}

// The chosen links per detection of the sorted order, cut at divisions and
// merges, and each detection's place along its chain (0 at its head).
struct Chains {
    std::vector<std::uint32_t> next;
    std::vector<std::uint32_t> prev;
    std::vector<std::uint8_t> linked;  // has a predecessor or a successor
    std::vector<std::uint8_t> outs;    // successors
    std::vector<std::uint8_t> ins;     // predecessors
    std::vector<std::uint32_t> place;
    bool branches = false;  // some link was cut
};

using Links = std::vector<ChosenLink>;
using LinkSpan = std::span<const ChosenLink>;

void chains_of(const Movie& movie, LinkSpan links, Chains& c)
{
    c.next.assign(movie.count, NONE);
    c.prev.assign(movie.count, NONE);
    c.linked.assign(movie.count, 0);
    c.outs.assign(movie.count, 0);
    c.ins.assign(movie.count, 0);
    bool& branches = c.branches;
    branches = false;
    for (const ChosenLink& link : links) {
        const std::uint32_t k = link.from;
        const std::uint32_t j = link.to;
        c.next[k] = j;
        c.prev[j] = k;
        const bool divides = ++c.outs[k] > 1;
        const bool merges = ++c.ins[j] > 1;
        branches = branches || divides || merges;
        c.linked[k] = c.linked[j] = 1;
    }
    // A chain runs only over links of one successor to one predecessor, so
    // that walking it either way meets the same detections.
    if (branches)
        for (const ChosenLink& link : links) {
            const std::uint32_t k = link.from;
            const std::uint32_t j = link.to;
            if (c.outs[k] > 1 || c.ins[j] > 1) {
                c.next[k] = NONE;
                c.prev[j] = NONE;
            }
        }
    // A chain's predecessor lies in an earlier frame, so earlier in the
    // sorted order.
    c.place.resize(movie.count);
    for (std::size_t k = 0; k < movie.count; ++k) {
        const std::uint32_t p = c.prev[k];
        c.place[k] = p == NONE ? 0 : c.place[p] + 1;
    }
}

using Velocity = std::array<std::vector<double>, 3>;

// Each detection's measured velocity, per axis.
using MeasuredVelocity = std::array<FillLaterVector<double>, 3>;

// The statistics of one pass's links, in movie units: the movie-wide model
// and what it gives each detection.
struct Statistics : MotionModel {
    MeasuredVelocity velocity;
    std::vector<std::uint8_t> moves;  // per detection: its velocity is not 0
    // Per detection, from the pass's chains.
    FillLaterVector<std::uint8_t> no_successor;
    FillLaterVector<std::uint8_t> no_predecessor;
    // Per detection without a successor, in sorted order: its velocity over
    // its last END_LINKS links at most (those with a predecessor).
    std::vector<std::pair<std::uint32_t, std::array<double, 3>>> end_velocity;
};

bool moving(const MeasuredVelocity& v, std::size_t k, std::size_t dims)
{
    for (std::size_t d = 0; d < dims; ++d)
        if (v[d][k] != 0) return true;
    return false;
}

// Every detection's velocity becomes 0, in the room s has.
void zero_velocity(const Movie& movie, Statistics& s)
{
    for (int d = 0; d < movie.dims; ++d) s.velocity[static_cast<std::size_t>(d)].assign(movie.count, 0.0);
    s.moves.assign(movie.count, 0);
}

// s.moves from s.velocity.
void mark_moving(const Movie& movie, Statistics& s)
{
    const auto dims = static_cast<std::size_t>(movie.dims);
    for (std::size_t k = 0; k < movie.count; ++k) s.moves[k] = moving(s.velocity, k, dims);
}

// The 99th percentile of F(D, D (m - 1)), D = 1, 2, 3, for m = 3 .. 2
// VELOCITY_LINKS steps: the mean of m diffusive steps against their own
// scatter lies below it but once in a hundred windows.
constexpr std::array<std::array<double, 6>, 3> DIRECTED_F = {{
    {98.50, 34.12, 21.20, 16.26, 13.75, 12.25},
    {18.00, 10.92, 8.649, 7.559, 6.927, 6.515},
    {9.780, 6.992, 5.953, 5.417, 5.092, 4.874},
}};

// Whether the displacement `shift` over `frames` frames, made of `steps`
// links with the scatter `scatter` (the sum over links and axes of the
// squared residual per frame), is directed motion: its mean beyond its own
// scatter (from three links), or beyond the diffusive scale `sigma`.
bool directed(const std::array<double, 3>& shift, double frames, int steps, double scatter,
              const std::vector<double>& sigma)
{
    const std::size_t dims = sigma.size();
    double z2 = 0;
    double m2 = 0;
    for (std::size_t d = 0; d < dims; ++d) {
        z2 += shift[d] * shift[d] / (frames * sigma[d] * sigma[d]);
        m2 += shift[d] * shift[d] / frames;
    }
    if (z2 > DIRECTED_CHI2[dims - 1]) return true;
    if (steps < 3) return false;
    const auto df = static_cast<double>(dims) * (steps - 1);
    const double f = DIRECTED_F[dims - 1][static_cast<std::size_t>(std::min(steps, 2 * VELOCITY_LINKS) - 3)];
    // m2 / dims over scatter / df is F-distributed for diffusive steps.
    return m2 * df > f * static_cast<double>(dims) * scatter;
}

// The chains of two or more detections laid out one after another, with
// the frames and coordinates of their detections: gathered once from the
// sorted order by independent reads (walking a chain jumps a frame's
// detections at every step), then read in order by every round.
struct Paths {
    std::vector<std::uint32_t> begin;  // per chain its first position, then the end of the last
    FillLaterVector<std::uint32_t> index;  // per position, the detection (sorted order)
    FillLaterVector<std::int64_t> frame;
    std::array<FillLaterVector<double>, 3> coord;
    // Per detection, while they are laid out: its chain's head, and each
    // head's first position.
    FillLaterVector<std::uint32_t> head;
    std::vector<std::uint32_t> first;
};

// The paths' layout: each chain's positions (fill_paths() fills them).
void lay_out_paths(const Movie& movie, const Chains& c, Paths& paths)
{
    // Each detection's chain by its head, and each head's length from its
    // tail: a chain's predecessor comes earlier in the sorted order.
    FillLaterVector<std::uint32_t>& head = paths.head;
    std::vector<std::uint32_t>& first = paths.first;
    head.resize(movie.count);
    first.assign(movie.count, NONE);
    for (std::size_t k = 0; k < movie.count; ++k) {
        const std::uint32_t p = c.prev[k];
        head[k] = p == NONE ? static_cast<std::uint32_t>(k) : head[p];
        if (c.next[k] == NONE && c.place[k] > 0) first[head[k]] = c.place[k] + 1;
    }
    paths.begin.clear();
    std::uint32_t at = 0;
    for (std::size_t k = 0; k < movie.count; ++k) {
        if (first[k] == NONE) continue;
        paths.begin.push_back(at);
        at += std::exchange(first[k], at);
    }
    paths.begin.push_back(at);
    const auto dims = static_cast<std::size_t>(movie.dims);
    paths.index.resize(at);
    paths.frame.resize(at);
    for (std::size_t d = 0; d < dims; ++d) paths.coord[d].resize(at);
}

// The detections [begin, end) to their positions: blocks write apart.
void fill_paths(const Movie& movie, const Chains& c, std::size_t begin, std::size_t end, Paths& paths)
{
    const auto dims = static_cast<std::size_t>(movie.dims);
    for (std::size_t k = begin; k < end; ++k) {
        const std::uint32_t first = paths.first[paths.head[k]];
        if (first == NONE) continue;
        const std::size_t q = first + c.place[k];
        paths.index[q] = static_cast<std::uint32_t>(k);
        paths.frame[q] = movie.frame[k];
        for (std::size_t d = 0; d < dims; ++d) paths.coord[d][q] = movie.coord[d][k];
    }
}

void paths_of(const Movie& movie, const Chains& c, const ParallelRun& run, Paths& paths)
{
    lay_out_paths(movie, c, paths);
    for_blocks(run, movie.count,
               [&](std::size_t, std::size_t begin, std::size_t end) { fill_paths(movie, c, begin, end, paths); });
}

// The displacement per frame along one chain of `paths` from position a
// to b > a, into v where directed() says it is directed motion.
bool path_velocity(const Paths& paths, std::size_t dims, const std::vector<double>& sigma, std::size_t a,
                   std::size_t b, std::array<double, 3>& v)
{
    const auto& frame = paths.frame;
    const auto& coord = paths.coord;
    const auto frames = static_cast<double>(frame[b] - frame[a]);
    std::array<double, 3> shift{};
    std::array<double, 3> per_frame{};
    for (std::size_t d = 0; d < dims; ++d) {
        shift[d] = coord[d][b] - coord[d][a];
        per_frame[d] = shift[d] / frames;
    }
    double scatter = 0;
    for (std::size_t t = a; t < b; ++t) {
        const auto g = static_cast<double>(frame[t + 1] - frame[t]);
        // Most links span one frame, where g * x / y is x / y and x / g is
        // x exactly: the divisions are left out, not the rounding changed.
        for (std::size_t d = 0; d < dims; ++d) {
            const double r = coord[d][t + 1] - coord[d][t] - (g == 1 ? per_frame[d] : g * shift[d] / frames);
            scatter += g == 1 ? r * r : r * r / g;
        }
    }
    if (!directed(shift, frames, static_cast<int>(b - a), scatter, sigma)) return false;
    for (std::size_t d = 0; d < dims; ++d) v[d] = shift[d] / frames;
    return true;
}

// A task's share of the chains: those that start in its block of positions.
constexpr std::size_t POSITIONS_PER_TASK = std::size_t{1} << 13;
// Positions a thread takes on at least: their velocity windows (about
// 40 ns each) take some three times a thread's start.
constexpr std::size_t POSITIONS_PER_THREAD = std::size_t{1} << 12;

// The tasks of for_chains() over `paths`.
std::size_t chain_tasks(const Paths& paths)
{
    return (paths.index.size() + POSITIONS_PER_TASK - 1) / POSITIONS_PER_TASK;
}

// task(t, begin, end) for every chain [begin, end) of `paths`, the chains in
// blocks of positions (task t the chains that start in block t) on the
// threads of `run`.
template <class Task>
void for_chains(const Paths& paths, const ParallelRun& run, Task task)
{
    const auto chain_at = [&](std::size_t position) {
        const auto heads = paths.begin.end() - 1;
        return static_cast<std::size_t>(std::lower_bound(paths.begin.begin(), heads, position) - paths.begin.begin());
    };
    const std::size_t positions = paths.index.size();
    run_tasks(run_for(run, positions, POSITIONS_PER_THREAD), chain_tasks(paths), [&](std::size_t t, Ticker& ticker) {
        const std::size_t last = chain_at(std::min((t + 1) * POSITIONS_PER_TASK, positions));
        for (std::size_t chain = chain_at(t * POSITIONS_PER_TASK); chain < last; ++chain) {
            ticker.tick();
            task(t, std::size_t{paths.begin[chain]}, std::size_t{paths.begin[chain + 1]});
        }
    });
}

// Per gap and axis: absolute residuals of a prediction.
using Residuals = std::vector<std::array<std::vector<double>, 3>>;

// What the last round of velocities also measures for measure_end_motion():
// the residuals of the chains' directed inner detections before `counted`,
// up to `measured` frames on, gathered per task of for_chains().
struct EndMotion {
    std::size_t counted = 0;
    std::size_t measured = 0;
    struct Task {
        Residuals one_side;
        Residuals both;
        // Per position of the chain at hand, its velocity over the links
        // before and after, where directed: bit 1 and 2 of `has` (inner
        // detections only); bit 4: the window after it directed, whatever
        // its place.
        std::vector<std::array<double, 3>> before;
        std::vector<std::array<double, 3>> after;
        std::vector<std::uint8_t> has;
    };
    std::vector<Task> tasks;
};

// The residuals of measure_end_motion() along the chain [begin, end). The
// window of VELOCITY_LINKS links before a detection is the window after the
// detection as many links back: each window is tested once.
void end_residuals(const Paths& paths, std::size_t dims, const std::vector<double>& sigma, std::size_t begin,
                   std::size_t end, const EndMotion& m, EndMotion::Task& task)
{
    if (end - begin < 3) return;
    const auto reach = static_cast<std::size_t>(VELOCITY_LINKS);
    task.before.resize(end - begin);
    task.after.resize(end - begin);
    task.has.assign(end - begin, 0);
    const auto has = [&](std::size_t p) -> std::uint8_t& { return task.has[p - begin]; };
    for (std::size_t p = begin; p + 1 < end; ++p)
        if (path_velocity(paths, dims, sigma, p, std::min(p + reach, end - 1), task.after[p - begin]))
            has(p) = p > begin ? 2 | 4 : 4;
    for (std::size_t p = begin + 1; p + 1 < end; ++p) {
        if (p >= begin + reach) {
            if ((has(p - reach) & 4) == 0) continue;
            task.before[p - begin] = task.after[p - reach - begin];
            has(p) |= 1;
        } else if (path_velocity(paths, dims, sigma, begin, p, task.before[p - begin])) {
            has(p) |= 1;
        }
    }
    const auto& coord = paths.coord;
    for (std::size_t p = begin + 1; p + 1 < end; ++p) {
        if ((has(p) & 1) == 0 || paths.index[p] >= m.counted) continue;
        const std::array<double, 3>& v = task.before[p - begin];
        for (std::size_t q = p + 1; q < end; ++q) {
            const auto g = static_cast<std::size_t>(paths.frame[q] - paths.frame[p]);
            if (g > m.measured) break;
            const auto frames = static_cast<double>(g);
            for (std::size_t d = 0; d < dims; ++d)
                task.one_side[g][d].push_back(std::fabs(coord[d][q] - coord[d][p] - frames * v[d]));
            if ((has(q) & 2) == 0) continue;
            const std::array<double, 3>& after = task.after[q - begin];
            for (std::size_t d = 0; d < dims; ++d)
                task.both[g][d].push_back(std::fabs(coord[d][q] - coord[d][p] - frames * (v[d] + after[d]) / 2));
        }
    }
}

// A round's residuals around their velocity (step_residual()) of the links
// out of moving sources before `counted`: those along the chains gathered
// per task of for_chains() by local_velocity(), the others (at divisions
// and merges) by class_scales().
struct MovingResiduals {
    std::size_t counted = 0;
    struct Task {
        std::array<std::vector<double>, 3> around;   // per axis, around the velocity
        std::array<std::vector<double>, 3> at_rest;  // and at rest (what the still class leaves out)
    };
    std::vector<Task> tasks;
};

// Each detection's displacement per frame over up to VELOCITY_LINKS links
// either side along its chain, where directed() says it is directed: into
// s.velocity and s.moves at every detection of a path (the others keep
// theirs). With `moving` and `ends`, also their residuals.
void local_velocity(const Movie& movie, const Paths& paths, const std::vector<double>& sigma, const ParallelRun& run,
                    Statistics& s, MovingResiduals* moving = nullptr, EndMotion* ends = nullptr)
{
    const auto dims = static_cast<std::size_t>(movie.dims);
    const auto reach = static_cast<std::size_t>(VELOCITY_LINKS);
    if (moving != nullptr) moving->tasks.assign(chain_tasks(paths), {});
    if (ends != nullptr) {
        ends->tasks.assign(chain_tasks(paths), {});
        for (EndMotion::Task& task : ends->tasks) {
            task.one_side.resize(ends->measured + 1);
            task.both.resize(ends->measured + 1);
        }
    }
    // Each detection's velocity depends on its chain alone: tasks write apart.
    for_chains(paths, run, [&](std::size_t t, std::size_t begin, std::size_t end) {
        for (std::size_t p = begin; p < end; ++p) {
            const std::size_t a = p >= begin + reach ? p - reach : begin;
            const std::size_t b = std::min(p + reach, end - 1);
            std::array<double, 3> u{};
            path_velocity(paths, dims, sigma, a, b, u);
            const std::uint32_t k = paths.index[p];
            bool moves = false;
            for (std::size_t d = 0; d < dims; ++d) {
                s.velocity[d][k] = u[d];
                moves = moves || u[d] != 0;
            }
            s.moves[k] = moves;
            if (moving == nullptr || !moves || p + 1 == end || k >= moving->counted) continue;
            // The link along the chain, read in its order.
            const auto g = static_cast<double>(paths.frame[p + 1] - paths.frame[p]);
            for (std::size_t d = 0; d < dims; ++d) {
                const double step = paths.coord[d][p + 1] - paths.coord[d][p];
                const double r = std::fabs(step - g * u[d]);
                moving->tasks[t].around[d].push_back(g == 1 ? r : r / std::sqrt(g));
                moving->tasks[t].at_rest[d].push_back(g == 1 ? std::fabs(step) : std::fabs(step) / std::sqrt(g));
            }
        }
        if (ends != nullptr) end_residuals(paths, dims, sigma, begin, end, *ends, ends->tasks[t]);
    });
}

// Each chain's mean displacement per frame, given to its detections (v is 0
// elsewhere).
void chain_velocity(const Movie& movie, const Chains& c, MeasuredVelocity& v)
{
    const auto dims = static_cast<std::size_t>(movie.dims);
    for (std::size_t head = 0; head < movie.count; ++head) {
        if (c.prev[head] != NONE) continue;
        std::size_t tail = head;
        while (c.next[tail] != NONE) tail = c.next[tail];
        const auto frames = static_cast<double>(movie.frame[tail] - movie.frame[head]);
        if (frames <= 0) continue;
        for (std::size_t t = head;; t = c.next[t]) {
            for (std::size_t d = 0; d < dims; ++d) v[d][t] = (movie.coord[d][tail] - movie.coord[d][head]) / frames;
            if (t == tail) break;
        }
    }
}

// A class needs this many links for a scale of its own; below it takes
// the other class's.
constexpr std::size_t CLASS_LINKS = 20;

// The residual of the link from k to j around the prediction x_k + g v_k
// on axis d, scaled by 1/sqrt(g).
double step_residual(const Movie& movie, const MeasuredVelocity& v, std::size_t d, std::uint32_t k, std::uint32_t j)
{
    const auto g = static_cast<double>(movie.frame[j] - movie.frame[k]);
    const double r = std::fabs(movie.coord[d][j] - movie.coord[d][k] - g * v[d][k]);
    // Over one frame, r / sqrt(g) is r exactly.
    return g == 1 ? r : r / std::sqrt(g);
}

// sigma per axis from the residuals of all links around their sources'
// prediction; empty when fewer than CLASS_LINKS. Each axis is one task on
// the threads of `run`: its residuals and their median.
std::vector<double> step_scale(const Movie& movie, LinkSpan links, const MeasuredVelocity& v, double floor,
                               const ParallelRun& run)
{
    const auto dims = static_cast<std::size_t>(movie.dims);
    if (links.size() < CLASS_LINKS) return {};
    std::vector<double> sigma(dims);
    run_tasks(run, dims, [&](std::size_t d, Ticker& ticker) {
        std::vector<double> residual;
        residual.reserve(links.size());
        for (std::size_t i = 0; i < links.size(); ++i) {
            if ((i & 4095) == 0) ticker.tick();
            residual.push_back(step_residual(movie, v, d, links[i].from, links[i].to));
        }
        sigma[d] = std::max(median(residual) / HALF_NORMAL_MEDIAN, floor);
    });
    return sigma;
}

// Per axis and link, the residual of a source that does not move (its
// prediction is where it is): the same for every round, and for the
// pooled scale.
using AtRest = std::array<FillLaterVector<double>, 3>;

// The room that measure() and predict() fill at every pass: arrays per
// detection, position and link. It is released before each solve, whose
// own arrays then reuse the heap's pages, and filled again after it: kept
// through the solves it added 470 MB to the peak at 10^7 detections (5.1
// GB in place of 4.7), and refilling it costs no time that shows.
struct Workspace {
    Chains chains;
    Paths paths;
    EndMotion ends;
    MovingResiduals moving;
    AtRest rest;
    std::array<std::vector<std::uint32_t>, 3> rest_bins;  // per axis, rest's counts by median_bin()
    std::array<std::vector<double>, 3> moves;  // per axis, residuals of a round's moving sources
    Residuals one_side;
    Residuals both;
    std::vector<double> extent;  // per axis, the movie's; empty until measured

    // Everything but the movie's extent, which stays measured.
    void release()
    {
        std::vector<double> kept = std::move(extent);
        *this = Workspace{};
        extent = std::move(kept);
    }
};

// A median's values a thread takes on at least (a median of 2^15 values
// takes about 0.1 ms, twice a thread's start).
constexpr std::size_t VALUES_PER_MEDIAN_THREAD = std::size_t{1} << 15;

// What the links span: frames skipped, frames spanned, links over more
// than one frame (whole numbers, exact in any order).
struct GapCounts {
    double skipped = 0;
    double spanned = 0;
    double gaps = 0;
};

// The residuals at rest of the links [begin, end) into `rest` (sized), and
// what they span.
GapCounts rest_and_gaps(const Movie& movie, LinkSpan links, std::size_t begin, std::size_t end, AtRest& rest)
{
    const auto dims = static_cast<std::size_t>(movie.dims);
    GapCounts c;
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint32_t k = links[i].from;
        const std::uint32_t j = links[i].to;
        const auto g = static_cast<double>(movie.frame[j] - movie.frame[k]);
        for (std::size_t d = 0; d < dims; ++d) {
            const double step = std::fabs(movie.coord[d][j] - movie.coord[d][k]);
            rest[d][i] = g == 1 ? step : step / std::sqrt(g);
        }
        c.skipped += g - 1;
        c.spanned += g;
        c.gaps += g > 1 ? 1 : 0;
    }
    return c;
}

// The pooled sigma per axis from the residuals at rest (empty when fewer
// than CLASS_LINKS links), and their counts by bin: each axis one task on
// the threads of `run`.
std::vector<double> scale_at_rest(const AtRest& rest, std::size_t links, std::size_t dims, double floor,
                                  const ParallelRun& run, std::array<std::vector<std::uint32_t>, 3>& bins)
{
    std::vector<double> sigma(links >= CLASS_LINKS ? dims : 0);
    run_tasks(run_for(run, links * dims, VALUES_PER_MEDIAN_THREAD), dims, [&](std::size_t d, Ticker&) {
        bins[d] = median_bins(rest[d]);
        if (sigma.empty()) return;
        const double middle = median_counted(rest[d], bins[d], links, [](std::size_t) { return true; });
        sigma[d] = std::max(middle / HALF_NORMAL_MEDIAN, floor);
    });
    return sigma;
}

// The scales of a round's two classes: the still sources' residuals at
// rest, the moving ones' around their velocity; a median per class and
// axis on the threads of `run`. A class of fewer than CLASS_LINKS links
// has none (empty).
void class_scales(const Movie& movie, LinkSpan links, const Statistics& s, double floor, const ParallelRun& run,
                  Workspace& w, std::vector<double>& still, std::vector<double>& moves)
{
    const auto dims = static_cast<std::size_t>(movie.dims);
    std::array<bool, 6> measured{};
    still.assign(dims, 0.0);
    moves.assign(dims, 0.0);
    const auto is_still = [&](std::size_t i) { return s.moves[links[i].from] == 0; };
    const ParallelRun medians = run_for(run, 2 * dims * links.size(), VALUES_PER_MEDIAN_THREAD);
    run_tasks(medians, 2 * dims, [&](std::size_t t, Ticker& ticker) {
        const std::size_t d = t % dims;
        if (t < dims) {
            // All links' counts by bin, less the moving sources'.
            std::vector<std::uint32_t> count = w.rest_bins[d];
            std::size_t moving_links = 0;
            const auto leave_out = [&](double at_rest) {
                --count[median_bin(at_rest)];
                ++moving_links;
            };
            for (const auto& task : w.moving.tasks)
                for (const double at_rest : task.at_rest[d]) leave_out(at_rest);
            if (w.chains.branches)
                for (std::size_t i = 0; i < links.size(); ++i) {
                    const std::uint32_t k = links[i].from;
                    if (s.moves[k] != 0 && w.chains.next[k] != links[i].to) leave_out(w.rest[d][i]);
                }
            const std::size_t taken = links.size() - moving_links;
            measured[t] = taken >= CLASS_LINKS;
            if (measured[t])
                still[d] = std::max(median_counted(w.rest[d], count, taken, is_still) / HALF_NORMAL_MEDIAN, floor);
            return;
        }
        std::vector<double>& residual = w.moves[d];
        residual.clear();
        for (const auto& task : w.moving.tasks)
            residual.insert(residual.end(), task.around[d].begin(), task.around[d].end());
        if (w.chains.branches)
            for (std::size_t i = 0; i < links.size(); ++i) {
                if ((i & 4095) == 0) ticker.tick();
                const std::uint32_t k = links[i].from;
                if (s.moves[k] != 0 && w.chains.next[k] != links[i].to)
                    residual.push_back(step_residual(movie, s.velocity, d, k, links[i].to));
            }
        measured[t] = residual.size() >= CLASS_LINKS;
        if (measured[t]) moves[d] = std::max(median(residual) / HALF_NORMAL_MEDIAN, floor);
    });
    // Every axis counts the same links.
    if (!measured[0]) still.clear();
    if (!measured[dims]) moves.clear();
}

double geometric_mean(const std::vector<double>& values)
{
    double sum = 0;
    for (const double v : values) sum += std::log(v);
    return std::exp(sum / static_cast<double>(values.size()));
}

// A robust sigma: the median absolute value over that of a standard normal.
double robust_sigma(const std::vector<double>& absolute) { return median(absolute) / HALF_NORMAL_MEDIAN; }

// Each feature's spread over the movie (around its median) and along the
// links: its noise does not grow with the gap, so a link's change counts
// once whatever frames it skips.
void measure_features(const Movie& movie, LinkSpan links, std::size_t counted, Statistics& s)
{
    for (const std::vector<double>& f : movie.feature) {
        std::vector<double> values(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(counted));
        const double centre = median(values);
        for (std::size_t k = 0; k < counted; ++k) values[k] = std::fabs(f[k] - centre);
        const double spread = robust_sigma(values);
        std::vector<double> change;
        change.reserve(links.size());
        for (const ChosenLink& link : links) change.push_back(std::fabs(f[link.to] - f[link.from]));
        // A feature that never changes along a link still has a finite weight.
        s.feature_step.push_back(std::max(robust_sigma(change), FEATURE_FLOOR * spread));
        s.feature_spread.push_back(spread);
    }
}

// The scales and velocities of the links, whose residuals at rest w.rest holds.
void measure_motion(const Movie& movie, LinkSpan links, const Chains& chains, const Paths& paths, Motion motion,
                    double floor, const ParallelRun& run, Workspace& w, Statistics& s)
{
    const auto dims = static_cast<std::size_t>(movie.dims);
    std::vector<double> pooled = scale_at_rest(w.rest, links.size(), dims, floor, run, w.rest_bins);
    if (pooled.empty()) {
        // Too few links for a median: the root mean square of those there
        // are, summed in the order of their input rows.
        Links by_row(links.begin(), links.end());
        std::sort(by_row.begin(), by_row.end(), [&](const ChosenLink& a, const ChosenLink& b) {
            return movie.row[a.from] != movie.row[b.from] ? movie.row[a.from] < movie.row[b.from]
                                                          : movie.row[a.to] < movie.row[b.to];
        });
        pooled.assign(dims, 0);
        for (const ChosenLink& link : by_row) {
            const std::uint32_t k = link.from;
            const std::uint32_t j = link.to;
            for (std::size_t d = 0; d < dims; ++d) {
                const double u = movie.coord[d][j] - movie.coord[d][k];
                pooled[d] += u * u / static_cast<double>(movie.frame[j] - movie.frame[k]);
            }
        }
        const auto count = static_cast<double>(std::max<std::size_t>(links.size(), 1));
        for (double& p : pooled) p = std::max(std::sqrt(p / count), floor);
    }
    // With 'auto', measure() set the velocity of the detections off the
    // paths to 0, and the rounds write the others.
    if (motion != Motion::automatic) zero_velocity(movie, s);
    s.diffusive = pooled;
    s.directed = pooled;
    if (motion == Motion::drift) {
        chain_velocity(movie, chains, s.velocity);
        mark_moving(movie, s);
        const auto around = step_scale(movie, links, s.velocity, floor, run);
        if (!around.empty()) s.diffusive = s.directed = around;
        return;
    }
    if (motion != Motion::automatic) return;
    // Raw steps overstate the diffusive scale where tracks are directed;
    // twice: the velocities that scale lets pass, then the scales of both
    // classes. The last round's tests also give the ends' velocities.
    std::vector<double> diffusive;
    std::vector<double> directed;
    for (int round = 0; round < 2; ++round) {
        s.tested = s.diffusive;
        local_velocity(movie, paths, s.tested, run, s, &w.moving, round == 1 ? &w.ends : nullptr);
        class_scales(movie, links, s, floor, run, w, diffusive, directed);
        s.diffusive = !diffusive.empty() ? diffusive : !directed.empty() ? directed : pooled;
        s.directed = !directed.empty() ? directed : s.diffusive;
    }
}

// The variance over g frames against `base`^2 (a one-frame sigma), by g
// (0 .. max_gap + 1), from the residuals measured up to their size;
// beyond, as g^2. At least g (never narrower than a diffusion of the same
// one-frame scale) and never less than over a shorter gap.
std::vector<double> growth_table(const Residuals& residual, double base, int max_gap, double floor, std::size_t dims)
{
    std::vector<double> growth(static_cast<std::size_t>(max_gap) + 2, 0.0);
    bool extrapolate = false;
    for (std::size_t g = 1; g < growth.size(); ++g) {
        const auto gap = static_cast<double>(g);
        std::vector<double> sigma;
        for (std::size_t d = 0; d < dims && !extrapolate && g < residual.size(); ++d)
            if (residual[g][d].size() >= CLASS_LINKS) sigma.push_back(std::max(robust_sigma(residual[g][d]), floor));
        extrapolate = extrapolate || sigma.size() < dims;
        const double w = !extrapolate ? std::pow(geometric_mean(sigma) / base, 2)
                                      : growth[g - 1] * gap * gap / ((gap - 1) * (gap - 1));
        growth[g] = std::max({w, gap, growth[g - 1]});
    }
    return growth;
}

// What a directed source at the end of its chain shows over g frames: on
// the chains' inner detections, the velocity over up to VELOCITY_LINKS
// links before (where directed, as at an end) against where the chain is g
// frames on. The variance then grows faster than g: the velocity's error
// counts g^2 times, a drifting heading more. Against a target that starts
// a moving chain, whose velocity comes from its links after, the mean of
// the two velocities predicts the link: measured the same way, with the
// velocity over the links after the chain's detection g frames on. The
// residuals are those of the last round of measure_motion() (w.ends).
void measure_end_motion(const Movie& movie, int max_gap, double floor, Workspace& w, Statistics& s)
{
    const auto dims = static_cast<std::size_t>(movie.dims);
    Residuals& one_side = w.one_side;
    Residuals& both = w.both;
    for (Residuals* r : {&one_side, &both}) {
        r->resize(w.ends.measured + 1);
        for (auto& gap : *r)
            for (std::vector<double>& axis : gap) axis.clear();
    }
    for (const EndMotion::Task& task : w.ends.tasks)
        for (std::size_t g = 0; g <= w.ends.measured; ++g)
            for (std::size_t d = 0; d < dims; ++d) {
                one_side[g][d].insert(one_side[g][d].end(), task.one_side[g][d].begin(), task.one_side[g][d].end());
                both[g][d].insert(both[g][d].end(), task.both[g][d].begin(), task.both[g][d].end());
            }
    std::vector<double> one;
    for (std::size_t d = 0; d < dims; ++d) {
        if (one_side[1][d].size() < CLASS_LINKS) return;
        one.push_back(std::max(robust_sigma(one_side[1][d]), floor));
    }
    const double base = geometric_mean(one);
    s.end_growth = growth_table(one_side, base, max_gap, floor, dims);
    s.both_growth = growth_table(both, base, max_gap, floor, dims);
    s.end_directed = std::move(one);
}

// Ends are counted on detections at least this far into their chain: past
// a velocity test's window, beyond the short chains clutter makes.
constexpr std::uint32_t END_AGE = VELOCITY_LINKS + 1;

// The movie's extent per axis: its blocks' lowest and highest, combined.
std::vector<double> extent_of(const Movie& movie, const ParallelRun& run)
{
    const auto dims = static_cast<std::size_t>(movie.dims);
    std::vector<std::array<std::pair<double, double>, 3>> blocks(blocks_of(movie.count));
    for_blocks(run, movie.count, [&](std::size_t block, std::size_t begin, std::size_t end) {
        for (std::size_t d = 0; d < dims; ++d) {
            const auto first = movie.coord[d].begin();
            const auto [low, high] = std::minmax_element(first + static_cast<std::ptrdiff_t>(begin),
                                                         first + static_cast<std::ptrdiff_t>(end));
            blocks[block][d] = {*low, *high};
        }
    });
    std::vector<double> extent(dims, 0.0);
    if (blocks.empty()) return extent;
    for (std::size_t d = 0; d < dims; ++d) {
        double low = blocks.front()[d].first;
        double high = blocks.front()[d].second;
        for (const auto& block : blocks) {
            low = std::min(low, block[d].first);
            high = std::max(high, block[d].second);
        }
        extent[d] = high - low;
    }
    return extent;
}

// What the counted detections show: whole numbers (exact in any order),
// and the squared velocities of the linked directed ones.
struct DetectionCounts {
    std::size_t lonely = 0;
    std::size_t directed = 0;
    std::size_t starts = 0;
    std::size_t ends = 0;
    std::size_t from_moving = 0;  // directed detections with a successor in their chain
    std::size_t stops = 0;        // those whose successor is still
    // The end hazard: ends among the detections END_AGE or more into their
    // chain (not in the last frame, which cuts tracks rather than ending
    // them), per such detection. A constant hazard is the same at every
    // age, and those ages leave out the short chains that clutter makes
    // (detections that happen to lie near enough to link): their ends are
    // no track's.
    double at_risk = 0;
    double aged_ends = 0;
    // Per linked directed detection, in sorted order, its squared velocity
    // per axis: summed in that order.
    std::vector<std::array<double, 3>> speed2;
};

// Where each detection's chain ends and starts, the velocity of each end
// over its last links ('auto'), and what the detections before `counted`
// show.
DetectionCounts mark_chain_ends(const Movie& movie, const Chains& chains, Motion motion, std::size_t counted,
                                const ParallelRun& run, Statistics& s)
{
    const auto dims = static_cast<std::size_t>(movie.dims);
    const std::int64_t first = movie.frames.front().value;
    const std::int64_t last = movie.frames.back().value;
    s.no_successor.resize(movie.count);
    s.no_predecessor.resize(movie.count);
    std::vector<DetectionCounts> blocks(blocks_of(movie.count));
    std::vector<std::vector<std::pair<std::uint32_t, std::array<double, 3>>>> ends(blocks.size());
    for_blocks(run, movie.count, [&](std::size_t block, std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            s.no_successor[k] = chains.outs[k] == 0;
            s.no_predecessor[k] = chains.ins[k] == 0;
            if (motion != Motion::automatic || chains.outs[k] != 0 || chains.prev[k] == NONE) continue;
            std::size_t a = k;
            for (int l = 0; l < END_LINKS && chains.prev[a] != NONE; ++l) a = chains.prev[a];
            std::array<double, 3> v{};
            const auto frames = static_cast<double>(movie.frame[k] - movie.frame[a]);
            for (std::size_t d = 0; d < dims; ++d) v[d] = (movie.coord[d][k] - movie.coord[d][a]) / frames;
            ends[block].emplace_back(static_cast<std::uint32_t>(k), v);
        }
        DetectionCounts& c = blocks[block];
        for (std::size_t k = begin; k < std::min(end, counted); ++k) {
            // Tracks that the movie's first or last frame cuts neither start nor end there.
            if (chains.ins[k] == 0 && movie.frame[k] != first) ++c.starts;
            if (chains.outs[k] == 0 && chains.ins[k] > 0 && movie.frame[k] != last) ++c.ends;
            if (chains.place[k] + 1 >= END_AGE && movie.frame[k] != last) {
                ++c.at_risk;
                c.aged_ends += chains.outs[k] == 0 ? 1 : 0;
            }
            const bool moves = s.moves[k] != 0;
            if (chains.linked[k] == 0) {
                ++c.lonely;
            } else if (moves) {
                ++c.directed;
                std::array<double, 3>& v2 = c.speed2.emplace_back();
                for (std::size_t d = 0; d < dims; ++d) v2[d] = s.velocity[d][k] * s.velocity[d][k];
            }
            if (!moves || chains.next[k] == NONE) continue;
            ++c.from_moving;
            c.stops += s.moves[chains.next[k]] != 0 ? 0 : 1;
        }
    });
    s.end_velocity.clear();
    for (const auto& block : ends) s.end_velocity.insert(s.end_velocity.end(), block.begin(), block.end());
    DetectionCounts all;
    for (const DetectionCounts& c : blocks) {
        all.lonely += c.lonely;
        all.directed += c.directed;
        all.starts += c.starts;
        all.ends += c.ends;
        all.from_moving += c.from_moving;
        all.stops += c.stops;
        all.at_risk += c.at_risk;
        all.aged_ends += c.aged_ends;
        all.speed2.insert(all.speed2.end(), c.speed2.begin(), c.speed2.end());
    }
    return all;
}

// Each detection's velocity and chain ends from a pass's links under a given
// model, as measure() finds them.
void predict(const Movie& movie, const Links& links, Motion motion, const ParallelRun& run, Workspace& w,
             Statistics& s)
{
    chains_of(movie, links, w.chains);
    zero_velocity(movie, s);
    if (motion == Motion::automatic) {
        paths_of(movie, w.chains, run, w.paths);
        local_velocity(movie, w.paths, s.tested, run, s);
    } else if (motion == Motion::drift) {
        chain_velocity(movie, w.chains, s.velocity);
        mark_moving(movie, s);
    }
    mark_chain_ends(movie, w.chains, motion, 0, run, s);
}

// The statistics' threads for a pass of `links`: one below the size where
// threads pay, and no more than fit an address-space limit.
ParallelRun statistics_run(ParallelRun run, const Links& links)
{
    run.threads = links.size() < ROWS_FOR_THREADS ? 1 : threads_that_fit(run.threads);
    return run;
}

// The statistics of the detections up to frame `through` and of the links
// out of them, into s (whose room is reused); the later frames only give
// the chains their context.
void measure(const Movie& movie, const Links& chosen, Motion motion, double max_distance, std::int64_t through,
             int max_gap, ParallelRun run, Workspace& w, Statistics& s)
{
    static_cast<MotionModel&>(s) = MotionModel{};
    const auto dims = static_cast<std::size_t>(movie.dims);
    run = statistics_run(run, chosen);
    const Chains& chains = w.chains;
    chains_of(movie, chosen, w.chains);
    // The sorted order is by frame: the counted detections come first, and
    // the links out of them, by source.
    const auto counted = static_cast<std::size_t>(
        std::upper_bound(movie.frame.begin(), movie.frame.begin() + static_cast<std::ptrdiff_t>(movie.count), through) -
        movie.frame.begin());
    const auto out_of_counted =
        std::partition_point(chosen.begin(), chosen.end(), [&](const ChosenLink& link) { return link.from < counted; });
    const LinkSpan links(chosen.data(), static_cast<std::size_t>(out_of_counted - chosen.begin()));
    w.ends.counted = counted;
    w.moving.counted = counted;
    w.ends.measured = static_cast<std::size_t>(std::min(max_gap + 1, MEASURED_GAPS));
    // The paths and the residuals at rest, in one run of tasks; with the
    // paths, the velocity of every detection off them is 0.
    const bool paths = motion == Motion::automatic;
    if (paths) {
        lay_out_paths(movie, chains, w.paths);
        for (std::size_t d = 0; d < dims; ++d) s.velocity[d].resize(movie.count);
        s.moves.assign(movie.count, 0);
    }
    for (std::size_t d = 0; d < dims; ++d) w.rest[d].resize(links.size());
    std::vector<GapCounts> spans(blocks_of(links.size()));
    const auto fill = [&](std::size_t, std::size_t begin, std::size_t end) {
        fill_paths(movie, chains, begin, end, w.paths);
        for (std::size_t k = begin; k < end; ++k)
            if (w.paths.first[w.paths.head[k]] == NONE)
                for (std::size_t d = 0; d < dims; ++d) s.velocity[d][k] = 0;
    };
    for_blocks(
        run, paths ? movie.count : 0, fill, links.size(),
        [&](std::size_t block, std::size_t begin, std::size_t end) {
            spans[block] = rest_and_gaps(movie, links, begin, end, w.rest);
        });
    double skipped = 0;
    double spanned = 0;
    double gaps = 0;
    for (const GapCounts& c : spans) {
        skipped += c.skipped;
        spanned += c.spanned;
        gaps += c.gaps;
    }
    // Where no link shows a step, a scale far below the gate.
    measure_motion(movie, links, chains, w.paths, motion, max_distance * 1e-3, run, w, s);
    const auto linked = static_cast<double>(links.size());
    // Each with one observation of either kind to start from, so that a
    // movie without gaps still gives finite costs; a gap goes on, until its
    // runs say otherwise, as often as one opens (independent misses).
    s.miss = (skipped + 1) / (spanned + 2);
    s.gap_rate = (gaps + 1) / (linked + 2);
    s.gap_continue = (skipped - gaps + 2 * s.gap_rate) / (skipped + 2);
    const std::int64_t first = movie.frames.front().value;
    const std::int64_t last = movie.frames.back().value;
    const DetectionCounts c = mark_chain_ends(movie, chains, motion, counted, run, s);
    const std::size_t lonely = c.lonely;
    const std::size_t directed = c.directed;
    std::array<double, 3> speed2{};
    for (const std::array<double, 3>& v2 : c.speed2)
        for (std::size_t d = 0; d < dims; ++d) speed2[d] += v2[d];
    const double at_risk = c.at_risk;
    const auto n = static_cast<double>(counted);
    const auto tracked = static_cast<double>(counted - lonely);
    // Where too few detections are that old, the ends of all tracks of two
    // or more detections, per detection of them.
    const double all_ends = tracked > 0 ? static_cast<double>(c.ends) / tracked : 1.0;
    s.end = std::clamp(at_risk >= CLASS_LINKS ? c.aged_ends / at_risk : all_ends, 1.0 / (n + 1), 0.5);
    const auto frames = static_cast<double>(std::min(last, through) - first + 1);
    if (w.extent.empty()) w.extent = extent_of(movie, run);
    double volume = 1;
    for (std::size_t d = 0; d < dims; ++d) volume *= std::max(w.extent[d], s.diffusive[d]);
    // Tracks and clutter alike start where they are seen first.
    s.start_density = static_cast<double>(std::max<std::size_t>(c.starts, 1)) / (std::max(frames - 1, 1.0) * volume);
    // A detection that the pass left without a successor may have moved on
    // either way: a Gaussian as wide as the mixture of both motions.
    const double share = tracked > 0 ? static_cast<double>(directed) / tracked : 0;
    s.open = s.diffusive;
    if (directed > 0)
        for (std::size_t d = 0; d < dims; ++d) {
            const double moving2 = s.directed[d] * s.directed[d] + speed2[d] / static_cast<double>(directed);
            s.open[d] = std::sqrt((1 - share) * s.diffusive[d] * s.diffusive[d] + share * moving2);
        }
    if (motion == Motion::automatic) measure_end_motion(movie, max_gap, max_distance * 1e-3, w, s);
    s.clutter = static_cast<double>(lonely) / frames;
    s.directed_share = share;
    s.stop_rate = (static_cast<double>(c.stops) + 1) / (static_cast<double>(c.from_moving) + 2);
    measure_features(movie, links, counted, s);
}

// A pass's costs and gate from the statistics, in units of its gate.
struct Plan {
    std::vector<double> gate;   // per axis, movie units, of the narrower class
    double end_cost = 1;
    double gap_cost = 0;
    double gap_open_cost = 0;
    double log_gap_cost = 0;
    double pays = 0;            // the one-frame distance, in units of sigma, where a link stops paying
    SourceScale diffusive;      // the two classes of sources, relative to the gate
    SourceScale directed;
    SourceScale open;
    SourceScale end_directed;   // directed sources without a successor (grows; unused without end_growth)
    double kappa = 1;           // nats to the pass's cost units
    double bound_inner = 1;     // the search's bound, in units of the gate
    std::vector<double> feature_weights;  // per feature column, units of the gate^2 per squared feature unit
};

Plan plan_pass(const Statistics& s, const TrackOptions& options, int dims)
{
    const bool directed_narrower = geometric_mean(s.directed) < geometric_mean(s.diffusive);
    const std::vector<double>& narrow = directed_narrower ? s.directed : s.diffusive;
    const double p = s.gap_rate;
    const double q = s.gap_continue;
    double nats = -std::log(s.end) - std::log(s.start_density) + std::log1p(-s.end) + std::log1p(-p);
    for (const double sigma : narrow) nats -= 0.5 * std::log(2 * std::numbers::pi * sigma * sigma);
    // A measured feature is a Gaussian change along a link against a start
    // drawn from the movie's spread of it: each link then gains on average
    // log(spread / change) nats over an end and a start.
    const bool measured_features = options.feature_weights.empty();
    if (measured_features)
        for (std::size_t c = 0; c < s.feature_step.size(); ++c)
            if (s.feature_spread[c] > 0) nats += std::max(std::log(s.feature_spread[c] / s.feature_step[c]), 0.0);
    // Links of less than half a nat are no evidence; beyond 400 the costs
    // would leave the integer range the solver checks.
    nats = std::clamp(nats, 0.5, 400.0);
    Plan plan;
    plan.pays = std::sqrt(2 * nats);
    const double bound = (options.strict_gate ? 1.0 : SEARCH_REACH) * options.max_distance;
    // The gate where links stop paying, one sigma_k per axis; where that
    // passes the bound on any axis, the bound itself on every axis (so that a
    // strict gate is MaxDistance exactly), with the mean sigma.
    const bool clipped = std::any_of(narrow.begin(), narrow.end(), [&](double s) { return plan.pays * s > bound; });
    const double reach = clipped ? bound / geometric_mean(narrow) : plan.pays;
    double bound_inner = std::numeric_limits<double>::infinity();  // the bound in units of the gate
    for (const double sigma : narrow) {
        plan.gate.push_back(clipped ? bound : reach * sigma);
        bound_inner = std::min(bound_inner, clipped ? 1.0 : bound / (reach * sigma));
    }
    const double kappa = 2 / (reach * reach);
    plan.kappa = kappa;
    plan.bound_inner = bound_inner;
    plan.end_cost = std::min(kappa * nats, COST_LIMIT);
    // A gap of h frames: opened (chance p), then going on h - 1 times (q each).
    const double per_frame = -std::log(q);
    const double opened = -std::log(p) - std::log1p(-q) + std::log1p(-p);
    plan.gap_cost = std::min(kappa * per_frame, COST_LIMIT);
    plan.gap_open_cost = std::min(kappa * std::max(opened - per_frame, 0.0), COST_LIMIT);
    // The spread of a step grows as g (diffusive) or g^2 (linear) per axis.
    plan.log_gap_cost = std::min(kappa * 0.5 * dims * (options.motion == Motion::linear ? 2 : 1), COST_LIMIT);
    const auto scale_of = [&](const std::vector<double>& sigma) {
        SourceScale c;
        c.spread = geometric_mean(sigma) / geometric_mean(narrow);
        if (c.spread <= 1) return c;  // the narrower class itself: exactly the gate
        c.cost = std::min(kappa * dims * std::log(c.spread), COST_LIMIT);
        c.gate = std::min(c.spread * std::sqrt(std::max(plan.end_cost - c.cost, 0.0)), bound_inner);
        return c;
    };
    plan.diffusive = scale_of(s.diffusive);
    plan.directed = scale_of(s.directed);
    plan.open = scale_of(s.open);
    if (!s.end_directed.empty()) plan.end_directed = scale_of(s.end_directed);
    plan.end_directed.grows = true;
    // The nats of a feature change u, u^2 / (2 sigma^2), in the pass's
    // units; given weights keep their ratio to EndCost like DivisionCost.
    for (std::size_t c = 0; c < s.feature_step.size(); ++c)
        plan.feature_weights.push_back(
            !measured_features ? options.feature_weights[c] * plan.end_cost / options.end_cost
            : s.feature_spread[c] > 0 ? kappa / (2 * s.feature_step[c] * s.feature_step[c])
                                      : 0.0);
    return plan;
}

bool moved(const Statistics& a, const Statistics& b, const Plan& pa, const Plan& pb)
{
    const auto off = [](double x, double y) { return std::fabs(x - y) > MODEL_CHANGE * std::max(std::fabs(y), 1e-12); };
    for (std::size_t d = 0; d < a.diffusive.size(); ++d)
        if (off(a.diffusive[d], b.diffusive[d]) || off(a.directed[d], b.directed[d])) return true;
    for (std::size_t c = 0; c < a.feature_step.size(); ++c)
        if (off(a.feature_step[c], b.feature_step[c])) return true;
    return off(pa.end_cost, pb.end_cost) || off(pa.gap_cost, pb.gap_cost) ||
           off(pa.gap_open_cost, pb.gap_open_cost) || std::fabs(a.directed_share - b.directed_share) > MODEL_CHANGE;
}

double quantile(std::vector<double> values, double q)
{
    if (values.empty()) return 0;
    const auto at = values.begin() + static_cast<std::ptrdiff_t>(q * static_cast<double>(values.size() - 1));
    std::nth_element(values.begin(), at, values.end());
    return *at;
}

// Share of the one-frame links longer than NEAR_GATE max_distance.
double near_gate_share(const Movie& movie, const Links& links, double max_distance, const ParallelRun& run)
{
    std::vector<std::array<std::size_t, 2>> counts(blocks_of(links.size()));  // steps, near
    for_blocks(run, links.size(), [&](std::size_t block, std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i) {
            const std::uint32_t k = links[i].from;
            const std::uint32_t j = links[i].to;
            if (movie.frame[j] - movie.frame[k] != 1) continue;
            double d2 = 0;
            for (std::size_t d = 0; d < static_cast<std::size_t>(movie.dims); ++d) {
                const double u = movie.coord[d][j] - movie.coord[d][k];
                d2 += u * u;
            }
            ++counts[block][0];
            if (d2 > NEAR_GATE * NEAR_GATE * max_distance * max_distance) ++counts[block][1];
        }
    });
    std::size_t steps = 0;
    std::size_t near = 0;
    for (const auto& [s, n] : counts) {
        steps += s;
        near += n;
    }
    return steps > 0 ? static_cast<double>(near) / static_cast<double>(steps) : 0;
}

std::string short_text(double v)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3g", v);
    return text;
}
std::string list_text(const std::vector<double>& values)
{
    std::string text;
    for (const double v : values) text += (text.empty() ? "" : ", ") + short_text(v);
    return text;
}


class MeasuredTracker {
public:
    MeasuredTracker(const Movie& movie, const TrackOptions& options, const TrackHooks& hooks,
                    const std::vector<double>& units)
        : movie_(movie), options_(options), hooks_(hooks), units_(units)
    {
        run_.threads = thread_count(options.threads);
        run_.interrupt = &hooks_.interrupt;
        run_.pool = hooks_.workers;
    }

    TrackResult run(const ModelCarry& carry)
    {
        const auto start = Clock::now();
        TrackResult result = solve_passes(carry);
        // The layer's own time: whatever its passes' stages leave out.
        const double stages = result.time_candidates + result.time_solve + result.time_numbering;
        result.time_model = std::max(seconds_since(start) - stages, 0.0);
        if (options_.verbose && hooks_.print)
            hooks_.print("flowtrack: measured costs: " + short_text(result.time_model) +
                         " s beyond the stages of their passes\n");
        return result;
    }

    void keep_last(LastPass& last)
    {
        last.movie = pass_movie_;
        last.options = inner_;
        last.velocity = inputs_.velocity != nullptr ? velocity_ : Velocity{};
        last.sources = sources_;
        last.growth = inputs_.growth != nullptr ? growth_ : std::vector<double>{};
        last.second = inputs_.second != nullptr ? second_ : std::vector<SecondPrediction>{};
        last.moving_start = inputs_.moving_start != nullptr ? moving_start_ : std::vector<std::uint8_t>{};
        last.growth_both = inputs_.growth_both != nullptr ? both_growth_ : std::vector<double>{};
        last.log_gap_cost = inputs_.log_gap_cost;
        last.gap_open_cost = inputs_.gap_open_cost;
        last.feature_weights = feature_weights_;
    }

private:
    // The passes: the first with fixed costs, then those with the costs it
    // measured, or with the models given.
    TrackResult solve_passes(const ModelCarry& carry)
    {
        TrackOptions first = options_;
        first.costs = Costs::fixed;
        if (first.motion != Motion::linear) first.motion = Motion::brownian;
        Timing time;
        auto first_pass = std::make_unique<MovieSolve>(movie_, first, hooks_);
        Links links = first_pass->links();
        const double near = near_gate_share(movie_, links, options_.max_distance, statistics_run(run_, links));
        if (carry.given != nullptr && !carry.given->empty()) {
            time.add(*first_pass);
            first_pass.reset();
            return run_given(*carry.given, std::move(links), time, near);
        }
        if (links.size() < CLASS_LINKS) {
            // Too few links to measure anything: the first pass stands.
            TrackResult result = first_pass->result();
            result.model.measured = true;
            result.model.near_gate_share = near;
            return result;
        }
        time.add(*first_pass);
        int passes = 1;
        Statistics stats;
        measure(movie_, links, options_.motion, options_.max_distance, carry.measured_through, options_.max_gap, run_,
                work_, stats);
        Plan plan = plan_pass(stats, options_, movie_.dims);
        // Each pass is dropped just before the next is solved, which then
        // reuses its room rather than fresh pages.
        first_pass.reset();
        PassModels used;
        TrackResult result;
        Statistics next;  // of each pass after the first
        for (;;) {
            used.push_back(stats);
            // Only the pass that stands is numbered; one that gives the next
            // its statistics is read by its links.
            work_.release();
            const std::unique_ptr<MovieSolve> pass = solve_pass(plan, stats);
            const int most = stats.directed_share >= DIRECTED_FOR_MORE_PASSES ? MAX_PASSES_DIRECTED : MAX_PASSES;
            if (++passes < most) {
                measure(movie_, pass->links(), options_.motion, options_.max_distance, carry.measured_through,
                        options_.max_gap, run_, work_, next);
                Plan next_plan = plan_pass(next, options_, movie_.dims);
                if (moved(next, stats, next_plan, plan)) {
                    time.add(*pass);
                    std::swap(stats, next);
                    plan = std::move(next_plan);
                    continue;
                }
            }
            result = pass->result();
            time.add(result);
            break;
        }
        time.put(result);
        report(result, stats, plan, passes, near);
        if (carry.measured != nullptr) *carry.measured = std::move(used);
        return result;
    }

    struct Timing {
        double candidates = 0;
        double solve = 0;
        double numbering = 0;
        void add(const TrackResult& r)
        {
            candidates += r.time_candidates;
            solve += r.time_solve;
            numbering += r.time_numbering;
        }
        void add(const MovieSolve& s)
        {
            candidates += s.time_candidates();
            solve += s.time_solve();
            numbering += s.time_numbering();
        }
        void put(TrackResult& r) const
        {
            r.time_candidates = candidates;
            r.time_solve = solve;
            r.time_numbering = numbering;
        }
    };

    // The passes after the first with the models measured before, one a pass.
    TrackResult run_given(const PassModels& models, Links links, Timing& time, double near)
    {
        Statistics stats;
        Plan plan;
        TrackResult result;
        for (std::size_t p = 0; p < models.size(); ++p) {
            static_cast<MotionModel&>(stats) = models[p];
            predict(movie_, links, options_.motion, statistics_run(run_, links), work_, stats);
            plan = plan_pass(stats, options_, movie_.dims);
            work_.release();
            const std::unique_ptr<MovieSolve> pass = solve_pass(plan, stats);
            if (p + 1 < models.size()) {
                links = pass->links();
                time.add(*pass);
                continue;
            }
            result = pass->result();
            time.add(result);
        }
        time.put(result);
        report(result, stats, plan, static_cast<int>(models.size()) + 1, near);
        return result;
    }

    std::unique_ptr<MovieSolve> solve_pass(const Plan& plan, const Statistics& stats)
    {
        const auto dims = static_cast<std::size_t>(movie_.dims);
        TrackOptions& inner = inner_;
        inner = options_;
        inner.costs = Costs::fixed;
        inner.motion = options_.motion == Motion::linear ? Motion::linear : Motion::brownian;
        inner.max_distance = 1;
        inner.end_cost = plan.end_cost;
        inner.gap_cost = plan.gap_cost;
        // A division or a merge keeps its share of a track's start and end.
        inner.division_cost = std::min(options_.division_cost * plan.end_cost / options_.end_cost, COST_LIMIT);
        inner.merge_cost = std::min(options_.merge_cost * plan.end_cost / options_.end_cost, COST_LIMIT);
        PassInputs& inputs = inputs_;
        inputs = PassInputs{};
        inputs.log_gap_cost = plan.log_gap_cost;
        inputs.gap_open_cost = plan.gap_open_cost;
        feature_weights_ = plan.feature_weights;
        inputs.feature_weights = &feature_weights_;
        // All but the coordinates are copied at the first pass only.
        if (pass_movie_.count == 0) pass_movie_ = movie_;
        sources_.clear();
        const bool predicted = options_.motion == Motion::automatic || options_.motion == Motion::drift;
        const bool ends_grow = predicted && !stats.end_growth.empty();
        if (predicted) {
            sources_.resize(movie_.count);
            for (std::size_t d = 0; d < dims; ++d) velocity_[d].resize(movie_.count);
        }
        if (ends_grow) moving_start_.resize(movie_.count);
        const SecondScales scales = ends_grow ? second_scales(plan, stats) : SecondScales{};
        std::vector<std::vector<SecondPrediction>> seconds(ends_grow ? blocks_of(movie_.count) : 0);
        // The movie in units of the gate and what each detection adds to
        // it: blocks write apart.
        for_blocks(detections_run(), movie_.count, [&](std::size_t block, std::size_t begin, std::size_t end) {
            for (std::size_t d = 0; d < dims; ++d)
                for (std::size_t k = begin; k < end; ++k) pass_movie_.coord[d][k] = movie_.coord[d][k] / plan.gate[d];
            if (!predicted) return;
            for (std::size_t k = begin; k < end; ++k) {
                for (std::size_t d = 0; d < dims; ++d) velocity_[d][k] = stats.velocity[d][k] / plan.gate[d];
                const bool moves = stats.moves[k] != 0;
                const bool last = stats.no_successor[k] != 0;
                sources_[k] = !moves ? (last ? plan.open : plan.diffusive)
                              : last && ends_grow ? plan.end_directed
                                                  : plan.directed;
                if (ends_grow) moving_start_[k] = stats.no_predecessor[k] != 0 && moves;
            }
            if (ends_grow) second_predictions(plan, stats, scales, begin, end, seconds[block]);
        });
        if (predicted) {
            inputs.velocity = &velocity_;
            inputs.sources = &sources_;
            growth_ = stats.end_growth;
        }
        if (ends_grow) {
            inputs.growth = &growth_;
            second_.clear();
            for (const auto& block : seconds) second_.insert(second_.end(), block.begin(), block.end());
            inputs.second = &second_;
            both_growth_ = stats.both_growth;
            inputs.moving_start = &moving_start_;
            inputs.growth_both = &both_growth_;
        }
        return std::make_unique<MovieSolve>(pass_movie_, inner, hooks_, inputs);
    }

    // The threads for a loop over the detections.
    ParallelRun detections_run() const
    {
        ParallelRun run = run_;
        run.threads = movie_.count < ROWS_FOR_THREADS ? 1 : threads_that_fit(run.threads);
        return run;
    }

    // An end may have stopped or set off: a moving one is also predicted
    // at its position, a still one by its last links, each as the other
    // class with the odds of that class against its own (the share of
    // directed detections) added to its cost. A moving detection inside a
    // chain may stop there: it is also predicted at its position as
    // diffusive, with the odds against a stop (the chains' rate of directed
    // detections followed by a still one).
    struct SecondScales {
        SourceScale still;        // a moving end, at its position
        SourceScale moving_end;   // a still end, by its last links
        SourceScale still_inner;  // a moving detection inside a chain, at its position
    };

    static SecondScales second_scales(const Plan& plan, const Statistics& stats)
    {
        const double share = std::clamp(stats.directed_share, 1e-3, 1 - 1e-3);
        const double odds = std::log(share / (1 - share));
        const auto as = [&](SourceScale c, double nats) {
            c.cost = std::min(c.cost + plan.kappa * std::max(nats, 0.0), COST_LIMIT);
            c.gate = std::min(c.spread * std::sqrt(std::max(plan.end_cost - c.cost, 0.0)), plan.bound_inner);
            return c;
        };
        const double stop = std::clamp(stats.stop_rate, 1e-3, 1 - 1e-3);
        return {as(plan.open, odds), as(plan.end_directed, -odds), as(plan.diffusive, std::log((1 - stop) / stop))};
    }

    // The second predictions of the detections [begin, end), in order.
    void second_predictions(const Plan& plan, const Statistics& stats, const SecondScales& scales, std::size_t begin,
                            std::size_t end, std::vector<SecondPrediction>& second) const
    {
        const auto dims = static_cast<std::size_t>(movie_.dims);
        const auto& ends = stats.end_velocity;
        auto at = std::lower_bound(ends.begin(), ends.end(), begin,
                                   [](const auto& e, std::size_t k) { return e.first < k; });
        for (std::size_t k = begin; k < end; ++k) {
            while (at != ends.end() && at->first < k) ++at;
            const bool has_last = at != ends.end() && at->first == k;
            SecondPrediction p;
            p.source = static_cast<std::uint32_t>(k);
            if (stats.moves[k] != 0) {
                p.scale = stats.no_successor[k] != 0 ? scales.still : scales.still_inner;
            } else if (has_last) {
                p.scale = scales.moving_end;
                for (std::size_t d = 0; d < dims; ++d) p.velocity[d] = at->second[d] / plan.gate[d];
            } else {
                continue;
            }
            if (p.scale.gate > 0) second.push_back(p);
        }
    }

    void report(TrackResult& result, const Statistics& s, const Plan& plan, int passes, double near)
    {
        TrackModel& m = result.model;
        const auto dims = static_cast<std::size_t>(movie_.dims);
        m.measured = true;
        m.passes = passes;
        m.miss_rate = s.miss;
        m.gap_rate = s.gap_rate;
        m.gap_continue = s.gap_continue;
        m.end_rate = s.end;
        m.clutter_rate = s.clutter;
        m.directed_share = s.directed_share;
        m.near_gate_share = near;
        m.end_cost = plan.end_cost;
        m.gap_cost = plan.gap_cost;
        m.gap_open_cost = plan.gap_open_cost;
        m.log_gap_cost = plan.log_gap_cost;
        m.feature_weights = plan.feature_weights;
        m.feature_step_scale = s.feature_step;
        for (std::size_t d = 0; d < dims; ++d) {
            m.step_scale.push_back(s.diffusive[d] * units_[d]);
            m.directed_step_scale.push_back(s.directed[d] * units_[d]);
            m.search_range.push_back(plan.gate[d] * units_[d]);
        }
        // Velocities by input row, in the input's units.
        m.velocity.assign(movie_.count * dims, 0.0);
        std::vector<std::vector<double>> block_speeds(blocks_of(movie_.count));
        for_blocks(detections_run(), movie_.count, [&](std::size_t block, std::size_t begin, std::size_t end) {
            for (std::size_t k = begin; k < end; ++k) {
                double v2 = 0;
                for (std::size_t d = 0; d < dims; ++d) {
                    const double v = s.velocity[d][k] * units_[d];
                    m.velocity[movie_.row[k] + d * movie_.count] = v;
                    v2 += v * v;
                }
                if (v2 > 0 && options_.motion == Motion::automatic) block_speeds[block].push_back(std::sqrt(v2));
            }
        });
        std::vector<double> speeds;
        for (const auto& b : block_speeds) speeds.insert(speeds.end(), b.begin(), b.end());
        m.speed = quantile(speeds, 0.5);
        m.speed_spread = (quantile(speeds, 0.75) - quantile(speeds, 0.25)) / 1.349;
        if (options_.verbose && hooks_.print) hooks_.print("flowtrack: " + model_text(m) + "\n");
        warn(result, s, plan);
    }

    // Notices for the user, after those of the last pass.
    void warn(TrackResult& result, const Statistics& s, const Plan& plan) const
    {
        const TrackModel& m = result.model;
        const auto name = [&](std::string_view option) { return spelled(option, hooks_.spelling); };
        double suggested = 0;
        for (std::size_t d = 0; d < s.diffusive.size(); ++d)
            suggested = std::max(suggested, plan.pays * std::max(s.diffusive[d], s.directed[d]) * units_[d]);
        if (m.near_gate_share > NEAR_GATE_WARNING)
            result.warnings.push_back({Notice::Kind::model, short_text(100 * m.near_gate_share) + "% of the one-frame steps of the first pass lie beyond " +
                        short_text(100 * NEAR_GATE) + "% of " + name("MaxDistance") +
                        "; the measured motion lets links pay up to about " + short_text(suggested) +
                        (options_.strict_gate ? ", but " + name("StrictGate") + " keeps the search within " +
                                                    name("MaxDistance") + ": a " + name("MaxDistance") + " of about " +
                                                    short_text(suggested) + " would link them."
                                              : ", and the measured passes searched that far (at most " +
                                                    short_text(SEARCH_REACH) + " " + name("MaxDistance") + ").")});
        // The longest gap a link can still pay for, at no distance.
        int reach = 0;
        while (reach < options_.max_gap && plan.gap_open_cost + plan.gap_cost * (reach + 1) +
                                                   plan.log_gap_cost * std::log(reach + 2.0) <
                                               plan.end_cost)
            ++reach;
        if (reach < options_.max_gap)
            result.warnings.push_back({Notice::Kind::model, name("MaxGap") + " " + std::to_string(options_.max_gap) +
                        " asks for gaps no link can pay for: at the gaps the first pass measured (" +
                        short_text(m.gap_rate) + " a link, going on " + short_text(m.gap_continue) +
                        " a frame) no link skips more than " + std::to_string(reach) + " frames; with " +
                        name("Costs") + " 'fixed', a " + name("GapCost") + " below " + name("EndCost") + "/" +
                        name("MaxGap") + " pays for them all."});
    }

    const Movie& movie_;
    const TrackOptions& options_;
    const TrackHooks& hooks_;
    const std::vector<double>& units_;
    Movie pass_movie_;
    TrackOptions inner_;
    PassInputs inputs_;
    ParallelRun run_;  // for the statistics
    Workspace work_;
    Velocity velocity_;
    std::vector<SourceScale> sources_;
    std::vector<double> growth_;
    std::vector<SecondPrediction> second_;
    std::vector<std::uint8_t> moving_start_;
    std::vector<double> both_growth_;
    std::vector<double> feature_weights_;
};

}  // namespace

std::string model_text(const TrackModel& m)
{
    return "model after " + std::to_string(m.passes) + " passes: step scale " + list_text(m.step_scale) +
           " (directed " + list_text(m.directed_step_scale) + "); directed " +
           short_text(100 * m.directed_share) + "% (speed " + short_text(m.speed) + ", spread " +
           short_text(m.speed_spread) + "); miss rate " + short_text(m.miss_rate) + ", gaps " +
           short_text(m.gap_rate) + " a link, going on " + short_text(m.gap_continue) + "; ends " +
           short_text(m.end_rate) + " a detection; clutter " + short_text(m.clutter_rate) +
           " a frame; search range " + list_text(m.search_range) + "; costs in units of its square: end " +
           short_text(m.end_cost) + ", gap " + short_text(m.gap_open_cost) + " + " + short_text(m.gap_cost) +
           " a frame + " + short_text(m.log_gap_cost) + " log g" +
           (m.feature_weights.empty() ? "" : "; features change by " + list_text(m.feature_step_scale) +
                                                 " a link, weights " + list_text(m.feature_weights));
}

TrackResult track_measured(const Movie& movie, const TrackOptions& options, const TrackHooks& hooks,
                           const std::vector<double>& units, LastPass* last, ModelCarry carry)
{
    MeasuredTracker tracker(movie, options, hooks, units);
    TrackResult result = tracker.run(carry);
    if (last != nullptr) tracker.keep_last(*last);
    return result;
}

}  // namespace flowlink::track
