#include "track/cover_solver.hpp"

#include <algorithm>
#include <functional>

namespace flowlink::track {
namespace {

constexpr std::uint32_t NONE = CoverFlow::NONE;
constexpr std::uint64_t NO_END = std::numeric_limits<std::uint64_t>::max();

int used(const std::array<std::uint32_t, 2>& slots) { return (slots[0] != NONE) + (slots[1] != NONE); }

void add_slot(std::array<std::uint32_t, 2>& slots, std::uint32_t v)
{
    slots[slots[0] == NONE ? 0 : 1] = v;
}

int find_slot(const std::array<std::uint32_t, 2>& slots, std::uint32_t v) { return slots[0] == v ? 0 : 1; }

}  // namespace

CoverFlow::CoverFlow(const CandidateLinks& links, std::size_t n, const CoverCosts& costs)
    : links_(links), costs_(costs), succ_(n, {NONE, NONE}), pred_(n, {NONE, NONE}), pred_cost_(n, {0, 0}),
      pot_out_(n, 0), pot_in_(n, 0), dist_out_(n, std::numeric_limits<std::int64_t>::max()),
      dist_in_(n, std::numeric_limits<std::int64_t>::max()), came_out_(n, NONE), came_in_(n, NONE)
{
}

std::int64_t CoverFlow::link_cost(std::uint32_t k, std::uint32_t j) const
{
    const auto first = links_.target.begin() + static_cast<std::ptrdiff_t>(links_.begin[k]);
    const auto last = links_.target.begin() + static_cast<std::ptrdiff_t>(links_.begin[k + 1]);
    const auto at = std::lower_bound(first, last, j);
    return links_.cost[static_cast<std::size_t>(at - links_.target.begin())];
}

void PathSearch::enter_row(std::uint32_t i)
{
    CoverFlow& f = flow_;
    const CandidateLinks& links = f.links_;
    // A potential that makes every arc out of the new row non-negative.
    std::int64_t pot = std::numeric_limits<std::int64_t>::min();
    for (std::uint64_t a = links.begin[i]; a < links.begin[i + 1]; ++a)
        pot = std::max(pot, f.pot_in_[links.target[a]] - (links.cost[a] - f.costs_.end));
    f.pot_out_[i] = pot;
    if (search(i, 0) && f.costs_.divisions) search(i, f.costs_.second_out);
}

bool PathSearch::search(std::uint32_t i, std::int64_t unit)
{
    CoverFlow& f = flow_;
    const CandidateLinks& links = f.links_;
    const CoverCosts& costs = f.costs_;
    const int in_capacity = costs.merges ? 2 : 1;
    // The cycle through the new unit pays only when d(s) < pi(out i) - unit:
    // nothing at or beyond that bound is searched. The bound is at most d(s)
    // then, so it serves the potential update as d(s) would.
    const std::int64_t bound = f.pot_out_[i] - unit;
    std::int64_t best = bound;
    std::uint64_t best_end = NO_END;
    // The reduced cost of a copy's arc to s, INF where it has none: an out
    // copy gives back a unit of its source arcs, an in copy takes one of
    // its arcs to s.
    const auto exit_cost = [&](std::uint64_t node) {
        const auto v = static_cast<std::size_t>(node >> 1);
        if (node & 1) {
            const int preds = used(f.pred_[v]);
            return preds < in_capacity ? (preds == 0 ? 0 : costs.second_in) + f.pot_in_[v] : INF;
        }
        const int succs = used(f.succ_[v]);
        return succs > 0 ? f.pot_out_[v] - (succs == 1 ? 0 : costs.second_out) : INF;
    };
    // A copy bounds d(s) as soon as it is reached, not when it is taken
    // from the heap: among equal distances the search then stops at the
    // first copy with a way to s instead of taking all the others first.
    const auto reach = [&](std::uint64_t node, std::int64_t d) {
        const std::int64_t exit = exit_cost(node);
        if (exit != INF && d + exit < best) {
            best = d + exit;
            best_end = node;
        }
    };
    const auto relax = [&](std::uint64_t node, std::int64_t d, std::vector<std::int64_t>& dist, std::size_t index,
                           std::vector<std::uint32_t>& came, std::uint32_t from) {
        if (d >= dist[index] || d >= best) return;
        if (dist[index] == INF) touched_.push_back(node);
        dist[index] = d;
        came[index] = from;
        reach(node, d);
        heap_.push_back({d, node});
        std::push_heap(heap_.begin(), heap_.end(), std::greater<>{});
    };

    f.dist_out_[i] = 0;
    touched_.push_back(2 * std::uint64_t{i});
    // For row i itself (its second unit) the arc to s closes a positive
    // cycle, but it must bound d(s) like any other, or the update would
    // leave it with a negative reduced cost.
    reach(2 * std::uint64_t{i}, 0);
    heap_.push_back({0, 2 * std::uint64_t{i}});
    while (!heap_.empty()) {
        ticker_.tick();
        ++work_.nodes;
        const Entry top = heap_.front();
        std::pop_heap(heap_.begin(), heap_.end(), std::greater<>{});
        heap_.pop_back();
        if (top.dist >= best) break;
        const auto v = static_cast<std::uint32_t>(top.node >> 1);
        if (top.node & 1) {
            if (top.dist > f.dist_in_[v]) continue;  // stale entry
            const std::int64_t pot = f.pot_in_[v];
            const auto& pred = f.pred_[v];
            for (int s = 0; s < 2; ++s) {
                const std::uint32_t k = pred[static_cast<std::size_t>(s)];
                if (k == NONE) continue;
                const std::int64_t d =
                    top.dist - (f.pred_cost_[v][static_cast<std::size_t>(s)] - costs.end) + pot - f.pot_out_[k];
                relax(2 * std::uint64_t{k}, d, f.dist_out_, k, f.came_out_, v);
            }
        } else {
            if (top.dist > f.dist_out_[v]) continue;
            const std::int64_t pot = f.pot_out_[v];
            const auto& succ = f.succ_[v];
            work_.arcs += links.begin[v + 1] - links.begin[v];
            for (std::uint64_t a = links.begin[v]; a < links.begin[v + 1]; ++a) {
                const std::uint32_t j = links.target[a];
                if (succ[0] == j || succ[1] == j) continue;
                const std::int64_t d = top.dist + (links.cost[a] - costs.end) + pot - f.pot_in_[j];
                if (f.pred_[j][0] != NONE) {
                    relax(2 * std::uint64_t{j} + 1, d, f.dist_in_, j, f.came_in_, v);
                    continue;
                }
                // A free in copy leads only to s (first unit, cost 0): it
                // bounds d(s) at once and never enters the heap.
                if (d >= f.dist_in_[j] || d >= best) continue;
                if (f.dist_in_[j] == INF) touched_.push_back(2 * std::uint64_t{j} + 1);
                f.dist_in_[j] = d;
                f.came_in_[j] = v;
                reach(2 * std::uint64_t{j} + 1, d);
            }
        }
    }

    // Settled copies and free in copies have their distance, all others
    // one of at least b = min(d(s), bound): pi(v) += min(d(v), b) - b keeps
    // every reduced cost non-negative.
    for (const std::uint64_t node : touched_) {
        const auto v = static_cast<std::size_t>(node >> 1);
        if (node & 1)
            f.pot_in_[v] += std::min(f.dist_in_[v], best) - best;
        else
            f.pot_out_[v] += std::min(f.dist_out_[v], best) - best;
    }
    // A path below the bound is the cheapest cycle through the new unit,
    // and a negative one.
    const bool augmented = best_end != NO_END;
    if (augmented) augment(i, best_end);
    reset();
    return augmented;
}

void PathSearch::augment(std::uint32_t i, std::uint64_t end)
{
    CoverFlow& f = flow_;
    // The path back from its end: in copies were reached over links that now
    // carry flow, out copies over reversed links that give theirs up. All
    // links leave before any arrives, so no copy holds more than its limit.
    path_.clear();
    for (std::uint64_t node = end;;) {
        path_.push_back(node);
        const auto v = static_cast<std::uint32_t>(node >> 1);
        if (node & 1) {
            const std::uint32_t k = f.came_in_[v];
            if (k == i) break;
            node = 2 * std::uint64_t{k};
        } else {
            node = 2 * std::uint64_t{f.came_out_[v]} + 1;
        }
    }
    for (const std::uint64_t node : path_) {
        if (node & 1) continue;
        const auto k = static_cast<std::uint32_t>(node >> 1);
        const std::uint32_t j = f.came_out_[k];
        auto& succ = f.succ_[k];
        succ[static_cast<std::size_t>(find_slot(succ, j))] = NONE;
        if (succ[0] == NONE) std::swap(succ[0], succ[1]);
        auto& pred = f.pred_[j];
        pred[static_cast<std::size_t>(find_slot(pred, k))] = NONE;
        if (pred[0] == NONE) {
            std::swap(pred[0], pred[1]);
            std::swap(f.pred_cost_[j][0], f.pred_cost_[j][1]);
        }
    }
    for (const std::uint64_t node : path_) {
        if (!(node & 1)) continue;
        const auto j = static_cast<std::uint32_t>(node >> 1);
        const std::uint32_t k = f.came_in_[j];
        const std::size_t slot = f.pred_[j][0] == NONE ? 0 : 1;
        f.pred_[j][slot] = k;
        f.pred_cost_[j][slot] = f.link_cost(k, j);
        add_slot(f.succ_[k], j);
    }
}

void PathSearch::reset()
{
    CoverFlow& f = flow_;
    for (const std::uint64_t node : touched_) {
        const auto v = static_cast<std::size_t>(node >> 1);
        if (node & 1)
            f.dist_in_[v] = INF;
        else
            f.dist_out_[v] = INF;
    }
    touched_.clear();
    heap_.clear();
}

}  // namespace flowlink::track
