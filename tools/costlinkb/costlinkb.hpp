// costlinkb: every first point of a candidate-link table either follows one
// of its links or ends; a minimum-cost flow chooses.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/interrupt.hpp"
#include "linknet/builder.hpp"
#include "mincost/mincost.hpp"

namespace flowlink::tools {

// The displacement table of the calls (linknet/builder.hpp).
using DisplacementTable = linknet::DisplacementTable;

// Writes (y0, x0, y1, x1) for every link Q -> A that carries a unit, ordered
// by the link's exit node and then by arc position. Stops when out is full.
// Returns the groups written.
std::size_t extract_links(const mincost::MinCostNetwork& solved, const linknet::AssignmentNetwork& network, double* out,
                          std::size_t out_size);

void costlinkb(const linknet::LinkTable& links, const DisplacementTable& moves, std::int32_t flow_amount,
               double end_factor, double* out, std::size_t out_size, const InterruptPoll& interrupt = {});

}  // namespace flowlink::tools
