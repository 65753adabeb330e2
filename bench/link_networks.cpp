/*
 * Turns the tables of an instance into a numbered flow network and moves instances to and from a
 * folder. Tables come from the first three frames of a scene; build_network() then picks one of
 * three builders by tool, which name nodes by rounded coordinates and file arcs through
 * NodeNumbers and ArcStore. Numbers follow the order of first lookup, so reordering the arc calls
 * changes the network's numbering. build_instance() joins these steps and settles the flow amount,
 * and calibrate() repeats it to approach a wanted arc count. Reading a folder restores the tables
 * and settings, from which the network has to be built again.
 */
#include "bench/link_networks.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "bench/boost_flow_graph.hpp"

namespace flowlink::bench {
namespace {

constexpr std::int32_t INT32_TOP = std::numeric_limits<std::int32_t>::max();

// The double a point coordinate stands for once rounded to ten significant
// digits: two coordinates are one node coordinate when these agree.
double key_value(double v)
{
    // Keys are compared bit by bit, so NaNs are brought to one pattern here, and the next line
    // does the same for -0.0 and 0.0.
    if (std::isnan(v)) return std::numeric_limits<double>::quiet_NaN();
    if (v == 0 || std::isinf(v)) return v == 0 ? 0.0 : v;
    char buf[32];
    // Nine digits after the point plus the one before it make ten: 0.12345678949 and 0.12345678951
    // both print as 1.234567895e-01 and so become the same double.
    const auto w = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 9);
    double r = 0;
    std::from_chars(buf, w.ptr, r);
    return r;
}

// Truncation toward zero into int32, saturating; NaN gives 0.
std::int32_t to_int32(double v)
{
    // The tests come before the cast because converting NaN or an out-of-range double to an
    // integer is undefined.
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return INT32_TOP;
    if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(v);
}

// A cost that is not a finite int32 becomes the largest int32.
std::int32_t cost_of(double v)
{
    // The bounds lie one past the int32 range because the cast truncates: 2147483647.5 still gives
    // 2147483647. Unlike to_int32(), a value too far below zero also becomes the largest int32, so
    // it cannot turn into a very cheap arc.
    if (!std::isfinite(v) || v >= 2147483648.0 || v <= -2147483649.0) return INT32_TOP;
    return static_cast<std::int32_t>(v);
}

// Part of the key, so the same coordinates under two kinds are two nodes. The builders use this to
// split a point into an entry and an exit, or to keep starts apart from arrivals.
enum class Kind : std::uint8_t { fixed, point, exit, arrival, chain };

struct NodeKey {
    Kind kind = Kind::fixed;
    // Words a kind does not use stay zero, because equality and the hash cover the full array: a
    // point fills two, a chain six.
    std::array<std::uint64_t, 6> bits{};
    bool operator==(const NodeKey&) const = default;
};

// Serves only to find entries. Neither map keyed by it is iterated for output, so changing the
// mixing would not change node numbers or arc order.
struct NodeKeyHash {
    std::size_t operator()(const NodeKey& k) const noexcept
    {
        std::uint64_t h = 0x9e3779b97f4a7c15ull * (static_cast<std::uint64_t>(k.kind) + 1);
        for (auto b : k.bits) {
            h ^= b + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2);
            h *= 0xff51afd7ed558ccdull;
        }
        return static_cast<std::size_t>(h ^ (h >> 33));
    }
};

// Callers pass coordinates already rounded by key_value(); raw ones would split a node over a
// difference in the last digits.
std::uint64_t bits_of(double v) { return std::bit_cast<std::uint64_t>(v); }

// The builders use 0 for the wasted number, 1 for the sink and 2 for the source. These are keys,
// not node numbers, which depend on lookup order.
NodeKey fixed_key(int which) { return NodeKey{Kind::fixed, {static_cast<std::uint64_t>(which)}}; }
NodeKey point_key(Kind kind, double x, double y) { return NodeKey{kind, {bits_of(x), bits_of(y)}}; }

// Hands out consecutive numbers from 0 in the order keys are first looked up; a known key gets its
// earlier number back.
class NodeNumbers {
public:
    std::int32_t lookup(const NodeKey& key)
    {
        const auto [it, fresh] = numbers_.try_emplace(key, next_);
        if (fresh) {
            // Tested before the increment, which would overflow the signed counter.
            if (next_ == INT32_TOP) throw std::runtime_error("node numbers past the int32 range");
            ++next_;
        }
        return it->second;
    }
    // One more than the highest number given out, since numbering starts at 0.
    std::int32_t count() const { return next_; }

private:
    std::unordered_map<NodeKey, std::int32_t, NodeKeyHash> numbers_;
    std::int32_t next_ = 0;
};

