// The independent parts of the cover problem: connected components of the
// bipartite graph of out copies (sources) and in copies (targets) joined by
// candidate links. Each part is solved alone; the optimum of the movie is
// the union of the parts' optima.
//
// Invariant: every source with a link is in exactly one part; a part's
// sources are listed in increasing sorted order.
// Time O(M alpha(N)) by union-find with path halving and union by size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "track/candidates.hpp"

namespace flowlink::track {

struct Parts {
    std::vector<std::uint32_t> rows;    // sources with links, grouped by part
    std::vector<std::uint64_t> begin;   // part p: rows[begin[p] .. begin[p+1])
    std::vector<std::uint32_t> detections;  // per part: detections with a copy in it
    std::size_t largest = 0;            // most detections in one part
    std::size_t count() const { return begin.empty() ? 0 : begin.size() - 1; }
};

Parts find_parts(const CandidateLinks& links, std::size_t n);

}  // namespace flowlink::track
