// From a maximum preflow to a maximum flow of the same value.
#pragma once

#include <cstdint>
#include <vector>

namespace flowlink::cli {

// Arcs with their capacities and flows, indexed by arc number; nodes are
// 0 .. n - 1.
struct FlowGraph {
    std::int32_t n = 0;
    std::vector<std::int32_t> tail;
    std::vector<std::int32_t> head;
    std::vector<std::int64_t> capacity;
    std::vector<std::int64_t> flow;

    std::size_t arc_count() const noexcept { return tail.size(); }
    void add_arc(std::int32_t from, std::int32_t to, std::int64_t cap, std::int64_t units)
    {
        tail.push_back(from);
        head.push_back(to);
        capacity.push_back(cap);
        flow.push_back(units);
    }
};

// Sends the excess stranded at nodes other than the source and the sink
// back to the source, turning a preflow into a flow; the sink's inflow, the
// flow value, is left as it is. No arc out of the sink may carry flow, as in
// every preflow that push-relabel leaves (it never discharges the sink).
//
// First a depth-first search over the arcs that carry flow cancels every
// cycle it closes (lowering the flow around the cycle by its smallest flow),
// which leaves those arcs acyclic and finishes every node after the nodes it
// sends flow to. Then, in that finishing order, each node with positive
// excess lowers the flow on its incoming arcs until its excess is 0; this
// moves the excess to nodes finished later, and in the end to the source.
//
// Invariant: every flow stays within 0 and its old value, so capacities are
// respected, and no node but the source gets a negative excess.
// Time: O(n m) (each cycle cancelled empties an arc and costs O(n)); memory
// O(n + m).
// Reference: Ahuja, Magnanti and Orlin, "Network Flows" (1993), chapter 7,
// converting a maximum preflow into a maximum flow.
void return_stranded_excess(FlowGraph& graph, std::int32_t source, std::int32_t sink);

// Checks that every flow lies within 0 and its capacity and that the flow is
// conserved at every node but the source and the sink; returns the flow
// value (the sink's net inflow, which then equals the source's net outflow).
// std::logic_error naming the first node or arc that fails.
std::int64_t checked_flow_value(const FlowGraph& graph, std::int32_t source, std::int32_t sink);

}  // namespace flowlink::cli