// Arcs filed by (tail, head): a repeated pair keeps the arc of smaller
// preference, the later one on a tie, at the place of the first.
class ArcStore {
public:
    void insert(const NetworkArc& arc)
    {
        // Packs the pair into one integer, tail in the upper half: tail 3 and head 5 give 3 * 2^32
        // + 5. The casts through uint32 keep a sign extension from spilling into the other half.
        const auto key = (static_cast<std::uint64_t>(static_cast<std::uint32_t>(arc.tail)) << 32) |
                         static_cast<std::uint32_t>(arc.head);
        // The size is read before the push below, so a fresh entry records the position its arc is
        // about to take. A replacement overwrites the whole arc, capacity included, but leaves
        // that position alone.
        const auto [it, fresh] = index_.try_emplace(key, arcs_.size());
        if (fresh)
            arcs_.push_back(arc);
        else if (arc.cost <= arcs_[it->second].cost)
            arcs_[it->second] = arc;
    }

    // By tail, each tail's arcs newest first.
    std::vector<NetworkArc> in_file_order(std::int32_t node_count) const
    {
        // A counting sort. Counts go one slot past their tail, so the running sum turns start[v]
        // into the first output slot of tail v; hence the two extra entries. With tails 3, 3, 4
        // the sums give start[3] = 0 and start[4] = 2.
        std::vector<std::size_t> start(static_cast<std::size_t>(node_count) + 2, 0);
        for (const auto& a : arcs_) ++start[static_cast<std::size_t>(a.tail) + 1];
        for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
        std::vector<NetworkArc> out(arcs_.size());
        // Walking backwards puts the last filed arc of a tail first. An arc that replaced an
        // earlier one counts by the place it took over.
        for (auto it = arcs_.rbegin(); it != arcs_.rend(); ++it) out[start[static_cast<std::size_t>(it->tail)]++] = *it;
        return out;
    }

    std::size_t size() const { return arcs_.size(); }

private:
    std::unordered_map<std::uint64_t, std::size_t> index_;
    std::vector<NetworkArc> arcs_;
};

// Files the arc from tail to head, looking the head up before the tail as
// the tools' builders do.
void add_arc(NodeNumbers& nodes, ArcStore& store, const NodeKey& tail, const NodeKey& head, std::int32_t capacity,
             std::int64_t rank)
{
    // When both keys are new the head gets the lower number, for example head 7 and tail 8.
    // Swapping these two lines would renumber the network.
    const std::int32_t h = nodes.lookup(head);
    const std::int32_t t = nodes.lookup(tail);
    store.insert({t, h, capacity, rank});
}

// The node count and the arcs in file order, once every arc is filed.
void finish_network(LinkNetwork& net, const NodeNumbers& nodes, const ArcStore& store)
{
    // The wasted number 0 is not a node of the network, so the count is also the highest number in
    // use. With no arcs, source and sink remain, which makes two.
    net.node_count = store.size() > 0 ? nodes.count() - 1 : 2;
    // Takes the full count, number 0 included, because tails index the sort's table directly.
    net.arcs = store.in_file_order(nodes.count());
}

// Column j of a table with every value rounded as a node key rounds it.
std::vector<double> key_column(const Matrix& m, std::size_t j)
{
    std::vector<double> out(m.rows);
    for (std::size_t i = 0; i < m.rows; ++i) out[i] = key_value(m.at(i, j));
    return out;
}

// First point in columns 0 and 1, second in 2 and 3. A table with rows needs at least four
// columns, so the builders check the width before constructing this; a table without rows reads
// nothing.
struct KeyedTable {
    std::vector<double> x0, y0, x1, y1;
    explicit KeyedTable(const Matrix& m) : x0(key_column(m, 0)), y0(key_column(m, 1)), x1(key_column(m, 2)), y1(key_column(m, 3)) {}
};

