// The fixed road of a linking call once its network is built: the network
// file is written whole and renamed into place, and the engine solves the
// network that file describes. Shared by the four linking tools.
//
// The engine is fed the file's lines from memory (the reader's arrays entry,
// with the reader's checks, messages and arc order) while a second thread
// writes the file, so that neither waits for the other. Everything the call
// shows is kept in the order of the old road "write, read back, commit,
// solve": the reader's texts and the solver's reports wait until the file is
// whole and committed, and a failed write ends the call with its own error
// alone, whatever the solve did.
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
// 0. `interrupt` is polled from the calling thread only; Interrupted leaves
// no temporary file behind.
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

// The engines' input as the file's lines, in the file's order: what the
// writers write and what the arrays entries of the readers take.
std::vector<maxflow::FlowArcLine> max_flow_lines(const linknet::ArcTable<linknet::LinkArc>& table,
                                                 const InterruptPoll& interrupt = {});
std::vector<mincost::ArcLine> min_cost_lines(const linknet::ArcTable<linknet::CostLinkArc>& table,
                                             const InterruptPoll& interrupt = {});
// Where the file of a max-flow problem has its lines.
maxflow::FlowLinePlaces max_flow_line_places(const linknet::CommentLines& comments);

// The flow amount judged as a double before it is truncated: finite, from
// 0 to below 2^31.
std::int32_t flow_amount_of(double value);

}  // namespace flowlink::pipeline
