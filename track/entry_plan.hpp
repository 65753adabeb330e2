// The order in which the cover solver enters its rows: phases of batches,
// the batches of one phase entered concurrently, so that a movie whose
// detections all lie in one large part is not solved on one thread.
//
// Rows may enter the flow in any order: each entry keeps the flow optimal
// for the rows entered. Two batches may enter at once when no search from
// one can reach a copy of the other. A link spans at most G + 1 frames
// (G = MaxGap), so a part cut at frame c falls into three: the rows of
// frames up to c - G - 1, whose links end at frame c at the latest; those of
// frames from c on, whose links end after it; and the rows of the G frames
// between. The two sides share no copy, and while the rows between are out
// no path of links and flow joins them. So both sides are entered (each cut
// again while large), then the rows between: a cut's rows enter in the
// phase after the later of its two sides, a side too small to cut and every
// part too small to cut in phase 0. Each search stays within the cut it
// belongs to, whose ends are rows not yet entered (an outer cut's) or the
// part's own ends.
// The cuts depend on the part's rows, their frames and G alone, never on
// the number of threads: ties break the same way on every thread count.
// Without gaps (G = 0) the frames between are none, and the sides are
// independent from the start.
// Time O(N log N) (each level of cuts scans its rows once); memory O(N).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "track/parts.hpp"

namespace flowlink::track {

// When a range of a part's rows is cut. A cut pays when both sides are
// large enough to keep a thread busy, and costs the rows between, which
// enter later, on fewer threads: a cut whose rows between are more than a
// share of the range is not made. A quarter solved the largest parts at
// 10^6 detections (MaxGap 3, 15 threads) in 0.128 s against 0.140 s with an
// eighth; a half gained nothing more.
struct CutRule {
    std::size_t min_rows = 4096;   // no range with fewer rows is cut
    std::size_t between_share = 4; // the rows between at most 1/4 of the range
};

struct EntryPlan {
    struct Batch {
        std::size_t first = 0;  // into rows
        std::size_t count = 0;
    };
    std::vector<std::uint32_t> rows;        // every source with links, by batch, each batch increasing
    std::vector<std::vector<Batch>> phases; // phase by phase, the batches that may enter at once
};

// `frame` is the frame of each detection in sorted order; `max_gap` the
// most frames a link may skip.
EntryPlan plan_entries(const Parts& parts, const std::vector<std::int64_t>& frame, int max_gap,
                       const CutRule& rule = {});

// The batches of one phase, shared among at most `tasks` tasks by their rows
// (the largest first, each to the least loaded task): per task its batches.
std::vector<std::vector<EntryPlan::Batch>> share_batches(const std::vector<EntryPlan::Batch>& phase,
                                                         std::size_t tasks);

}  // namespace flowlink::track
