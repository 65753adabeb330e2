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

// One arc line, formatted in place and handed to the file in one write.
class Line {
public:
    Line& text(std::string_view t)
    {
        std::copy(t.begin(), t.end(), end_);
        end_ += t.size();
        return *this;
    }
    Line& number(std::int64_t v)
    {
        end_ = std::to_chars(end_, buf_ + sizeof buf_, v).ptr;
        return *this;
    }
    std::string_view view() const { return {buf_, static_cast<std::size_t>(end_ - buf_)}; }

private:
    char buf_[96];  // "a" and five numbers of at most 11 characters, spaces, newline
    char* end_ = buf_;
};

// Calls f(arc) for every arc a file lists: buckets in increasing order,
// entries front to back, an arc taken from its tail's bucket only (so an
// undirected table lists it once) and left out when it touches node 0.
template <class Arc, class F>
void for_each_written_arc(const ArcTable<Arc>& table, F&& f)
{
    const std::int32_t slots = table.slot_count();
    for (std::int32_t k = 0; k < slots; ++k)
        table.for_each_in_bucket(k, [&](const Arc& a) {
            if (a.tail != 0 && a.head != 0 && a.tail == k) f(a);
        });
}

template <class Arc>
std::int64_t written_arc_count(const ArcTable<Arc>& table)
{
    std::int64_t count = 0;
    for_each_written_arc(table, [&](const Arc&) { ++count; });
    return count;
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

void write_max_flow(NetworkFile& out, const ArcTable<LinkArc>& table, std::int32_t node_count,
                    std::int32_t source, std::int32_t sink, const CommentLines& comments)
{
    write_lines(out, comments.head);
    write_problem_line(out, "max", node_count, written_arc_count(table));
    write_lines(out, comments.middle);
    write_node_line(out, source, "s");
    write_node_line(out, sink, "t");
    write_lines(out, comments.tail);
    for_each_written_arc(table, [&](const LinkArc& a) {
        out.write(
            Line().text("a ").number(a.tail).text(" ").number(a.head).text(" ").number(a.capacity).text("\n").view());
    });
}

void write_min_cost(NetworkFile& out, const ArcTable<CostLinkArc>& table, std::int32_t node_count,
                    std::int32_t source, std::int32_t sink, std::int32_t flow_amount,
                    const CommentLines& comments)
{
    write_lines(out, comments.head);
    write_problem_line(out, "min", node_count, written_arc_count(table));
    write_lines(out, comments.middle);
    write_node_line(out, source, std::int64_t{flow_amount});
    write_node_line(out, sink, -std::int64_t{flow_amount});  // 64 bits: -INT32_MIN has no int32
    write_lines(out, comments.tail);
    for_each_written_arc(table, [&](const CostLinkArc& a) {
        // The lower bound is always written as 0.
        out.write(Line()
                      .text("a ")
                      .number(a.tail)
                      .text(" ")
                      .number(a.head)
                      .text(" 0 ")
                      .number(a.capacity)
                      .text(" ")
                      .number(a.cost)
                      .text("\n")
                      .view());
    });
}

}  // namespace flowlink::linknet
