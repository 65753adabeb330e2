// DIMACS writers of the link networks. Arc lines come ordered by tail
// number, arcs of one tail newest first (the bucket order of the table);
// an arc is written once, from its tail's bucket, and arcs touching node 0
// are left out. The arc count on the problem line is the number of arc
// lines. Numbers are plain decimal. Time: O(buckets + entries).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "linknet/network_file.hpp"
#include "linknet/store.hpp"

namespace flowlink::linknet {

// The comment lines of a file: five before the problem line, two between it
// and the node lines, two after the node lines.
struct CommentLines {
    std::array<std::string_view, 5> head;
    std::array<std::string_view, 2> middle;
    std::array<std::string_view, 2> tail;
};

extern const CommentLines MAXLINK_COMMENTS;
extern const CommentLines MAXLINKB_COMMENTS;
extern const CommentLines COSTLINK_COMMENTS;
extern const CommentLines COSTLINKB_COMMENTS;

// The node count of the problem line: the largest registered number, or 2
// (the largest fixed node) when nothing is registered.
std::int32_t problem_node_count(const NodeRegistry& registry);
std::int32_t problem_node_count(const CostNodeRegistry& registry);

// "p max N A", "n source s", "n sink t", then "a tail head capacity".
void write_max_flow(NetworkFile& out, const ArcTable<LinkArc>& table, std::int32_t node_count,
                    std::int32_t source, std::int32_t sink, const CommentLines& comments);

// "p min N A", "n source F", "n sink -F", then "a tail head 0 capacity cost".
void write_min_cost(NetworkFile& out, const ArcTable<CostLinkArc>& table, std::int32_t node_count,
                    std::int32_t source, std::int32_t sink, std::int32_t flow_amount,
                    const CommentLines& comments);

}  // namespace flowlink::linknet
