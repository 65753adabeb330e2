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

// Calls f(arc) for every arc a file lists, in the file's order: by
// increasing tail, arcs of one tail newest first, an arc once (from its
// tail's bucket) and none that touches node 0.
template <class Arc, class F>
void for_each_written_arc(const ArcTable<Arc>& table, F&& f)
{
    table.for_each_by_tail([&](const Arc& a) {
        if (a.tail != 0 && a.head != 0) f(a);
    });
}

// The arc count of the problem line: the arcs for_each_written_arc lists.
template <class Arc>
std::int64_t written_arc_count(const ArcTable<Arc>& table)
{
    return std::int64_t{table.arc_count()} - table.arcs_at_node_zero();
}

// The lines of a file before its first arc line: the comments, the problem
// line and the two node lines (each line shorter than a reader's piece).
std::int64_t lines_before_arcs(const CommentLines& comments);
// Where the problem line stands (1 for the first line of the file).
std::int64_t problem_line_number(const CommentLines& comments);

// The parts of the files below, for writers that take the arc lines from
// elsewhere than a table: everything before the first arc line, then one
// arc line each.
void write_max_flow_head(NetworkFile& out, std::int32_t node_count, std::int64_t arcs, std::int32_t source,
                         std::int32_t sink, const CommentLines& comments);
void write_max_flow_arc(NetworkFile& out, std::int64_t tail, std::int64_t head, std::int64_t capacity);
void write_min_cost_head(NetworkFile& out, std::int32_t node_count, std::int64_t arcs, std::int32_t source,
                         std::int32_t sink, std::int32_t flow_amount, const CommentLines& comments);
void write_min_cost_arc(NetworkFile& out, std::int64_t tail, std::int64_t head, std::int64_t capacity,
                        std::int64_t cost);

// "p max N A", "n source s", "n sink t", then "a tail head capacity".
void write_max_flow(NetworkFile& out, const ArcTable<LinkArc>& table, std::int32_t node_count,
                    std::int32_t source, std::int32_t sink, const CommentLines& comments);

// "p min N A", "n source F", "n sink -F", then "a tail head 0 capacity cost".
void write_min_cost(NetworkFile& out, const ArcTable<CostLinkArc>& table, std::int32_t node_count,
                    std::int32_t source, std::int32_t sink, std::int32_t flow_amount,
                    const CommentLines& comments);

}  // namespace flowlink::linknet
