// The chain network of two link tables: wherever a first-table link ends at
// the point where a second-table link begins (the same point node: equal key
// texts of both coordinates), the two links form a chain of three points.
// Each chain node is fed 3 units by the source and reaches its three point
// nodes; each point node passes 1 unit through its exit node to the sink.
// Invariant: node numbers are given in order of first lookup, heads before
// tails, arcs made in one fixed order per chain, so a table gives the same
// network, byte for byte, on every run.
// Time: O(M1 + M2) hash lookups plus a constant number of dictionary, table
// and registry operations per chain.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/interrupt.hpp"
#include "linknet/store.hpp"

namespace flowlink::linknet {

// A link table as the host passes it: column-major doubles, at least six
// columns (x0, y0, x1, y1, w0, w1); only the first six are read.
struct LinkTable {
    const double* data = nullptr;
    std::size_t rows = 0;

    double x0(std::size_t i) const { return data[i]; }
    double y0(std::size_t i) const { return data[i + rows]; }
    double x1(std::size_t i) const { return data[i + 2 * rows]; }
    double y1(std::size_t i) const { return data[i + 3 * rows]; }
    double w0(std::size_t i) const { return data[i + 4 * rows]; }
    double w1(std::size_t i) const { return data[i + 5 * rows]; }
};

// Initial bucket count of the chain tables; they grow past it on demand.
inline constexpr std::int32_t CHAIN_TABLE_SLOTS = 100000;

struct ChainNetwork {
    // The max-flow tools read no arc back by its id.
    ArcTable<LinkArc> table{CHAIN_TABLE_SLOTS, false, ArcTable<LinkArc>::Records::filed_only};
    NodeRegistry registry;
    std::int32_t source_number = 2;
    std::int32_t sink_number = 1;
};

// Which chain cost a build of the min-cost tool uses: the standard one, or
// the plain one without the steadiness factor of the point values.
enum class ChainCost { standard, plain };

struct CostChainNetwork {
    ArcTable<CostLinkArc> table{CHAIN_TABLE_SLOTS, false};
    PayloadStore payloads;  // a chain's three points, on its source arc
    CostNodeRegistry registry;
    std::int32_t source_number = 1;
    std::int32_t sink_number = 2;
};

// The preference (cost) of the chain of first-table row r and second-table
// row s: 0 for the straightest, most evenly spaced, steadiest chain, up to
// 100. W = ((1 + cosine) / 2) * (2 * balance) * steadiness (the plain rule
// leaves out steadiness), with the cosine clamped to [-1, 1] and the balance
// to at most 0.5; p = 100 - floor(100 * W) for 0 <= W <= 1, else 100. A NaN
// point value gives 100 under the standard rule; the plain rule reads no
// values.
std::int32_t chain_preference(const LinkTable& first, std::size_t r, const LinkTable& second, std::size_t s,
                              ChainCost rule);

// Both poll `interrupt` at a bounded interval (Interrupted ends the build).
ChainNetwork build_link_network(const LinkTable& first, const LinkTable& second,
                                const InterruptPoll& interrupt = {});
CostChainNetwork build_cost_link_network(const LinkTable& first, const LinkTable& second, ChainCost rule,
                                         const InterruptPoll& interrupt = {});

// ---- networks of one candidate-link table

// The matching network of maxlinkb: "wasted" 0, "sink" 1, "source" 2, then
// the first-point nodes "x&y" and second-point nodes "x&&y" by point.
struct MatchingNetwork {
    ArcTable<LinkArc> table;
    NodeRegistry registry;
    std::int32_t source_number = 2;
    std::int32_t sink_number = 1;
};

// Three arcs per row: source -> first point (capacity 1), first point ->
// second point (capacity 1, preference the squared length), second point
// -> sink. Of two rows joining the same points the shorter link stays.
// Time: O(rows) lookups and table insertions.
MatchingNetwork build_matching_network(const LinkTable& links, const InterruptPoll& interrupt = {});

// One displacement (sx, sy, ex, ey) per link row: column-major, rows of the
// link table, at least four columns.
struct DisplacementTable {
    const double* data = nullptr;
    std::size_t rows = 0;

    double length(std::size_t i) const;
};

// The assignment network of costlinkb: "wasted" 0, "source" 1, "sink" 2,
// then by point the nodes P "x&y" and Q "x&dy" of a link's first point and
// A "x&&y" of its second.
struct AssignmentNetwork {
    ArcTable<CostLinkArc> table{CHAIN_TABLE_SLOTS, true};
    PayloadStore payloads;  // a link's points, on its exit and arrival arcs
    CostNodeRegistry registry;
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
AssignmentNetwork build_assignment_network(const LinkTable& links, const DisplacementTable& moves,
                                           double end_factor, const InterruptPoll& interrupt = {});

}  // namespace flowlink::linknet
