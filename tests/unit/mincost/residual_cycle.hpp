// The optimality certificate of a min-cost flow that the solvers' tests
// share: its residual network holds no negative-cost cycle.
#pragma once

#include <cstddef>
#include <vector>

namespace mincost_test {

// True when the residual arcs (members from, to and cost; nodes 0..n-1)
// close a cycle of negative cost: Bellman-Ford from all nodes at once, with
// the potentials in the type of the arcs' cost (wide enough for n times the
// largest cost).
template <class Arc>
bool has_negative_residual_cycle(std::size_t n, const std::vector<Arc>& residual)
{
    std::vector<decltype(Arc::cost)> potential(n, 0);
    bool changed = true;
    for (std::size_t round = 0; changed && round <= n; ++round) {
        changed = false;
        for (const Arc& e : residual) {
            if (potential[e.from] + e.cost < potential[e.to]) {
                potential[e.to] = potential[e.from] + e.cost;
                changed = true;
            }
        }
    }
    return changed;
}

}  // namespace mincost_test
