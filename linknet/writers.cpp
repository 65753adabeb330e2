#include "linknet/writers.hpp"

#include <algorithm>
#include <charconv>

namespace flowlink::linknet {

const CommentLines MAXLINK_COMMENTS = {
    {"c", "c        This is a simple example file to demonstrate the",
     "c     DIMACS input file format for maxflow problems.", "c", "c problem line :"},
    {"c", "c node descriptor lines :"},
    {"c", "c arc descriptor lines :"},
};

const CommentLines MAXLINKB_COMMENTS = {
    {"c", "c        ate the", "c     roblems.", "c", "c probne :"},
    {"c", "c nones :"},
    {"c", "c ares :"},
};

const CommentLines COSTLINK_COMMENTS = {
    {"c", "c        This is a simple example file to demonstrate the",
     "c     DIMACS input file format for minimum-cost flow problems.", "c", "c problem line :"},
    {"c", "c node descriptor lines :"},
    {"c", "c arc descriptor lines :"},
};

const CommentLines COSTLINKB_COMMENTS = {
    {"c", "c        e the", "c     bms.", "c", "c pre :"},
    {"c", "c noes :"},
    {"c", "c arc descriptor lines :"},
};

namespace {

// Formats one arc line into the file's buffer: "a", then each number after
// one space, then a newline.
template <std::size_t N>
void write_arc_line(NetworkFile& out, const std::array<std::int64_t, N>& numbers)
{
    // "a", N numbers of at most 20 characters with their spaces, newline.
    constexpr std::size_t LONGEST = 2 + 21 * N;
    char* const start = out.room(LONGEST);
    char* p = start;
    *p++ = 'a';
    for (const std::int64_t v : numbers) {
        *p++ = ' ';
        p = std::to_chars(p, start + LONGEST, v).ptr;
    }
    *p++ = '\n';
    out.wrote(static_cast<std::size_t>(p - start));
}

template <std::size_t N>
void write_lines(NetworkFile& out, const std::array<std::string_view, N>& lines)
{
    for (const auto line : lines) {
        out.write(line);
        out.write("\n");
    }
}

void write_problem_line(NetworkFile& out, std::string_view kind, std::int32_t node_count, std::int64_t arcs)
{
    out.write("p ");
    out.write(kind);
    out.write(" ");
    out.write_int(node_count);
    out.write(" ");
    out.write_int(arcs);
    out.write("\n");
}

void write_node_line(NetworkFile& out, std::int32_t node, std::string_view what)
{
    out.write("n ");
    out.write_int(node);
    out.write(" ");
    out.write(what);
    out.write("\n");
}

void write_node_line(NetworkFile& out, std::int32_t node, std::int64_t supply)
{
    out.write("n ");
    out.write_int(node);
    out.write(" ");
    out.write_int(supply);
    out.write("\n");
}

}  // namespace

std::int32_t problem_node_count(const NodeRegistry& registry)
{
    return registry.empty() ? 2 : registry.largest();
}

std::int32_t problem_node_count(const CostNodeRegistry& registry)
{
    return registry.empty() ? 2 : registry.largest();
}

std::int64_t problem_line_number(const CommentLines& comments)
{
    return static_cast<std::int64_t>(comments.head.size()) + 1;
}

std::int64_t lines_before_arcs(const CommentLines& comments)
{
    return problem_line_number(comments) + static_cast<std::int64_t>(comments.middle.size()) + 2 +
           static_cast<std::int64_t>(comments.tail.size());
}

void write_max_flow_head(NetworkFile& out, std::int32_t node_count, std::int64_t arcs, std::int32_t source,
                         std::int32_t sink, const CommentLines& comments)
{
    write_lines(out, comments.head);
    write_problem_line(out, "max", node_count, arcs);
    write_lines(out, comments.middle);
    write_node_line(out, source, "s");
    write_node_line(out, sink, "t");
    write_lines(out, comments.tail);
}

void write_max_flow_arc(NetworkFile& out, std::int64_t tail, std::int64_t head, std::int64_t capacity)
{
    write_arc_line<3>(out, {tail, head, capacity});
}

void write_min_cost_head(NetworkFile& out, std::int32_t node_count, std::int64_t arcs, std::int32_t source,
                         std::int32_t sink, std::int32_t flow_amount, const CommentLines& comments)
{
    write_lines(out, comments.head);
    write_problem_line(out, "min", node_count, arcs);
    write_lines(out, comments.middle);
    write_node_line(out, source, std::int64_t{flow_amount});
    write_node_line(out, sink, -std::int64_t{flow_amount});  // 64 bits: -INT32_MIN has no int32
    write_lines(out, comments.tail);
}

void write_min_cost_arc(NetworkFile& out, std::int64_t tail, std::int64_t head, std::int64_t capacity,
                        std::int64_t cost)
{
    // The lower bound is always written as 0.
    write_arc_line<5>(out, {tail, head, 0, capacity, cost});
}

void write_max_flow(NetworkFile& out, const ArcTable<LinkArc>& table, std::int32_t node_count,
                    std::int32_t source, std::int32_t sink, const CommentLines& comments)
{
    write_max_flow_head(out, node_count, written_arc_count(table), source, sink, comments);
    for_each_written_arc(table, [&](const LinkArc& a) { write_max_flow_arc(out, a.tail, a.head, a.capacity); });
}

void write_min_cost(NetworkFile& out, const ArcTable<CostLinkArc>& table, std::int32_t node_count,
                    std::int32_t source, std::int32_t sink, std::int32_t flow_amount,
                    const CommentLines& comments)
{
    write_min_cost_head(out, node_count, written_arc_count(table), source, sink, flow_amount, comments);
    for_each_written_arc(table, [&](const CostLinkArc& a) { write_min_cost_arc(out, a.tail, a.head, a.capacity, a.cost); });
}

}  // namespace flowlink::linknet