// The preference of the chain r -> s: 0 for a straight, evenly spaced,
// steady chain, up to 100.
std::int32_t chain_preference(const Matrix& a, std::size_t r, const Matrix& b, std::size_t s)
{
    // Works on the raw table values; the rounded ones serve only for node identity.
    const double dxr = a.at(r, 2) - a.at(r, 0), dyr = a.at(r, 3) - a.at(r, 1);
    const double dxs = b.at(s, 2) - b.at(s, 0), dys = b.at(s, 3) - b.at(s, 1);
    const double lr = std::sqrt(dyr * dyr + dxr * dxr), ls = std::sqrt(dys * dys + dxs * dxs);
    // A step of length zero makes this 0/0. The NaN is carried through to the last test and gives
    // 100. The clamp removes rounding overshoot beyond 1 or -1.
    double cosine = (dyr * dys + dxr * dxs) / (ls * lr);
    if (!std::isnan(cosine)) cosine = std::clamp(cosine, -1.0, 1.0);
    // Largest, at 0.5, when both steps are equally long; lengths 1 and 4 give 2 / 5 = 0.4. It is
    // doubled below to reach the range 0 to 1.
    double balance = std::sqrt(lr * ls) / (ls + lr);
    if (!std::isnan(balance)) balance = std::min(balance, 0.5);
    const double w0 = a.at(r, 4), w1 = a.at(r, 5), w2 = b.at(s, 5);
    if (std::isnan(w0) || std::isnan(w1) || std::isnan(w2)) return 100;
    const std::int64_t va = to_int32(w0), vb = to_int32(w1), vc = to_int32(w2);
    const std::int64_t mx = std::max({va, vb, vc});
    // Integer division: 10, 10 and 12 give 32 / 3 = 10. The sum is held in 64 bits, since three
    // int32 values can exceed 32.
    const double mu = static_cast<double>((va + vb + vc) / 3);
    const double dc = static_cast<double>(vc) - mu, db = static_cast<double>(vb) - mu, da = static_cast<double>(va) - mu;
    const double spread = std::sqrt(dc * dc + db * db + da * da);
    // For 10, 10 and 12 the spread is 2 and the largest value 12, so this is 1 - 2/12, about 0.83.
    // Three zeros give NaN and end at 100.
    const double steadiness = 1.0 - spread / static_cast<double>(mx);
    const double w = ((1.0 + cosine) / 2.0) * (2.0 * balance) * steadiness;
    // With a straight, even chain and the steadiness 0.83 above, the result is 100 - 83 = 17. NaN
    // fails both comparisons, so it falls to the worst preference.
    if (w >= 0 && w <= 1) return 100 - static_cast<std::int32_t>(std::floor(100.0 * w));
    return 100;
}

