#include "cli/preflow_to_flow.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace flowlink::cli {
namespace {

using Arc = std::int64_t;
using Node = std::int32_t;

// Arc numbers grouped by one endpoint: the arcs of node v are
// arcs[start[v]] .. arcs[start[v + 1] - 1].
struct Incidence {
    std::vector<Arc> start;
    std::vector<Arc> arcs;

    Incidence(Node n, const std::vector<Node>& endpoint) : start(static_cast<std::size_t>(n) + 1, 0), arcs(endpoint.size())
    {
        for (const Node v : endpoint) ++start[static_cast<std::size_t>(v) + 1];
        for (std::size_t v = 1; v < start.size(); ++v) start[v] += start[v - 1];
        std::vector<Arc> next(start.begin(), start.end() - 1);
        for (std::size_t a = 0; a < endpoint.size(); ++a)
            arcs[static_cast<std::size_t>(next[static_cast<std::size_t>(endpoint[a])]++)] = static_cast<Arc>(a);
    }
};

enum class Colour : std::uint8_t { unseen, on_path, finished };

// Cancels the cycles of flow-carrying arcs; returns the nodes in finishing
// order. The search keeps its path on `path`; parent[v] is the arc by which
// v was entered, and next[v] the position in v's out-arcs where its scan
// resumes, kept when v is taken off the path so that a later visit does
// not rescan arcs already settled (empty, or leading to finished nodes).
std::vector<Node> cancel_cycles(FlowGraph& g, const Incidence& out)
{
    const auto n = static_cast<std::size_t>(g.n);
    std::vector<Colour> colour(n, Colour::unseen);
    std::vector<Arc> parent(n, -1);
    std::vector<Arc> next(out.start.begin(), out.start.end() - 1);
    std::vector<std::size_t> depth(n, 0);  // position on the path
    std::vector<Node> path;
    std::vector<Node> finished;
    finished.reserve(n);

    for (Node root = 0; root < g.n; ++root) {
        if (colour[static_cast<std::size_t>(root)] != Colour::unseen) continue;
        colour[static_cast<std::size_t>(root)] = Colour::on_path;
        depth[static_cast<std::size_t>(root)] = 0;
        path.push_back(root);
        while (!path.empty()) {
            const Node v = path.back();
            const auto vi = static_cast<std::size_t>(v);
            if (next[vi] == out.start[vi + 1]) {
                colour[vi] = Colour::finished;
                finished.push_back(v);
                path.pop_back();
                continue;
            }
            const Arc a = out.arcs[static_cast<std::size_t>(next[vi])];
            const auto ai = static_cast<std::size_t>(a);
            const Node w = g.head[ai];
            const auto wi = static_cast<std::size_t>(w);
            if (g.flow[ai] == 0 || colour[wi] == Colour::finished) {
                ++next[vi];
                continue;
            }
            if (colour[wi] == Colour::unseen) {
                // next[v] stays on a until w is finished.
                colour[wi] = Colour::on_path;
                parent[wi] = a;
                depth[wi] = path.size();
                path.push_back(w);
                continue;
            }
            // w is on the path: the path from w to v and the arc a close a cycle.
            std::int64_t delta = g.flow[ai];
            for (std::size_t k = depth[wi] + 1; k < path.size(); ++k)
                delta = std::min(delta, g.flow[static_cast<std::size_t>(parent[static_cast<std::size_t>(path[k])])]);
            g.flow[ai] -= delta;
            std::size_t cut = path.size();  // first path node entered by an emptied arc
            for (std::size_t k = depth[wi] + 1; k < path.size(); ++k) {
                auto& f = g.flow[static_cast<std::size_t>(parent[static_cast<std::size_t>(path[k])])];
                f -= delta;
                if (f == 0 && cut == path.size()) cut = k;
            }
            // Resume at the tail of the first emptied arc: the nodes after it
            // are no longer reached through the path.
            for (std::size_t k = cut; k < path.size(); ++k) colour[static_cast<std::size_t>(path[k])] = Colour::unseen;
            path.resize(cut);
        }
    }
    return finished;
}

}  // namespace

void return_stranded_excess(FlowGraph& g, Node source, Node sink)
{
    const Incidence out(g.n, g.tail);
    const Incidence in(g.n, g.head);
    const std::vector<Node> order = cancel_cycles(g, out);

    std::vector<std::int64_t> excess(static_cast<std::size_t>(g.n), 0);
    for (std::size_t a = 0; a < g.arc_count(); ++a) {
        excess[static_cast<std::size_t>(g.head[a])] += g.flow[a];
        excess[static_cast<std::size_t>(g.tail[a])] -= g.flow[a];
    }
    // A node is finished after every node it sends flow to, so the excess
    // it receives here comes from nodes already settled.
    for (const Node v : order) {
        if (v == source || v == sink) continue;
        const auto vi = static_cast<std::size_t>(v);
        for (Arc k = in.start[vi]; k < in.start[vi + 1] && excess[vi] > 0; ++k) {
            const auto a = static_cast<std::size_t>(in.arcs[static_cast<std::size_t>(k)]);
            const std::int64_t delta = std::min(g.flow[a], excess[vi]);
            g.flow[a] -= delta;
            excess[vi] -= delta;
            excess[static_cast<std::size_t>(g.tail[a])] += delta;
        }
    }
}

std::int64_t checked_flow_value(const FlowGraph& g, Node source, Node sink)
{
    std::vector<std::int64_t> excess(static_cast<std::size_t>(g.n), 0);
    for (std::size_t a = 0; a < g.arc_count(); ++a) {
        if (g.flow[a] < 0 || g.flow[a] > g.capacity[a])
            throw std::logic_error("the flow on arc " + std::to_string(a) + " is outside its bounds");
        excess[static_cast<std::size_t>(g.head[a])] += g.flow[a];
        excess[static_cast<std::size_t>(g.tail[a])] -= g.flow[a];
    }
    for (Node v = 0; v < g.n; ++v) {
        if (v != source && v != sink && excess[static_cast<std::size_t>(v)] != 0)
            throw std::logic_error("the flow is not conserved at node " + std::to_string(v));
    }
    return excess[static_cast<std::size_t>(sink)];
}

}  // namespace flowlink::cli
