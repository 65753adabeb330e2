// maxlinkb: the largest set of candidate links that uses no point twice, as
// a maximum flow source -> first point -> second point -> sink.
#pragma once

#include <cstdint>

#include "common/interrupt.hpp"
#include "linknet/builder.hpp"
#include "linknet/store.hpp"
#include "maxflow/maxflow.hpp"

namespace flowlink::tools {

struct MatchingNetwork {
    linknet::ArcTable<linknet::LinkArc> table;
    linknet::NodeRegistry registry;
    std::int32_t source_number = 2;
    std::int32_t sink_number = 1;
};

// Three arcs per row: source -> first point (capacity 1), first point ->
// second point (capacity 1, preference the squared length), second point
// -> sink. Of two rows joining the same points the shorter link stays.
// Time: O(rows) dictionary lookups and table insertions.
MatchingNetwork build_matching_network(const linknet::LinkTable& links, const InterruptPoll& interrupt = {});

// Builds, writes "myasiout13.txt", reads it back and returns the maximum
// matching size. Every stage polls `interrupt`.
double maxlinkb(const linknet::LinkTable& links, const maxflow::ReportSink& print,
                const InterruptPoll& interrupt = {});

}  // namespace flowlink::tools
