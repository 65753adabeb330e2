// The fixed road of a linking call once its network is built: list the
// file's lines from the table, write them as the network file, hand the
// same lines to the engine's reader (its arrays entry: the reader's checks,
// messages, line numbers and arc order, without re-parsing the text just
// written), rename the file into place, solve. Shared by the four linking
// tools.
//
// The file is written from the listed lines in order, so neither the write
// nor the reader gathers arcs from the table's pool. It is written before
// the reader runs, on the calling thread: a second thread writing it while
// the engine builds its network and solves was measured slower at 10^6
// arcs, the two threads contending for the caches and the kernel's page
// lists (the engine's network build took 50-70 ms longer, more than the
// whole write takes alone).
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "common/interrupt.hpp"
#include "linknet/network_file.hpp"
#include "linknet/store.hpp"
#include "linknet/writers.hpp"
#include "maxflow/maxflow.hpp"
#include "mincost/mincost.hpp"

namespace flowlink::pipeline {

// The network file every linking call leaves behind, and its side files.
inline constexpr const char* NETWORK_FILE = "myasiout13.txt";
inline constexpr const char* SIDE_FILE = "myasiout.txt";
inline constexpr const char* RESULT_SIDE_FILES[2] = {"fprintf1.out", "fprintf2.out"};

// A built max-flow network and the head of its file (linknet/writers.hpp).
struct MaxFlowProblem {
    const linknet::ArcTable<linknet::LinkArc>& table;
    std::int32_t node_count;
    std::int32_t source;
    std::int32_t sink;
    const linknet::CommentLines& comments;
    // Called once the file's lines are taken from the table, before the
    // engine's network is made: the caller may free what it needs no more.
    std::function<void()> lines_taken = {};
};

// A built min-cost network, its flow amount and the head of its file.
struct MinCostProblem {
    const linknet::ArcTable<linknet::CostLinkArc>& table;
    std::int32_t node_count;
    std::int32_t source;
    std::int32_t sink;
    std::int32_t flow_amount;
    const linknet::CommentLines& comments;
    std::function<void()> lines_taken = {};  // as in MaxFlowProblem
};

// Writes the network's file and returns its maximum flow value, as reading
// the file back would give it (the same reports through `print`, the same
// refusals). A table without arcs is written but not solved: its value is
// 0. Listing, writing, reading and solving poll `interrupt`; Interrupted
// leaves no temporary file behind.
double solve_max_flow(const MaxFlowProblem& problem, const maxflow::ReportSink& print,
                      const InterruptPoll& interrupt = {});

// Writes the network's file and solves it at minimum cost; the solved
// network goes to `extract` once the file is in place. A table without arcs
// is written but not solved: with a positive flow amount it cannot carry the
// flow, with none `extract` sees an empty network. Polls `interrupt` as
// solve_max_flow does.
void solve_min_cost(const MinCostProblem& problem,
                    const std::function<void(const mincost::MinCostNetwork&)>& extract,
                    const InterruptPoll& interrupt = {});

// The road itself, for a table with arcs: lists the file's lines, writes
// the network file from them and makes the engine's network from the same
// lines, as reading the file back would (reports, warnings, refusals); the
// file is put in place also when that fails. `lines_taken` runs once the
// lines are listed.
maxflow::MaxFlowNetwork write_max_flow_network(const MaxFlowProblem& problem, const maxflow::ReportSink& print,
                                               const InterruptPoll& interrupt = {});
mincost::MinCostNetwork write_min_cost_network(const MinCostProblem& problem, const mincost::ReaderOutput& output,
                                               const InterruptPoll& interrupt = {});

// The engines' input as the file's lines, in the file's order: what the
// writers write and what the arrays entries of the readers take.
std::vector<maxflow::FlowArcLine> max_flow_lines(const linknet::ArcTable<linknet::LinkArc>& table,
                                                 const InterruptPoll& interrupt = {});
std::vector<mincost::PlainArcLine> min_cost_lines(const linknet::ArcTable<linknet::CostLinkArc>& table,
                                             const InterruptPoll& interrupt = {});
// Where the file of a max-flow problem has its lines.
maxflow::FlowLinePlaces max_flow_line_places(const linknet::CommentLines& comments);

// The flow amount judged as a double before it is truncated: finite, from
// 0 to below 2^31.
std::int32_t flow_amount_of(double value);

}  // namespace flowlink::pipeline
