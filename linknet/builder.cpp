#include "linknet/builder.hpp"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/errors.hpp"
#include "linknet/value_text.hpp"

namespace flowlink::linknet {

namespace {

// "x&y" names the point node of (x, y), "x&dy" its exit node; a value text
// never starts with 'd', so the two kinds of key never meet.
void set_point_key(std::string& key, double x, double y, std::string_view separator)
{
    key.clear();
    append_value_text(key, x);
    key += separator;
    append_value_text(key, y);
}

// The second-table rows grouped by the point key of their first point,
// each group in row order: groups are numbered by a dictionary of the keys
// and filled by a counting sort, so building costs one lookup per row. A
// point with a NaN coordinate continues no link and is left out (NaN equals
// nothing, not even NaN).
class ChainIndex {
public:
    explicit ChainIndex(const LinkTable& second)
    {
        std::vector<std::int32_t> group_of_row(second.rows, -1);
        std::vector<std::size_t> group_size;
        std::string key;
        for (std::size_t s = 0; s < second.rows; ++s) {
            if (std::isnan(second.x0(s)) || std::isnan(second.y0(s))) continue;
            set_point_key(key, second.x0(s), second.y0(s), "&");
            const std::int32_t g = groups_.lookup(key);
            if (static_cast<std::size_t>(g) == group_size.size()) group_size.push_back(0);
            group_of_row[s] = g;
            ++group_size[static_cast<std::size_t>(g)];
        }
        // first_[g] .. first_[g + 1] is group g's stretch of rows_.
        first_.assign(group_size.size() + 1, 0);
        for (std::size_t g = 0; g < group_size.size(); ++g) first_[g + 1] = first_[g] + group_size[g];
        rows_.resize(first_.back());
        std::vector<std::size_t> fill(first_.begin(), first_.end() - 1);
        for (std::size_t s = 0; s < second.rows; ++s)
            if (group_of_row[s] != -1) rows_[fill[static_cast<std::size_t>(group_of_row[s])]++] = s;
    }

