// costlink: the chains of two link tables chosen by a minimum-cost flow.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/interrupt.hpp"
#include "linknet/builder.hpp"
#include "mincost/mincost.hpp"

namespace flowlink::tools {

// Writes eight numbers for every chain whose source arc carries its full
// three units, in the order of the source's arc positions after the solve:
// the chain's two links as (y, x) start and end points,
// (r.y0, r.x0) -> (r.y1, r.x1) and (r.y1, r.x1) -> (s.y1, s.x1).
// Stops when `out` (out_size doubles) is full. Returns the groups written.
// Time: one pass over the solved arcs.
std::size_t extract_chains(const mincost::MinCostNetwork& solved, const linknet::CostChainNetwork& network,
                           double* out, std::size_t out_size);

// The whole call: builds the costed chain network, writes "myasiout.txt"
// (empty) and "myasiout13.txt", routes flow_amount units through the
// network of that file at minimum cost and extracts the chosen chains into
// out. Every stage polls
// `interrupt`.
void costlink(const linknet::LinkTable& first, const linknet::LinkTable& second, std::int32_t flow_amount,
              linknet::ChainCost rule, double* out, std::size_t out_size, const InterruptPoll& interrupt = {});

}  // namespace flowlink::tools
