#include "linknet/builder.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.hpp"
#include "common/poll_ticks.hpp"
#include "linknet/point_keys.hpp"
#include "linknet/value_text.hpp"

namespace flowlink::linknet {

namespace {

// Keys are numbers here (point_keys.hpp): "x&y", the point node of (x, y),
// is the point's id in the point kind; "x&dy", its exit node, the same id in
// the exit kind; a chain node's key "P(r0)&P(r1)&P(s1)" the three point ids.
// A value text never starts with 'd' nor holds '&', so no two kinds share a
// text, and a chain key's three parts are the texts of three points.

// The second-table rows grouped by the point of their first point, each
// group in row order (a counting sort by point id), so building costs one
// point lookup per row. A point with a NaN coordinate continues no link and
// is left out (NaN equals nothing, not even NaN).
class ChainIndex {
public:
    ChainIndex(const LinkTable& second, PointIds& points, PollTicks& ticks)
    {
        std::vector<std::int32_t> point_of_row(second.rows, -1);
        for (std::size_t s = 0; s < second.rows; ++s) {
            ticks.tick();
            if (std::isnan(second.x0(s)) || std::isnan(second.y0(s))) continue;
            point_of_row[s] = points.id(second.x0(s), second.y0(s));
        }
        // first_[g] .. first_[g + 1] is the stretch of rows_ beginning at point g.
        first_.assign(static_cast<std::size_t>(points.size()) + 1, 0);
        for (const std::int32_t g : point_of_row)
            if (g != -1) ++first_[static_cast<std::size_t>(g) + 1];
        for (std::size_t g = 1; g < first_.size(); ++g) first_[g] += first_[g - 1];
        rows_.resize(first_.back());
        std::vector<std::size_t> fill(first_.begin(), first_.end() - 1);
        for (std::size_t s = 0; s < second.rows; ++s)
            if (point_of_row[s] != -1) rows_[fill[static_cast<std::size_t>(point_of_row[s])]++] = s;
    }

    // The second-table rows that begin at the point of this id (-1: none),
    // in row order.
    std::span<const std::size_t> continuations(std::int32_t point) const
    {
        if (point < 0 || static_cast<std::size_t>(point) + 1 >= first_.size()) return {};
        const auto k = static_cast<std::size_t>(point);
        return std::span<const std::size_t>(rows_).subspan(first_[k], first_[k + 1] - first_[k]);
    }

private:
    std::vector<std::size_t> first_;
    std::vector<std::size_t> rows_;
};

// The node numbers of one chain of first-table row r and second-table row
// s; s begins at r's second point, so that point's nodes serve both rows.
struct ChainNodes {
    std::int32_t chain;  // T
    std::int32_t point_r0, point_r1, point_s1;  // P(r.x0, r.y0), P(r.x1, r.y1) = P(s.x0, s.y0), P(s.x1, s.y1)
    std::int32_t exit_r0, exit_r1, exit_s1;  // Q of the same three points
};

// The numbers of the point, exit and chain nodes of a build.
class ChainNumbers {
public:
    ChainNumbers(PointIds& points, std::int32_t fixed) : points_(points), numbers_(fixed) {}

    std::int32_t point(std::int32_t id) { return point_.number(numbers_, id, expected()); }
    std::int32_t exit(std::int32_t id) { return exit_.number(numbers_, id, expected()); }
    std::int32_t chain(std::int32_t r0, std::int32_t r1, std::int32_t s1)
    {
        const auto id = static_cast<std::size_t>(
            chains_.id({{static_cast<std::uint64_t>(static_cast<std::uint32_t>(r0)) << 32 | static_cast<std::uint32_t>(r1),
                         static_cast<std::uint64_t>(static_cast<std::uint32_t>(s1))}}));
        if (id == chain_.size()) chain_.push_back(-1);
        return numbers_.number(chain_[id]);
    }
    void reserve(std::size_t chains) { chains_.reserve(chains); }

private:
    // Every point of the tables has its id by the time nodes are numbered.
    std::size_t expected() const { return static_cast<std::size_t>(points_.size()); }

