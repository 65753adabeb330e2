// The max-flow engine: a DIMACS maximum-flow reader and a highest-label
// push-relabel solver with gap and global relabelling.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "common/huge_pages.hpp"
#include "common/interrupt.hpp"
#include "common/poll_ticks.hpp"

namespace flowlink::maxflow {

// Prints a reader's report (the host's console in the tools).
using ReportSink = std::function<void(std::string_view)>;

// Arc positions are 32-bit: a network holds at most 2^31 - 1 arc records
// (2 per arc line), which the reader checks.
struct FlowArc {
    std::int32_t residual = 0;
    std::int32_t head = 0;     // node index
    std::int32_t reverse = 0;  // arc position of the opposite direction
    bool operator==(const FlowArc&) const = default;
};

// The network as read, and nothing of a solve but the residuals. Node k is
// input id min_id + k, for k < n. Arc line k of the input (0-based, in file
// order) is the forward record arcs[arc_of_line[k]], leaving its tail with
// its capacity as residual, and that record's reverse, leaving its head
// with residual 0; a forward record's tail is the head of its reverse.
struct MaxFlowNetwork {
    std::int32_t n = 0;
    std::int64_t m = 0;  // arc lines announced
    std::int32_t min_id = 0;
    std::int32_t source = 0;  // node indices
    std::int32_t sink = 0;
    // Node v's arcs are arcs[first_arc[v]] .. arcs[first_arc[v + 1] - 1];
    // n + 1 entries, first_arc[n] = 2m.
    std::vector<std::int32_t> first_arc;
    // The arc arrays, in huge pages where the system has them: a solve looks
    // them up at random.
    HugePageVector<FlowArc> arcs;  // 2 per arc line, grouped by tail
    HugePageVector<std::int32_t> arc_of_line;  // m entries
    bool operator==(const MaxFlowNetwork&) const = default;
};

// Reads a DIMACS max-flow file. At the first failed check the report
// "\nline <k> of input - <message>\n" goes to `report` and BadFile is thrown
// with that report (what(): the report without line breaks). A file that
// cannot be opened is FileError("file didn't open.").
//
// Besides the checks of the grammar, a read fails when the file ends before
// its problem line, before both node lines, or with fewer arc lines than
// announced; when the arc lines span more than 2^31 - 1 ids; when their arc
// records (2 per line) would number more than 2^31 - 1, which is reported as
// lack of memory; when the source
// is the sink; and when a capacity is negative. A read that succeeds gives a
// network the solver accepts: n >= 2, source != sink, capacities >= 0.
//
// Time and memory: linear in the size of the file and in the id span of the
// arc lines; the node count of the problem line bounds ids only. `interrupt`
// is polled per megabyte read and between the passes that group the arcs.
MaxFlowNetwork read_max_flow_file(const std::filesystem::path& path, const ReportSink& report,
                                  const InterruptPoll& interrupt = {});
// The same grammar on bytes in memory.
MaxFlowNetwork parse_max_flow(std::string_view text, const ReportSink& report);

// A max-flow problem as arrays, for callers that do without re-reading the
// file they wrote: the arc lines in the file's order, and where the file
// has its lines, as the reader numbers them in its reports.
// The numbers fit 32 bits, as the linking tools write them (12 bytes a line).
struct FlowArcLine {
    std::int32_t tail = 0, head = 0, capacity = 0;
};
struct FlowLinePlaces {
    std::int64_t problem = 1;      // "p max <node_count> <arcs.size()>"
    std::int64_t source = 2;       // "n <source> s"
    std::int64_t sink = 3;         // "n <sink> t"
    std::int64_t before_arcs = 3;  // the arc lines follow, one a line, and end the file
};
// The network read_max_flow_file builds from the file of that problem:
// the same checks, reports (with the same line numbers) and arc order,
// without the text. Polls `interrupt` as the reader does.
MaxFlowNetwork max_flow_network(std::int64_t node_count, std::int64_t source, std::int64_t sink,
                                std::span<const FlowArcLine> arcs, const FlowLinePlaces& places,
                                const ReportSink& report, const InterruptPoll& interrupt = {});

// The work a max-flow solve did between two breadth-first relabellings (a
// phase ends at each of them, the last one with the solve). Two solves that
// take the same steps count the same work.
struct MaxFlowPhaseWork {
    std::int64_t discharges = 0;
    std::int64_t pushes = 0;
    std::int64_t relabels = 0;
    std::int64_t relabel_arcs = 0;  // arcs scanned by the relabels
    std::int64_t cut_offs = 0;      // relabels that gave label n
    std::int64_t gaps = 0;
    std::int64_t gap_nodes = 0;     // nodes the gaps cut off
    std::int64_t labelled = 0;      // nodes the closing relabelling reached
};

// Highest-label push-relabel computing a maximum preflow of a network it
// solves in place: the residuals of the network's arc records are the
// preflow's, the solver keeps the rest of its working state (per node: the
// current arc, excess, label and bucket links; the label buckets and the
// queue of the breadth-first relabellings).
//
// Keeps valid distance labels: d(sink) = 0, d(v) <= d(w) + 1 for every
// residual arc v->w between labels below n, and d = n only for nodes that
// cannot reach the sink (the source from the start). Active nodes (positive
// excess, label below n) are discharged highest label first; the gap
// heuristic and a periodic breadth-first relabelling from the sink keep the
// labels close to the exact distances. The residual arcs describe a maximum
// preflow when solve() returns: excess left at nodes cut off from the sink is
// not sent back to the source.
//
// Queries after solve(): flow_value() (the sink's excess), excess(v),
// label(v) and current_arc(v) of a node, and flow(line) of an input arc
// line. Every record's residual plus its reverse's stays what the reader
// gave the pair (the capacity), so a line's flow is its reverse record's
// residual, read in O(1) without a copy of the capacities.
//
// Time: O(n^2 sqrt(m)); memory: 36 bytes a node beside the network. solve()
// allocates nothing.
// Reference: Ahuja, Magnanti and Orlin, "Network Flows" (1993), chapter 7,
// the highest-label preflow-push algorithm.
class MaxFlowSolver {
public:
    // The network must come from a successful read: n >= 2, source != sink,
    // capacities >= 0, and arcs.size() == 2 * m. It must outlive the solver,
    // whose queries read its records.
    explicit MaxFlowSolver(MaxFlowNetwork& network, float update_frequency = 0.5f);
    // Polled from solve() at a bounded interval of discharges and relabelling
    // steps; Interrupted ends the solve, the network left half solved.
    void set_interrupt(const InterruptPoll& interrupt) { ticks_ = PollTicks(interrupt); }
    // Allocates the node states, queue and buckets and sets up the initial
    // preflow; false when memory ran out.
    bool prepare();
    void solve();
    double flow_value() const;

