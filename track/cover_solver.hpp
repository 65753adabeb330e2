// Exact minimum-cost cover of the detection graph by paths (and trees, with
// divisions and merges), as a min-cost flow solved part by part with
// successive shortest paths and node potentials.
//
// The network: source s -> out copy k (first unit cost 0; with divisions a
// second unit costing DivisionCost + EndCost/2), out k -> in j for every
// candidate link (cost c_kj - EndCost, negative: only links cheaper than
// EndCost are candidates), in j -> s (first unit 0; with merges a second
// unit costing MergeCost + EndCost/2). The sink is the source itself: a flow
// is a circulation, and the least-cost circulation is the optimal cover,
// its cost the objective minus EndCost for every detection.
//
// Rows (out copies) enter one at a time, in increasing order. Entering row i
// adds the arc s -> out i; the only negative cycles then pass through it, so
// one Dijkstra from out i to s (reduced costs) finds the cheapest, which is
// augmented if negative; with divisions the second unit follows the same
// way. Invariant: after every row, every residual arc of the entered rows
// has a non-negative reduced cost c(u,v) + pi(u) - pi(v) (pi(s) = 0), so the
// flow is optimal for the entered rows. A search stops at the bound
// pi(out i) - unit, beyond which the new unit cannot pay, and only the
// nodes it reaches get new potentials, pi(v) += min(d(v), b) - b with
// b = min(d(s), bound): the search stays local. Every copy with an arc to s
// bounds d(s) as soon as it is reached (a free in copy never enters the
// heap), so among equal distances the search ends at the first way to s.
// Time O(R (m' log m')) for R rows, m' the arcs a search scans (in practice
// a few neighbourhoods); memory O(N) besides the candidate links.
// Ties: arcs are scanned in (frame, row) order of their targets and the heap
// takes equal distances in copies first, then by row, so equal-cost optima
// are chosen the same way on every run and every thread count. In copies
// first: they have one or two arcs and lead to the out copies whose arcs to
// s end a search; taken by row alone, n coincident detections a frame made
// each search scan the out copies' links of all the rows before (n times
// the links in all, with divisions). Every part, whatever its size, is
// solved by this one algorithm.
// Reference: successive shortest paths with reduced costs (Tomizawa 1971;
// Edmonds and Karp 1972), entered row by row as in sparse assignment codes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "track/candidates.hpp"
#include "track/parallel.hpp"

namespace flowlink::track {

struct CoverCosts {
    std::int64_t end = 0;          // EndCost (integer units, even)
    bool divisions = false;
    std::int64_t second_out = 0;   // DivisionCost + EndCost/2
    bool merges = false;
    std::int64_t second_in = 0;    // MergeCost + EndCost/2
};

// The flow of the whole movie; parts are solved on it concurrently, each by
// one PathSearch, since parts share no node.
class CoverFlow {
public:
    static constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

    CoverFlow(const CandidateLinks& links, std::size_t n, const CoverCosts& costs);

    // Successors and predecessors (sorted order), NONE where absent.
    const std::array<std::uint32_t, 2>& successors(std::size_t k) const { return succ_[k]; }
    const std::array<std::uint32_t, 2>& predecessors(std::size_t j) const { return pred_[j]; }
    // The integer cost of link k -> j, a candidate.
    std::int64_t link_cost(std::uint32_t k, std::uint32_t j) const;

private:
    friend class PathSearch;

    const CandidateLinks& links_;
    CoverCosts costs_;
    std::vector<std::array<std::uint32_t, 2>> succ_;
    std::vector<std::array<std::uint32_t, 2>> pred_;
    std::vector<std::array<std::int64_t, 2>> pred_cost_;  // link costs of pred_
    std::vector<std::int64_t> pot_out_;
    std::vector<std::int64_t> pot_in_;
    std::vector<std::int64_t> dist_out_;
    std::vector<std::int64_t> dist_in_;
    std::vector<std::uint32_t> came_out_;  // the in copy a search reached an out copy from
    std::vector<std::uint32_t> came_in_;   // the out copy a search reached an in copy from
};

// The search state of one thread: enters rows into the flow. A search
// ticks once per node it takes from its heap: in a large dense part one
// row's search can outlast many polling intervals.
class PathSearch {
public:
    PathSearch(CoverFlow& flow, Ticker& ticker) : flow_(flow), ticker_(ticker) {}

    // Enters row i (its first unit, and its second with divisions).
    void enter_row(std::uint32_t i);

    // The work done so far: nodes taken from the heap and arcs scanned.
    struct Work {
        std::uint64_t nodes = 0;
        std::uint64_t arcs = 0;
    };
    const Work& work() const { return work_; }

private:
    static constexpr std::int64_t INF = std::numeric_limits<std::int64_t>::max();

    // One search from out copy i for a cycle through a new source unit of
    // cost `unit`; augments it when negative. Returns whether it did.
    bool search(std::uint32_t i, std::int64_t unit);
    void augment(std::uint32_t i, std::uint64_t end);
    void reset();

    struct Entry {
        std::int64_t dist;
        std::uint64_t node;  // out copy k: 2k, in copy j: 2j + 1
        // Taken by distance; among equal distances in copies first (one or
        // two arcs each, and they reach the out copies whose arcs to s end
        // a search), then by node.
        bool operator>(const Entry& other) const
        {
            if (dist != other.dist) return dist > other.dist;
            if ((node & 1) != (other.node & 1)) return (node & 1) < (other.node & 1);
            return node > other.node;
        }
    };

    CoverFlow& flow_;
    Ticker& ticker_;
    std::vector<Entry> heap_;
    std::vector<std::uint64_t> touched_;
    std::vector<std::uint64_t> path_;
    Work work_;
};

}  // namespace flowlink::track