// A chain is a row of the first table followed by a row of the second that starts where the first
// one ends. It can draw three units from the source, one for each of its points, and the points
// limit how many chains share them.
LinkNetwork chain_network(const Instance& in)
{
    const bool costed = in.tool == Tool::costlink;
    const Matrix& a = in.first;
    const Matrix& b = in.second;
    if (a.rows > 0 && a.cols < 6) throw std::runtime_error("first table needs six columns");
    if (b.rows > 0 && b.cols < 6) throw std::runtime_error("second table needs six columns");
    const KeyedTable ka(a), kb(b);

    // Second-table rows by their first point, in row order.
    std::unordered_map<NodeKey, std::vector<std::size_t>, NodeKeyHash> index;
    for (std::size_t s = 0; s < b.rows; ++s) {
        // NaN coordinates have equal bits after rounding and would match each other, so such rows
        // are left out of the index.
        if (std::isnan(kb.x0[s]) || std::isnan(kb.y0[s])) continue;
        index[point_key(Kind::point, kb.x0[s], kb.y0[s])].push_back(s);
    }

    NodeNumbers nodes;
    ArcStore store;
    nodes.lookup(fixed_key(0));  // wasted
    std::int32_t source = 0, sink = 0;
    // The two tools number these in opposite order: source 1 and sink 2 with costs, sink 1 and
    // source 2 without. The lookups must precede the first arc for these numbers to hold.
    if (costed) {
        source = nodes.lookup(fixed_key(2));
        sink = nodes.lookup(fixed_key(1));
    } else {
        sink = nodes.lookup(fixed_key(1));
        source = nodes.lookup(fixed_key(2));
    }
    LinkNetwork net;
    auto arc = [&](const NodeKey& tail, const NodeKey& head, std::int32_t capacity, std::int64_t preference) {
        add_arc(nodes, store, tail, head, capacity, preference);
    };
    const NodeKey source_key = fixed_key(2), sink_key = fixed_key(1);
    for (std::size_t r = 0; r < a.rows; ++r) {
        const auto found = index.find(point_key(Kind::point, ka.x1[r], ka.y1[r]));
        if (found == index.end()) continue;
        for (const std::size_t s : found->second) {
            // Counts matched row pairs, so repeated rows count again even though their nodes and
            // arcs merge.
            ++net.chains;
            const std::int32_t p = chain_preference(a, r, b, s);
            const NodeKey t{Kind::chain,
                            {bits_of(ka.x0[r]), bits_of(ka.y0[r]), bits_of(kb.x0[s]), bits_of(kb.y0[s]),
                             bits_of(kb.x1[s]), bits_of(kb.y1[s])}};
            const NodeKey p_r0 = point_key(Kind::point, ka.x0[r], ka.y0[r]);
            const NodeKey p_r1 = point_key(Kind::point, ka.x1[r], ka.y1[r]);
            const NodeKey p_s1 = point_key(Kind::point, kb.x1[s], kb.y1[s]);
            const NodeKey q_r0 = point_key(Kind::exit, ka.x0[r], ka.y0[r]);
            const NodeKey q_r1 = point_key(Kind::exit, ka.x1[r], ka.y1[r]);
            const NodeKey q_s0 = point_key(Kind::exit, kb.x0[s], kb.y0[s]);
            const NodeKey q_s1 = point_key(Kind::exit, kb.x1[s], kb.y1[s]);
            // The preference applies to each unit. In the costed network a full chain of
            // preference 17 costs 3 * 17, plus 1 on each of the three further arcs of its three
            // units: 60 in all.
            arc(source_key, t, 3, p);
            arc(t, p_r0, 1, 1);
            arc(t, p_r1, 1, 1);
            arc(t, p_s1, 1, 1);
            // The only way from a point's entry to its exit, with capacity 1, so a point serves
            // one unit however many chains contain it.
            arc(p_r0, q_r0, 1, 1);
            arc(p_r1, q_r1, 1, 1);
            arc(p_s1, q_s1, 1, 1);
            arc(q_r0, sink_key, 1, 1);
            // The exit of s's first point is the node of q_r1, because s was found through that
            // very point; this is the middle point's arc to the sink.
            arc(q_s0, sink_key, 1, 1);
            arc(q_s1, sink_key, 1, 1);
        }
    }
    net.min_cost = costed;
    net.source = source;
    net.sink = sink;
    net.supply = in.flow_amount;
    finish_network(net, nodes, store);
    return net;
}

// A bipartite matching: starts and arrivals are separate nodes even at equal coordinates, and with
// capacity 1 throughout, a start or an arrival takes part in at most one chosen link.
LinkNetwork matching_network(const Instance& in)
{
    const Matrix& a = in.first;
    if (a.rows > 0 && a.cols < 6) throw std::runtime_error("link table needs six columns");
    const KeyedTable ka(a);
    NodeNumbers nodes;
    ArcStore store;
    nodes.lookup(fixed_key(0));
    const std::int32_t sink = nodes.lookup(fixed_key(1));
    const std::int32_t source = nodes.lookup(fixed_key(2));
    auto arc = [&](const NodeKey& tail, const NodeKey& head, std::int64_t preference) {
        add_arc(nodes, store, tail, head, 1, preference);
    };
    for (std::size_t r = 0; r < a.rows; ++r) {
        const NodeKey first = point_key(Kind::point, ka.x0[r], ka.y0[r]);
        const NodeKey second = point_key(Kind::arrival, ka.x1[r], ka.y1[r]);
        const double dx = a.at(r, 2) - a.at(r, 0), dy = a.at(r, 3) - a.at(r, 1);
        arc(fixed_key(2), first, 1);
        // The squared length, truncated: a step of 3 and 4 gives 25. ArcStore compares it when two
        // rows round to the same pair of points.
        arc(first, second, to_int32(dx * dx + dy * dy));
        arc(second, fixed_key(1), 1);
    }
    LinkNetwork net;
    net.source = source;
    net.sink = sink;
    finish_network(net, nodes, store);
    return net;
}

