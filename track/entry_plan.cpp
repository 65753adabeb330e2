#include "track/entry_plan.hpp"

#include <algorithm>
#include <functional>
#include <numeric>
#include <queue>
#include <utility>

namespace flowlink::track {
namespace {

class Planner {
public:
    Planner(const std::vector<std::int64_t>& frame, int max_gap, const CutRule& rule, EntryPlan& plan)
        : frame_(frame), gap_(max_gap), rule_(rule), plan_(plan)
    {
    }

    // Plans rows [lo, hi) of plan.rows, one part's or a side of a cut;
    // returns the phase in which its last rows enter.
    std::size_t plan(std::size_t lo, std::size_t hi)
    {
        const std::size_t size = hi - lo;
        if (size >= rule_.min_rows) {
            // Cut at the frame of the middle row: the sides are then near
            // the same size whatever the frames' counts.
            const std::int64_t c = frame_of(lo + size / 2);
            const std::size_t a = first_at(lo, hi, c - gap_);
            const std::size_t b = first_at(a, hi, c);
            if (a > lo && b < hi && (b - a) * rule_.between_share <= size) {
                const std::size_t phase = std::max(plan(lo, a), plan(b, hi)) + 1;
                add(phase, a, b);
                return phase;
            }
        }
        add(0, lo, hi);
        return 0;
    }

private:
    std::int64_t frame_of(std::size_t at) const { return frame_[plan_.rows[at]]; }

    // The first of rows [lo, hi) at frame `value` or later (rows are in
    // frame order).
    std::size_t first_at(std::size_t lo, std::size_t hi, std::int64_t value) const
    {
        const auto begin = plan_.rows.begin();
        return static_cast<std::size_t>(
            std::partition_point(begin + static_cast<std::ptrdiff_t>(lo), begin + static_cast<std::ptrdiff_t>(hi),
                                 [&](std::uint32_t row) { return frame_[row] < value; }) -
            begin);
    }

    void add(std::size_t phase, std::size_t lo, std::size_t hi)
    {
        if (hi == lo) return;
        if (plan_.phases.size() <= phase) plan_.phases.resize(phase + 1);
        plan_.phases[phase].push_back({lo, hi - lo});
    }

    const std::vector<std::int64_t>& frame_;
    std::int64_t gap_;
    CutRule rule_;
    EntryPlan& plan_;
};

}  // namespace

EntryPlan plan_entries(const Parts& parts, const std::vector<std::int64_t>& frame, int max_gap, const CutRule& rule)
{
    EntryPlan plan;
    // The sources grouped by part, each group in increasing order.
    std::vector<std::size_t> start(parts.count() + 1, 0);
    for (std::size_t p = 0; p < parts.count(); ++p) start[p + 1] = start[p] + parts.rows[p];
    plan.rows.resize(parts.sources.size());
    std::vector<std::size_t> next(start.begin(), start.end() - 1);
    for (std::size_t k = 0; k < parts.sources.size(); ++k) plan.rows[next[parts.part[k]]++] = parts.sources[k];
    Planner planner(frame, max_gap, rule, plan);
    for (std::size_t p = 0; p < parts.count(); ++p) planner.plan(start[p], start[p + 1]);
    return plan;
}

std::vector<std::vector<EntryPlan::Batch>> share_batches(const std::vector<EntryPlan::Batch>& phase,
                                                         std::size_t tasks)
{
    tasks = std::max<std::size_t>(std::min(tasks, phase.size()), 1);
    std::vector<std::size_t> order(phase.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return phase[a].count > phase[b].count; });
    using Load = std::pair<std::size_t, std::size_t>;
    std::priority_queue<Load, std::vector<Load>, std::greater<>> loads;
    for (std::size_t t = 0; t < tasks; ++t) loads.push({0, t});
    std::vector<std::vector<EntryPlan::Batch>> shared(tasks);
    for (const std::size_t b : order) {
        auto [load, t] = loads.top();
        loads.pop();
        shared[t].push_back(phase[b]);
        loads.push({load + phase[b].count, t});
    }
    return shared;
}

}  // namespace flowlink::track