    // Node v's state (v < n), as the last solve() left it; the flow on
    // input arc line `line` (0-based, below m). Out of range:
    // std::out_of_range.
    std::int64_t excess(std::int32_t v) const { return node(v).excess; }
    std::int32_t label(std::int32_t v) const { return node(v).d; }
    std::int32_t current_arc(std::int32_t v) const { return node(v).current_arc; }
    std::int32_t flow(std::int64_t line) const;

    // Breadth-first relabellings run by the last solve().
    std::int64_t global_relabel_count() const noexcept { return global_relabels_; }
    // The work of the last solve, one record per phase (global_relabel_count()
    // + 1 of them).
    const std::vector<MaxFlowPhaseWork>& work() const noexcept { return work_; }

private:
    // A node's working state; entry n ends every bucket list.
    struct NodeState {
        std::int64_t excess = 0;
        std::int32_t current_arc = 0;
        std::int32_t d = 0;
        std::int32_t bucket_next = 0;
        std::int32_t bucket_prev = 0;
    };

    // The nodes of one label: `active` (positive excess, singly linked) and
    // `inactive` (no excess, doubly linked); an empty list holds end_node_.
    struct LabelBucket {
        std::int32_t active = 0;
        std::int32_t inactive = 0;
    };

    const NodeState& node(std::int32_t v) const;
    void discharge(std::int32_t i);
    void relabel(std::int32_t i);
    void gap_relabel(std::int32_t l);
    void global_relabel();

    void push_active(std::int32_t v);
    void push_inactive(std::int32_t v);
    void remove_inactive(std::int32_t v);
    std::int32_t pop_active(LabelBucket& bucket);
    void enqueue(std::int32_t v);
    std::int32_t dequeue();

    MaxFlowNetwork& network_;
    float update_frequency_;
    HugePageVector<NodeState> nodes_;      // n + 1
    HugePageVector<LabelBucket> buckets_;  // n + 2, one per label
    std::vector<std::int32_t> bfs_queue_;  // circular, n slots
    std::size_t queue_read_ = 0;
    std::size_t queue_write_ = 0;
    std::int32_t end_node_ = 0;  // n: terminates every bucket list
    std::int32_t active_max_ = 0;  // highest label whose active list may be non-empty
    std::int32_t active_min_ = 0;  // lowest such label
    std::int32_t label_max_ = 0;   // highest label of any listed node
    std::int64_t work_since_update_ = 0;
    std::int64_t work_limit_ = 0;  // 6n + m
    std::int64_t global_relabels_ = 0;
    std::vector<MaxFlowPhaseWork> work_;
    MaxFlowPhaseWork* phase_ = nullptr;  // work_.back()
    double flow_value_ = 0.0;
    PollTicks ticks_;
};

}  // namespace flowlink::maxflow