// The difference relative to the larger value: 75 and 100 give 0.25. A negative value can lift it
// above 1, as 10 and -10 give 2. When neither is positive the result is 0 for equal values and 1
// otherwise.
double value_ratio(std::int64_t va, std::int64_t vb)
{
    const std::int64_t top = std::max(va, vb);
    const double r = static_cast<double>(va > vb ? va - vb : vb - va) / static_cast<double>(top);
    if (top <= 0 || !std::isfinite(r)) return va == vb ? 0.0 : 1.0;
    return r;
}

// A unit enters at a start, passes its capacity-1 split from p to q, and then either ends there or
// follows a link to an arrival. The costs of these two ways decide which links are taken.
LinkNetwork assignment_network(const Instance& in)
{
    const Matrix& a = in.first;
    const Matrix& moves = in.second;
    if (a.rows > 0 && a.cols < 6) throw std::runtime_error("link table needs six columns");
    // Row r of both tables describes the same link, so their row counts have to agree.
    if (moves.rows != a.rows || (a.rows > 0 && moves.cols < 4))
        throw std::runtime_error("displacement table needs one row of four columns per link");
    const KeyedTable ka(a);
    NodeNumbers nodes;
    ArcStore store;
    nodes.lookup(fixed_key(0));
    const std::int32_t source = nodes.lookup(fixed_key(2));
    const std::int32_t sink = nodes.lookup(fixed_key(1));
    auto arc = [&](const NodeKey& tail, const NodeKey& head, std::int64_t cost) {
        add_arc(nodes, store, tail, head, 1, cost);
    };
    std::unordered_map<NodeKey, char, NodeKeyHash> first_points;
    for (std::size_t r = 0; r < a.rows; ++r) {
        const double dx = a.at(r, 2) - a.at(r, 0), dy = a.at(r, 3) - a.at(r, 1);
        const double la = std::sqrt(dx * dx + dy * dy);
        const double ex = moves.at(r, 2) - moves.at(r, 0), ey = moves.at(r, 3) - moves.at(r, 1);
        const double ld = std::sqrt(ex * ex + ey * ey);
        const double ratio = value_ratio(to_int32(a.at(r, 4)), to_int32(a.at(r, 5)));
        const NodeKey p = point_key(Kind::point, ka.x0[r], ka.y0[r]);
        const NodeKey q = point_key(Kind::exit, ka.x0[r], ka.y0[r]);
        const NodeKey arrival = point_key(Kind::arrival, ka.x1[r], ka.y1[r]);
        first_points.try_emplace(p, 0);
        arc(fixed_key(2), p, 1);
        arc(p, q, 1);
        // The cost of ending here grows with the previous displacement: end factor 1 and length 5
        // give 1.2 * 5 + 2.5 = 8.5, cut to 8. Links sharing a start repeat this arc, and the
        // cheapest is kept.
        arc(q, fixed_key(1), cost_of((in.end_factor + 0.2) * ld + 2.5));
        // Length weighted by the change in value: length 10 with values 75 and 100 costs 10 * 1.25
        // = 12.5, cut to 12.
        arc(q, arrival, cost_of(la * (ratio + 1.0)));
        arc(arrival, fixed_key(1), 1);
    }
    LinkNetwork net;
    net.min_cost = true;
    net.source = source;
    net.sink = sink;
    net.supply = in.flow_amount;
    net.distinct_first_points = static_cast<std::int64_t>(first_points.size());
    finish_network(net, nodes, store);
    return net;
}

// Lays out the six columns the builders read: the two points, then their two values. The
// candidates' indices must refer to these same two detection lists.
Matrix link_rows(const std::vector<Detection>& from, const std::vector<Detection>& to,
                 const std::vector<Candidate>& links)
{
    Matrix m(links.size(), 6);
    for (std::size_t i = 0; i < links.size(); ++i) {
        const Detection& a = from[static_cast<std::size_t>(links[i].from)];
        const Detection& b = to[static_cast<std::size_t>(links[i].to)];
        m.at(i, 0) = a.x;
        m.at(i, 1) = a.y;
        m.at(i, 2) = b.x;
        m.at(i, 3) = b.y;
        m.at(i, 4) = a.value;
        m.at(i, 5) = b.value;
    }
    return m;
}

void append_number(std::string& out, std::int64_t v)
{
    // Enough for an int64, which takes at most 20 characters with its sign. to_chars writes no
    // terminator, so the end comes from the returned pointer.
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, r.ptr);
}

}  // namespace

