#include "linknet/builder.hpp"

#include <algorithm>
#include <cmath>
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

    std::int32_t point(std::int32_t id) { return numbers_.number(at(point_, id)); }
    std::int32_t exit(std::int32_t id) { return numbers_.number(at(exit_, id)); }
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
    std::int32_t& at(std::vector<std::int32_t>& numbers, std::int32_t id)
    {
        const auto k = static_cast<std::size_t>(id);
        if (k >= numbers.size()) numbers.resize(std::max<std::size_t>(k + 1, static_cast<std::size_t>(points_.size())), -1);
        return numbers[k];
    }

    PointIds& points_;
    NodeNumbers numbers_;
    std::vector<std::int32_t> point_, exit_, chain_;  // number by id, -1 for none yet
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
    const auto unit_arc = [](std::int32_t tail, std::int32_t head) {
        CostLinkArc a;
        a.tail = tail;
        a.head = head;
        a.capacity = 1;
        a.cost = 1;
        return a;
    };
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

}  // namespace flowlink::linknet