    // The second-table rows that begin at the point of this key, in row order.
    std::span<const std::size_t> continuations(std::string_view key) const
    {
        const std::int32_t g = groups_.find(key);
        if (g == -1) return {};
        const auto k = static_cast<std::size_t>(g);
        return std::span<const std::size_t>(rows_).subspan(first_[k], first_[k + 1] - first_[k]);
    }

private:
    NodeDictionary groups_;  // point key -> group number, in order of first row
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

// Calls f(r, s, nodes) for every chain, r in row order and the rows s that
// continue r in row order. Keys are looked up in the order the ten arcs of
// a chain meet them (heads before tails), so new nodes are numbered T, the
// three point nodes, then the three exit nodes. A key looked up once keeps
// its number, so the numbers of a row's points are kept for its later
// chains and skipping their lookups changes no number.
template <class F>
void for_each_chain(const LinkTable& first, const LinkTable& second, const ChainIndex& index,
                    NodeDictionary& dictionary, F&& f)
{
    // Per second-table row: its second point's key and node numbers, made
    // when first needed.
    std::vector<std::string> point_s1_key(second.rows);
    std::vector<std::int32_t> point_s1(second.rows, -1), exit_s1(second.rows, -1);
    std::string point_r0_key, point_r1_key, exit_r0_key, exit_r1_key, exit_s1_key, chain_key;
    const auto number = [&](std::int32_t& known, const std::string& key) {
        if (known == -1) known = dictionary.lookup(key);
        return known;
    };
    for (std::size_t r = 0; r < first.rows; ++r) {
        if (std::isnan(first.x1(r)) || std::isnan(first.y1(r))) continue;
        set_point_key(point_r1_key, first.x1(r), first.y1(r), "&");
        const auto continuations = index.continuations(point_r1_key);
        if (continuations.empty()) continue;
        set_point_key(point_r0_key, first.x0(r), first.y0(r), "&");
        set_point_key(exit_r0_key, first.x0(r), first.y0(r), "&d");
        set_point_key(exit_r1_key, first.x1(r), first.y1(r), "&d");
        std::int32_t point_r0 = -1, point_r1 = -1, exit_r0 = -1, exit_r1 = -1;
        for (const std::size_t s : continuations) {
            if (point_s1_key[s].empty()) set_point_key(point_s1_key[s], second.x1(s), second.y1(s), "&");
            // T joins r's first point and s's two points.
            chain_key.clear();
            chain_key.append(point_r0_key).append("&").append(point_r1_key).append("&").append(point_s1_key[s]);
            ChainNodes nodes{};
            nodes.chain = dictionary.lookup(chain_key);
            nodes.point_r0 = number(point_r0, point_r0_key);
            nodes.point_r1 = number(point_r1, point_r1_key);
            nodes.point_s1 = number(point_s1[s], point_s1_key[s]);
            nodes.exit_r0 = number(exit_r0, exit_r0_key);
            nodes.exit_r1 = number(exit_r1, exit_r1_key);
            if (exit_s1[s] == -1) {
                set_point_key(exit_s1_key, second.x1(s), second.y1(s), "&d");
                exit_s1[s] = dictionary.lookup(exit_s1_key);
            }
            nodes.exit_s1 = exit_s1[s];
            f(r, s, nodes);
        }
    }
}

std::size_t count_chains(const LinkTable& first, const ChainIndex& index)
{
    std::size_t chains = 0;
    std::string key;
    for (std::size_t r = 0; r < first.rows; ++r) {
        if (std::isnan(first.x1(r)) || std::isnan(first.y1(r))) continue;
        set_point_key(key, first.x1(r), first.y1(r), "&");
        chains += index.continuations(key).size();
    }
    return chains;
}

// Sizes the table and the dictionary for the chains ahead, so neither
// regrows while the chains are filed: ten arcs a chain; at most one chain
// node a chain, four point and exit nodes a first-table row and two a
// second-table row. A network whose arcs could not be numbered in int32 is
// refused here, before anything is allocated for it.
template <class Table>
void make_room(Table& table, NodeDictionary& dictionary, const LinkTable& first, const LinkTable& second,
               std::size_t chains)
{
    if (chains > (std::size_t{LARGEST_NUMBER} + 1) / 10)
        throw BadInput("link network: the tables form more chains than the network can number (" +
                       std::to_string(chains) + ")");
    table.reserve(10 * chains);
    const std::size_t nodes = std::min(7 * chains, chains + 4 * first.rows + 2 * second.rows);
    dictionary.reserve(3 + nodes, 0);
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

ChainNetwork build_link_network(const LinkTable& first, const LinkTable& second)
{
    ChainNetwork net;
    NodeDictionary dictionary;
    dictionary.lookup("wasted");  // number 0, which no file line names
    net.sink_number = dictionary.lookup("sink");
    net.source_number = dictionary.lookup("source");
    const std::int32_t source = net.source_number, sink = net.sink_number;
    auto& table = net.table;
    auto& registry = net.registry;
    const ChainIndex index(second);
    make_room(table, dictionary, first, second, count_chains(first, index));

    for_each_chain(first, second, index, dictionary, [&](std::size_t r, std::size_t s, const ChainNodes& n) {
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

CostChainNetwork build_cost_link_network(const LinkTable& first, const LinkTable& second, ChainCost rule)
{
    CostChainNetwork net;
    NodeDictionary dictionary;
    dictionary.lookup("wasted");
    net.source_number = dictionary.lookup("source");
    net.sink_number = dictionary.lookup("sink");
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
    const ChainIndex index(second);
    make_room(table, dictionary, first, second, count_chains(first, index));

    for_each_chain(first, second, index, dictionary, [&](std::size_t r, std::size_t s, const ChainNodes& n) {
        CostLinkArc feed;
        feed.tail = source;
        feed.head = n.chain;
        feed.capacity = 3;
        feed.cost = chain_preference(first, r, second, s, rule);
        // The chain's three points, each second coordinate first.
        feed.payload = {first.y0(r), first.x0(r), first.y1(r), first.x1(r), second.y1(s), second.x1(s)};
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