// The names are stored in meta.txt and turned back by tool_from_name(), so renaming one makes
// existing folders unreadable.
const char* tool_name(Tool tool)
{
    switch (tool) {
    case Tool::maxlink: return "maxlink";
    case Tool::maxlinkb: return "maxlinkb";
    case Tool::costlink: return "costlink";
    case Tool::costlinkb: return "costlinkb";
    }
    return "?";
}

std::optional<Tool> tool_from_name(std::string_view name)
{
    for (const Tool t : ALL_TOOLS)
        if (name == tool_name(t)) return t;
    return std::nullopt;
}

bool is_min_cost(Tool tool) { return tool == Tool::costlink || tool == Tool::costlinkb; }
bool is_chain_tool(Tool tool) { return tool == Tool::maxlink || tool == Tool::costlink; }

// The order matters: the first name holds the instance's first table and the second, if present,
// its second. Writing and reading both index this list.
std::vector<std::string> table_files(Tool tool)
{
    switch (tool) {
    case Tool::maxlink:
    case Tool::costlink: return {"first.txt", "second.txt"};
    case Tool::maxlinkb: return {"links.txt"};
    case Tool::costlinkb: return {"links.txt", "moves.txt"};
    }
    return {};
}

// The chain tools get the links of frames 0-1 and 1-2, the matching tool those of 0-1. The
// assignment tool gets those of 1-2, with frame 0 supplying the previous displacement.
Instance instance_tables(Tool tool, const Scene& scene, const SceneParams& params)
{
    if (scene.frames.size() < 3) throw std::invalid_argument("instances need three frames");
    const auto& f0 = scene.frames[0];
    const auto& f1 = scene.frames[1];
    const auto& f2 = scene.frames[2];
    Instance in;
    in.tool = tool;
    switch (tool) {
    case Tool::maxlink:
    case Tool::costlink:
        in.first = link_rows(f0, f1, candidate_links(f0, f1, params.radius));
        // Both tables copy the middle points from frame 1, which is what lets chain_network() join
        // them by coordinates.
        in.second = link_rows(f1, f2, candidate_links(f1, f2, params.radius));
        break;
    case Tool::maxlinkb: in.first = link_rows(f0, f1, candidate_links(f0, f1, params.radius)); break;
    case Tool::costlinkb: {
        const auto links = candidate_links(f1, f2, params.radius);
        in.first = link_rows(f1, f2, links);
        std::unordered_map<std::int64_t, std::size_t> before;  // particle -> detection in frame 0
        // Detections with a negative particle number are not entered, and if a number repeats,
        // emplace keeps the first detection.
        for (std::size_t i = 0; i < f0.size(); ++i)
            if (f0[i].particle >= 0) before.emplace(f0[i].particle, i);
        in.second = Matrix(links.size(), 4);
        for (std::size_t i = 0; i < links.size(); ++i) {
            const Detection& d = f1[static_cast<std::size_t>(links[i].from)];
            const auto it = d.particle >= 0 ? before.find(d.particle) : before.end();
            const bool seen = it != before.end();
            // Without an earlier detection the start is set one drift back, so the displacement
            // equals the drift: x = 50 with drift 2 gives a move from 48 to 50.
            in.second.at(i, 0) = seen ? f0[it->second].x : d.x - params.drift_x;
            in.second.at(i, 1) = seen ? f0[it->second].y : d.y - params.drift_y;
            in.second.at(i, 2) = d.x;
            in.second.at(i, 3) = d.y;
        }
        break;
    }
    }
    return in;
}

LinkNetwork build_network(const Instance& instance)
{
    switch (instance.tool) {
    case Tool::maxlink:
    case Tool::costlink: return chain_network(instance);
    case Tool::maxlinkb: return matching_network(instance);
    case Tool::costlinkb: return assignment_network(instance);
    }
    throw std::logic_error("unknown tool");
}

std::int64_t max_flow_value(const LinkNetwork& network)
{
    // Node numbers start at 1, so one extra vertex lets them serve as indices; vertex 0 stays
    // without arcs.
    boost_flow::Graph g(static_cast<std::size_t>(network.node_count) + 1);
    for (const auto& a : network.arcs)
        boost_flow::add_arc(g, static_cast<std::size_t>(a.tail), static_cast<std::size_t>(a.head), a.capacity);
    return boost_flow::boykov_kolmogorov(g, static_cast<std::size_t>(network.source),
                                         static_cast<std::size_t>(network.sink));
}

