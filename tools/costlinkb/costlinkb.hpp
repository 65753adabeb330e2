// costlinkb: every first point of a candidate-link table either follows one
// of its links or ends; a minimum-cost flow chooses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/interrupt.hpp"
#include "linknet/builder.hpp"
#include "linknet/store.hpp"
#include "mincost/mincost.hpp"

namespace flowlink::tools {

// One displacement (sx, sy, ex, ey) per link row: column-major, rows of the
// link table, at least four columns.
struct DisplacementTable {
    const double* data = nullptr;
    std::size_t rows = 0;

    double length(std::size_t i) const;
};

struct AssignmentNetwork {
    linknet::ArcTable<linknet::CostLinkArc> table{linknet::CHAIN_TABLE_SLOTS, true};
    linknet::PayloadStore payloads;  // a link's points, on its exit and arrival arcs
    linknet::CostNodeRegistry registry;
    std::int32_t source_number = 1;
    std::int32_t sink_number = 2;
};

// The value ratio |va - vb| / max(va, vb); where that is undefined (the
// larger value not positive, or the ratio not finite), 0 for equal values
// and 1 otherwise.
double value_ratio(std::int32_t va, std::int32_t vb);

// A cost as int32, truncated toward zero; NaN, infinite or past the int32
// range: 2147483647.
std::int32_t cost_of(double value);

// Five arcs per row: source -> P (cost 1), P -> Q (cost 1), Q -> sink (the
// end cost from the displacement's length and the end factor), Q -> A (the
// link cost from its length and the value ratio), A -> sink (cost 1); all of
// capacity 1. Time: O(rows) lookups and insertions.
AssignmentNetwork build_assignment_network(const linknet::LinkTable& links, const DisplacementTable& moves,
                                           double end_factor, const InterruptPoll& interrupt = {});

// Writes (y0, x0, y1, x1) for every link Q -> A that carries a unit, ordered
// by the link's exit node and then by arc position. Stops when out is full.
// Returns the groups written.
std::size_t extract_links(const mincost::MinCostNetwork& solved, const AssignmentNetwork& network, double* out,
                          std::size_t out_size);

// The whole call; every stage polls `interrupt`.
void costlinkb(const linknet::LinkTable& links, const DisplacementTable& moves, std::int32_t flow_amount,
               double end_factor, double* out, std::size_t out_size, const InterruptPoll& interrupt = {});

}  // namespace flowlink::tools