    PointIds& points_;
    NodeNumbers numbers_;
    KindNumbers point_, exit_;
    std::vector<std::int32_t> chain_;  // number by chain id, -1 for none yet
    KeyIds<2> chains_;
};

// Calls f(r, s, nodes) for every chain, r in row order and the rows s that
// continue r in row order. Keys are looked up in the order the ten arcs of
// a chain meet them (heads before tails), so new nodes are numbered T, the
// three point nodes, then the three exit nodes; a node met before keeps its
// number.
template <class F>
void for_each_chain(const LinkTable& first, const LinkTable& second, const ChainIndex& index, PointIds& points,
                    ChainNumbers& numbers, PollTicks& ticks, F&& f)
{
    // Per second-table row: the point id of its second point, made when
    // first needed.
    std::vector<std::int32_t> point_s1(second.rows, -1);
    for (std::size_t r = 0; r < first.rows; ++r) {
        ticks.tick();
        if (std::isnan(first.x1(r)) || std::isnan(first.y1(r))) continue;
        const std::int32_t r1 = points.find(first.x1(r), first.y1(r));
        const auto continuations = index.continuations(r1);
        if (continuations.empty()) continue;
        const std::int32_t r0 = points.id(first.x0(r), first.y0(r));
        for (const std::size_t s : continuations) {
            ticks.tick();
            if (point_s1[s] == -1) point_s1[s] = points.id(second.x1(s), second.y1(s));
            const std::int32_t s1 = point_s1[s];
            ChainNodes nodes{};
            // T joins r's first point and s's two points.
            nodes.chain = numbers.chain(r0, r1, s1);
            nodes.point_r0 = numbers.point(r0);
            nodes.point_r1 = numbers.point(r1);
            nodes.point_s1 = numbers.point(s1);
            nodes.exit_r0 = numbers.exit(r0);
            nodes.exit_r1 = numbers.exit(r1);
            nodes.exit_s1 = numbers.exit(s1);
            f(r, s, nodes);
        }
    }
}

std::size_t count_chains(const LinkTable& first, const ChainIndex& index, const PointIds& points, PollTicks& ticks)
{
    std::size_t chains = 0;
    for (std::size_t r = 0; r < first.rows; ++r) {
        ticks.tick();
        if (std::isnan(first.x1(r)) || std::isnan(first.y1(r))) continue;
        chains += index.continuations(points.find(first.x1(r), first.y1(r))).size();
    }
    return chains;
}

// Sizes the table and the chain keys for the chains ahead, so neither
// regrows while the chains are filed: ten arcs a chain, at most one chain
// node a chain. A network whose arcs could not be numbered in int32 is
// refused here, before anything is allocated for it.
template <class Table>
void make_room(Table& table, ChainNumbers& numbers, std::size_t chains)
{
    if (chains > (std::size_t{LARGEST_NUMBER} + 1) / 10)
        throw BadInput("link network: the tables form more chains than the network can number (" +
                       std::to_string(chains) + ")");
    table.reserve(10 * chains);
    numbers.reserve(chains);
}

// An arc of capacity 1.
CostLinkArc unit_arc(std::int32_t tail, std::int32_t head, std::int32_t cost = 1)
{
    CostLinkArc a;
    a.tail = tail;
    a.head = head;
    a.capacity = 1;
    a.cost = cost;
    return a;
}

// Some buckets per row; the table grows past them when it must.
std::int32_t matching_slots(std::size_t rows)
{
    return static_cast<std::int32_t>(std::min<std::size_t>(5 * rows, 1u << 24));
}

// 1 - spread / largest of the three point values, the spread taken about
// their integer mean (sums in 64 bits, so values near the int32 limits do
// not overflow).
double steadiness(std::int32_t va, std::int32_t vb, std::int32_t vc)
{
    const std::int32_t largest = std::max({va, vb, vc});
    const std::int64_t mean = (std::int64_t{va} + vb + vc) / 3;  // truncates toward zero
    const auto mu = static_cast<double>(mean);
    const double spread = std::sqrt((vc - mu) * (vc - mu) + (vb - mu) * (vb - mu) + (va - mu) * (va - mu));
    return 1 - spread / largest;
}

}  // namespace

std::int32_t chain_preference(const LinkTable& first, std::size_t r, const LinkTable& second, std::size_t s,
                              ChainCost rule)
{
    constexpr std::int32_t WORST = 100;
    const double dxr = first.x1(r) - first.x0(r);
    const double dyr = first.y1(r) - first.y0(r);
    const double dxs = second.x1(s) - second.x0(s);
    const double dys = second.y1(s) - second.y0(s);
    const double lr = std::sqrt(dyr * dyr + dxr * dxr);
    const double ls = std::sqrt(dys * dys + dxs * dxs);
    double cosine = (dyr * dys + dxr * dxs) / (ls * lr);
    double balance = std::sqrt(lr * ls) / (ls + lr);
    // Rounding can carry either a step past its bound, which would give the
    // straightest, most even chain the worst preference. NaN stays NaN.
    if (cosine > 1) cosine = 1;
    if (cosine < -1) cosine = -1;
    if (balance > 0.5) balance = 0.5;
    double w = ((1 + cosine) / 2) * (2 * balance);
    if (rule == ChainCost::standard) {
        const double w0 = first.w0(r), w1 = first.w1(r), w2 = second.w1(s);
        if (std::isnan(w0) || std::isnan(w1) || std::isnan(w2)) return WORST;
        w *= steadiness(to_int32(w0), to_int32(w1), to_int32(w2));
    }
    if (w >= 0 && w <= 1) return WORST - static_cast<std::int32_t>(std::floor(100 * w));
    return WORST;  // also when w is NaN: a link of length 0, or all values 0
}

ChainNetwork build_link_network(const LinkTable& first, const LinkTable& second, const InterruptPoll& interrupt)
{
    PollTicks ticks(interrupt);
    ChainNetwork net;
    // "wasted" 0, which no file line names, "sink" 1, "source" 2.
    net.sink_number = 1;
    net.source_number = 2;
    const std::int32_t source = net.source_number, sink = net.sink_number;
    auto& table = net.table;
    auto& registry = net.registry;
    PointIds points;
    points.reserve(2 * (first.rows + second.rows));
    const ChainIndex index(second, points, ticks);
    ChainNumbers numbers(points, 3);
    make_room(table, numbers, count_chains(first, index, points, ticks));

    for_each_chain(first, second, index, points, numbers, ticks, [&](std::size_t r, std::size_t s, const ChainNodes& n) {
        const std::int32_t p = chain_preference(first, r, second, s, ChainCost::standard);
        table.insert({source, n.chain, 3, p});
        registry.add(source);
        table.insert({n.chain, n.point_r0, 1, 1});
        registry.add(n.chain);
        table.insert({n.chain, n.point_r1, 1, 1});
        table.insert({n.chain, n.point_s1, 1, 1});
        table.insert({n.point_r0, n.exit_r0, 1, 1});
        registry.add(n.point_r0);
        table.insert({n.point_r1, n.exit_r1, 1, 1});
        registry.add(n.point_r1);
        table.insert({n.point_s1, n.exit_s1, 1, 1});
        registry.add(n.point_s1);
        table.insert({n.exit_r0, sink, 1, 1});
        registry.add(n.exit_r0);
        // The exit of s's first point, which is r's second point.
        table.insert({n.exit_r1, sink, 1, 1});
        registry.add(n.exit_r1);
        table.insert({n.exit_s1, sink, 1, 1});
        registry.add(n.exit_s1);
    });
    return net;
}

CostChainNetwork build_cost_link_network(const LinkTable& first, const LinkTable& second, ChainCost rule,
                                         const InterruptPoll& interrupt)
{
    PollTicks ticks(interrupt);
    CostChainNetwork net;
    // "wasted" 0, "source" 1, "sink" 2.
    net.source_number = 1;
    net.sink_number = 2;
    const std::int32_t source = net.source_number, sink = net.sink_number;
    auto& table = net.table;
    auto& registry = net.registry;
    PointIds points;
    points.reserve(2 * (first.rows + second.rows));
    const ChainIndex index(second, points, ticks);
    ChainNumbers numbers(points, 3);
    const std::size_t chains = count_chains(first, index, points, ticks);
    make_room(table, numbers, chains);
    net.payloads.reserve(chains);

    for_each_chain(first, second, index, points, numbers, ticks, [&](std::size_t r, std::size_t s, const ChainNodes& n) {
        CostLinkArc feed;
        feed.tail = source;
        feed.head = n.chain;
        feed.capacity = 3;
        feed.cost = chain_preference(first, r, second, s, rule);
        // The chain's three points, each second coordinate first.
        feed.payload = net.payloads.add({first.y0(r), first.x0(r), first.y1(r), first.x1(r), second.y1(s), second.x1(s)});
        const ArcId feed_id = table.insert(feed);
        registry.add(source, feed_id);
        table.insert(unit_arc(n.chain, n.point_r0));
        registry.add(n.chain, feed_id);  // the chain node keeps its source arc
        table.insert(unit_arc(n.chain, n.point_r1));
        table.insert(unit_arc(n.chain, n.point_s1));
        registry.add(n.point_r0, table.insert(unit_arc(n.point_r0, n.exit_r0)));
        registry.add(n.point_r1, table.insert(unit_arc(n.point_r1, n.exit_r1)));
        registry.add(n.point_s1, table.insert(unit_arc(n.point_s1, n.exit_s1)));
        registry.add(n.exit_r0, table.insert(unit_arc(n.exit_r0, sink)));
        registry.add(n.exit_r1, table.insert(unit_arc(n.exit_r1, sink)));
        registry.add(n.exit_s1, table.insert(unit_arc(n.exit_s1, sink)));
    });
    return net;
}

MatchingNetwork build_matching_network(const LinkTable& links, const InterruptPoll& interrupt)
{
    PollTicks ticks(interrupt);
    // The tool reads no arc back by its id: the table keeps filed arcs only.
    MatchingNetwork net{ArcTable<LinkArc>(matching_slots(links.rows), true, ArcTable<LinkArc>::Records::filed_only),
                        {}, 2, 1};
    // Nodes numbered in order of first lookup (point_keys.hpp).
    const std::int32_t source = net.source_number, sink = net.sink_number;
    PointIds points;
    points.reserve(2 * links.rows);
    NodeNumbers numbers(3);
    KindNumbers first_nodes, second_nodes;
    net.table.reserve(3 * links.rows);

    for (std::size_t r = 0; r < links.rows; ++r) {
        ticks.tick();
        const std::int32_t p0 = points.id(links.x0(r), links.y0(r));
        const std::int32_t p1 = points.id(links.x1(r), links.y1(r));
        if (r + 1 < links.rows) points.expect(links.x1(r + 1), links.y1(r + 1));
        const double dx = links.x1(r) - links.x0(r);
        const double dy = links.y1(r) - links.y0(r);
        const std::int32_t d = to_int32(dx * dx + dy * dy);

        // Heads are looked up before tails.
        const std::int32_t first = first_nodes.number(numbers, p0);
        net.table.insert(LinkArc{source, first, 1, 1});
        net.registry.add(first);
        const std::int32_t second = second_nodes.number(numbers, p1);
        net.table.insert(LinkArc{first, second, 1, d});
        net.table.insert(LinkArc{second, sink, 1, 1});
        net.registry.add(second);
    }
    return net;
}

double DisplacementTable::length(std::size_t i) const
{
    const double dx = data[i + 2 * rows] - data[i];
    const double dy = data[i + 3 * rows] - data[i + rows];
    return std::sqrt(dx * dx + dy * dy);
}

double value_ratio(std::int32_t va, std::int32_t vb)
{
    const std::int64_t larger = std::max(va, vb);
    if (larger <= 0) return va == vb ? 0.0 : 1.0;
    return static_cast<double>(std::llabs(std::int64_t{va} - vb)) / static_cast<double>(larger);
}

std::int32_t cost_of(double value)
{
    constexpr auto max = std::numeric_limits<std::int32_t>::max();
    if (!std::isfinite(value) || value >= 2147483648.0 || value <= -2147483649.0) return max;
    return static_cast<std::int32_t>(value);
}

AssignmentNetwork build_assignment_network(const LinkTable& links, const DisplacementTable& moves, double end_factor,
                                           const InterruptPoll& interrupt)
{
    PollTicks ticks(interrupt);
    AssignmentNetwork net;
    // Nodes numbered in order of first lookup (point_keys.hpp).
    const std::int32_t source = net.source_number, sink = net.sink_number;
    PointIds points;
    points.reserve(2 * links.rows);
    NodeNumbers numbers(3);
    KindNumbers p_nodes, q_nodes, a_nodes;
    net.table.reserve(5 * links.rows);
    net.payloads.reserve(2 * links.rows);

    for (std::size_t i = 0; i < links.rows; ++i) {
        ticks.tick();
        const std::int32_t first = points.id(links.x0(i), links.y0(i));
        const std::int32_t second = points.id(links.x1(i), links.y1(i));
        const std::int32_t va = to_int32(links.w0(i));
        const std::int32_t vb = to_int32(links.w1(i));
        const double dx = links.x1(i) - links.x0(i);
        const double dy = links.y1(i) - links.y0(i);
        const double link_length = std::sqrt(dx * dx + dy * dy);
        const double end_length = moves.length(i);
        const double ratio = value_ratio(va, vb);

        // Heads are looked up before tails: P, then Q, then A when new.
        const std::int32_t p = p_nodes.number(numbers, first);
        net.table.insert(unit_arc(source, p));
        const std::int32_t q = q_nodes.number(numbers, first);
        auto exit_arc = unit_arc(p, q);
        exit_arc.payload = net.payloads.add({0, 0, links.y0(i), links.x0(i), 0, 0});
        const auto exit_id = net.table.insert(exit_arc);
        net.registry.add(q, exit_id);
        net.table.insert(unit_arc(q, sink, cost_of((end_factor + 0.2) * end_length + 2.5)));
        const std::int32_t a = a_nodes.number(numbers, second);
        net.table.insert(unit_arc(q, a, cost_of(link_length * (ratio + 1))));
        auto arrival_arc = unit_arc(a, sink);
        arrival_arc.payload = net.payloads.add({links.y1(i), links.x1(i), 0, 0, 0, 0});
        const auto arrival_id = net.table.insert(arrival_arc);
        net.registry.add(a, arrival_id);
    }
    return net;
}

}  // namespace flowlink::linknet