BuiltInstance build_instance(Tool tool, const SceneParams& params, double flow_fraction, double end_factor)
{
    BuiltInstance built;
    built.params = params;
    built.instance = instance_tables(tool, generate_scene(params), params);
    // Has to be set before the network is built, because the assignment costs use it.
    built.instance.end_factor = end_factor;
    built.network = build_network(built.instance);
    if (tool == Tool::costlink) {
        built.max_flow = max_flow_value(built.network);
        // Rounded down: a fraction of 0.75 with a maximum flow of 101 asks for 75 units. This step
        // needs the finished network, whose arcs do not depend on the amount.
        built.instance.flow_amount =
            static_cast<std::int64_t>(std::floor(flow_fraction * static_cast<double>(built.max_flow)));
    } else if (tool == Tool::costlinkb) {
        // Every first point sends its unit, along a link or to its end.
        built.max_flow = built.network.distinct_first_points;
        built.instance.flow_amount = built.max_flow;
    }
    // The builder copied the supply before the amount was known, so it is brought up to date here.
    built.network.supply = built.instance.flow_amount;
    return built;
}

BuiltInstance calibrate(Tool tool, double target_arcs, const SceneParams& base, double flow_fraction,
                        double end_factor)
{
    // Arcs per first-frame particle, roughly. Small scenes are noisy, so
    // the search keeps the closest instance and never tries a count twice.
    const double guess = is_chain_tool(tool) ? 40.0 : tool == Tool::maxlinkb ? 5.0 : 7.0;
    SceneParams params = base;
    // At 40 arcs per particle, a target of 10000 starts with 250 particles. The floor of 4 also
    // holds for later guesses.
    params.particles = std::max<std::int64_t>(4, std::llround(target_arcs / guess));
    auto miss = [&](const BuiltInstance& b) {
        return std::abs(static_cast<double>(b.network.arcs.size()) - target_arcs);
    };
    BuiltInstance best = build_instance(tool, params, flow_fraction, end_factor);
    std::vector<std::int64_t> tried{params.particles};
    auto was_tried = [&](std::int64_t n) { return std::find(tried.begin(), tried.end(), n) != tried.end(); };
    // Allows up to 16 further builds and stops early once the best is within one percent of the
    // target.
    for (int round = 0; round < 16 && miss(best) > 0.01 * target_arcs; ++round) {
        const double arcs = static_cast<double>(best.network.arcs.size());
        const std::int64_t from = best.params.particles;
        // Scales the best count in proportion: 250 particles that gave 8000 arcs, for a target of
        // 10000, lead to 312.5, rounded to 313. A network without arcs doubles the count instead.
        std::int64_t next = std::max<std::int64_t>(
            4, arcs > 0 ? std::llround(static_cast<double>(from) * target_arcs / arcs) : 2 * from);
        // Stuck on counts already seen: walk from the best towards the target.
        const std::int64_t step = arcs < target_arcs ? 1 : -1;
        // Steps one by one from the best count, up to 16 away, until a count not yet built turns
        // up. If none does, the test below ends the search.
        for (std::int64_t k = from + step; was_tried(next) && k >= 4 && std::abs(k - from) <= 16; k += step) next = k;
        if (next < 4 || was_tried(next)) break;
        tried.push_back(next);
        params.particles = next;
        BuiltInstance candidate = build_instance(tool, params, flow_fraction, end_factor);
        // A worse candidate is dropped, but its count stays in the tried list, and the next guess
        // again starts from the best.
        if (miss(candidate) < miss(best)) best = std::move(candidate);
    }
    return best;
}

