// The fixed road of a linking call once its network is built: write the
// network file, read it back with the engine's reader, rename it into
// place, solve. Shared by the four linking tools.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "common/interrupt.hpp"
#include "linknet/network_file.hpp"
#include "maxflow/maxflow.hpp"
#include "mincost/mincost.hpp"

namespace flowlink::pipeline {

// The network file every linking call leaves behind, and its side files.
inline constexpr const char* NETWORK_FILE = "myasiout13.txt";
inline constexpr const char* SIDE_FILE = "myasiout.txt";
inline constexpr const char* RESULT_SIDE_FILES[2] = {"fprintf1.out", "fprintf2.out"};

using WriteNetwork = std::function<void(linknet::NetworkFile&)>;

// Writes the network, reads it back and returns its maximum flow value. A
// network without arcs is written but not read: its value is 0. Writing,
// reading and solving poll `interrupt`; Interrupted leaves no temporary
// file behind.
double solve_max_flow(const WriteNetwork& write, bool has_arcs, const maxflow::ReportSink& print,
                      const InterruptPoll& interrupt = {});

// Writes the network, reads it back and solves it at minimum cost; the
// solved network goes to `extract`. A network without arcs is written but
// not read: with a positive flow amount it cannot carry the flow, with none
// `extract` sees an empty network. Polls `interrupt` as solve_max_flow does.
void solve_min_cost(const WriteNetwork& write, bool has_arcs, std::int32_t flow_amount,
                    const std::function<void(const mincost::MinCostNetwork&)>& extract,
                    const InterruptPoll& interrupt = {});

// The flow amount judged as a double before it is truncated: finite, from
// 0 to below 2^31.
std::int32_t flow_amount_of(double value);

}  // namespace flowlink::pipeline