void write_dimacs(const std::filesystem::path& path, const LinkNetwork& net)
{
    std::string out;
    // An estimate to limit regrowth; the string still grows if the lines turn out longer.
    out.reserve(net.arcs.size() * (net.min_cost ? 22 : 18) + 256);
    out += "c benchmark network\n";
    out += net.min_cost ? "p min " : "p max ";
    append_number(out, net.node_count);
    out += ' ';
    append_number(out, static_cast<std::int64_t>(net.arcs.size()));
    out += "\nn ";
    append_number(out, net.source);
    // The min-cost form gives the source the supply and the sink its negative, so the two balance.
    // The max-flow form marks them s and t.
    if (net.min_cost) {
        out += ' ';
        append_number(out, net.supply);
        out += "\nn ";
        append_number(out, net.sink);
        out += ' ';
        append_number(out, -net.supply);
        out += '\n';
    } else {
        out += " s\nn ";
        append_number(out, net.sink);
        out += " t\n";
    }
    for (const auto& a : net.arcs) {
        out += "a ";
        append_number(out, a.tail);
        out += ' ';
        append_number(out, a.head);
        out += ' ';
        // The lower bound of zero. A min-cost arc from 1 to 3 with capacity 3 and cost 17 reads "a
        // 1 3 0 3 17"; the max-flow form stops after the capacity and has no bound.
        if (net.min_cost) out += "0 ";
        append_number(out, a.capacity);
        if (net.min_cost) {
            out += ' ';
            append_number(out, a.cost);
        }
        out += '\n';
    }
    write_file(path, out.data(), out.size());
}

void write_instance_dir(const std::filesystem::path& dir, const BuiltInstance& built, double target_arcs)
{
    std::filesystem::create_directories(dir);
    const Instance& in = built.instance;
    const auto files = table_files(in.tool);
    write_matrix(dir / files[0], in.first);
    if (files.size() > 1) write_matrix(dir / files[1], in.second);
    write_dimacs(dir / "standin.dimacs", built.network);

    std::string meta;
    // One key, a space, the value: read_meta() splits at the first space, so a key must not
    // contain one, while a value may.
    auto line = [&](std::string_view key, const std::string& value) {
        meta.append(key);
        meta.push_back(' ');
        meta += value;
        meta.push_back('\n');
    };
    auto num = [](double v) {
        char buf[32];
        // Without a precision, to_chars gives the shortest text that reads back as the same
        // double.
        const auto r = std::to_chars(buf, buf + sizeof buf, v);
        return std::string(buf, r.ptr);
    };
    line("tool", tool_name(in.tool));
    line("target_arcs", num(target_arcs));
    line("arcs", std::to_string(built.network.arcs.size()));
    line("nodes", std::to_string(built.network.node_count));
    line("chains", std::to_string(built.network.chains));
    line("rows1", std::to_string(in.first.rows));
    line("rows2", std::to_string(in.second.rows));
    line("particles", std::to_string(built.params.particles));
    line("frames", std::to_string(built.params.frames));
    line("seed", std::to_string(built.params.seed));
    line("flow_amount", std::to_string(in.flow_amount));
    line("end_factor", num(in.end_factor));
    line("max_flow", std::to_string(built.max_flow));
    std::string names;
    for (const auto& f : files) names += (names.empty() ? "" : ",") + f;
    line("tables", names);
    write_file(dir / "meta.txt", meta.data(), meta.size());
}

Meta read_meta(const std::filesystem::path& dir)
{
    const auto bytes = read_file(dir / "meta.txt");
    Meta meta;
    std::string_view text(bytes.data(), bytes.size());
    while (!text.empty()) {
        // A last line without a newline is still read: substr then runs to the end, and the text
        // becomes empty, which ends the loop.
        const auto eol = text.find('\n');
        std::string_view line = text.substr(0, eol);
        text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
        const auto space = line.find(' ');
        // Lines without a space are skipped. If a key is repeated, emplace keeps its first value.
        if (space == std::string_view::npos) continue;
        meta.emplace(std::string(line.substr(0, space)), std::string(line.substr(space + 1)));
    }
    return meta;
}

Instance read_instance(const std::filesystem::path& dir)
{
    const Meta meta = read_meta(dir);
    // A missing entry and an unknown name both end as an empty optional and raise the same error.
    const auto tool = meta.count("tool") ? tool_from_name(meta.at("tool")) : std::nullopt;
    if (!tool) throw std::runtime_error("no tool named in " + (dir / "meta.txt").string());
    Instance in;
    in.tool = *tool;
    const auto files = table_files(*tool);
    in.first = read_matrix(dir / files[0]);
    if (files.size() > 1) in.second = read_matrix(dir / files[1]);
    // This entry and the next are optional; without them the instance keeps its default values. A
    // value that is present but not a number makes the conversion throw.
    if (meta.count("flow_amount")) in.flow_amount = std::stoll(meta.at("flow_amount"));
    if (meta.count("end_factor")) in.end_factor = std::stod(meta.at("end_factor"));
    return in;
}

}  // namespace flowlink::bench
