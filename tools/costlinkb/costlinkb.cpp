#include "tools/costlinkb/costlinkb.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

#include "common/poll_ticks.hpp"
#include "linknet/network_file.hpp"
#include "linknet/point_keys.hpp"
#include "linknet/value_text.hpp"
#include "linknet/writers.hpp"
#include "tools/pipeline/pipeline.hpp"

namespace flowlink::tools {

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

AssignmentNetwork build_assignment_network(const linknet::LinkTable& links, const DisplacementTable& moves,
                                           double end_factor, const InterruptPoll& interrupt)
{
    PollTicks ticks(interrupt);
    using linknet::CostLinkArc;
    AssignmentNetwork net;
    // "wasted" 0, "source" 1, "sink" 2; then, by point
    // (linknet/point_keys.hpp), the nodes P "x&y" and Q "x&dy" of a link's
    // first point and A "x&&y" of its second, numbered in order of first
    // lookup.
    const std::int32_t source = net.source_number, sink = net.sink_number;
    linknet::PointIds points;
    points.reserve(2 * links.rows);
    linknet::NodeNumbers numbers(3);
    std::vector<std::int32_t> p_node, q_node, a_node;  // number by point id, -1 for none yet
    const auto node = [&](std::vector<std::int32_t>& kind, std::int32_t point) {
        const auto k = static_cast<std::size_t>(point);
        if (k >= kind.size()) kind.resize(std::max(k + 1, 2 * kind.size()), -1);
        return numbers.number(kind[k]);
    };
    net.table.reserve(5 * links.rows);
    net.payloads.reserve(2 * links.rows);

    const auto arc = [](std::int32_t tail, std::int32_t head, std::int32_t cost) {
        CostLinkArc a;
        a.tail = tail;
        a.head = head;
        a.capacity = 1;
        a.cost = cost;
        return a;
    };
    for (std::size_t i = 0; i < links.rows; ++i) {
        ticks.tick();
        const std::int32_t first = points.id(links.x0(i), links.y0(i));
        const std::int32_t second = points.id(links.x1(i), links.y1(i));
        const std::int32_t va = linknet::to_int32(links.w0(i));
        const std::int32_t vb = linknet::to_int32(links.w1(i));
        const double dx = links.x1(i) - links.x0(i);
        const double dy = links.y1(i) - links.y0(i);
        const double link_length = std::sqrt(dx * dx + dy * dy);
        const double end_length = moves.length(i);
        const double ratio = value_ratio(va, vb);

        // Heads are looked up before tails: P, then Q, then A when new.
        const std::int32_t p = node(p_node, first);
        net.table.insert(arc(source, p, 1));
        const std::int32_t q = node(q_node, first);
        auto exit_arc = arc(p, q, 1);
        exit_arc.payload = net.payloads.add({0, 0, links.y0(i), links.x0(i), 0, 0});
        const auto exit_id = net.table.insert(exit_arc);
        net.registry.add(q, exit_id);
        net.table.insert(arc(q, sink, cost_of((end_factor + 0.2) * end_length + 2.5)));
        const std::int32_t a = node(a_node, second);
        net.table.insert(arc(q, a, cost_of(link_length * (ratio + 1))));
        auto arrival_arc = arc(a, sink, 1);
        arrival_arc.payload = net.payloads.add({links.y1(i), links.x1(i), 0, 0, 0, 0});
        const auto arrival_id = net.table.insert(arrival_arc);
        net.registry.add(a, arrival_id);
    }
    return net;
}

std::size_t extract_links(const mincost::MinCostNetwork& solved, const AssignmentNetwork& network, double* out,
                          std::size_t out_size)
{
    for (const char* side : pipeline::RESULT_SIDE_FILES) linknet::create_empty_file(side, false);
    std::size_t groups = 0;
    for (std::int32_t k = 0; k < solved.n; ++k) {
        const auto from = network.registry.find(k + solved.min_id);
        if (!from) continue;
        for (auto p = solved.nodes[k].first_arc; p < solved.nodes[k + 1].first_arc; ++p) {
            const std::int32_t capacity = solved.capacities[p];
            if (capacity <= 0 || capacity - solved.arcs[p].residual != 1) continue;
            const auto to = network.registry.find(solved.arcs[p].head + solved.min_id);
            if (!to) continue;
            if ((groups + 1) * 4 > out_size) return groups;
            const auto& exit = network.payloads.of(network.table.arc(*from));
            const auto& arrival = network.payloads.of(network.table.arc(*to));
            double* g = out + groups * 4;
            g[0] = exit[2], g[1] = exit[3], g[2] = arrival[0], g[3] = arrival[1];
            ++groups;
        }
    }
    return groups;
}

void costlinkb(const linknet::LinkTable& links, const DisplacementTable& moves, std::int32_t flow_amount,
               double end_factor, double* out, std::size_t out_size, const InterruptPoll& interrupt)
{
    const auto network = build_assignment_network(links, moves, end_factor, interrupt);
    linknet::create_empty_file(pipeline::SIDE_FILE, true);
    const auto write = [&](linknet::NetworkFile& file) {
        linknet::write_min_cost(file, network.table, linknet::problem_node_count(network.registry),
                                network.source_number, network.sink_number, flow_amount,
                                linknet::COSTLINKB_COMMENTS);
    };
    pipeline::solve_min_cost(write, network.table.arc_count() > 0, flow_amount,
                             [&](const mincost::MinCostNetwork& solved) {
                                 extract_links(solved, network, out, out_size);
                             },
                             interrupt);
}

}  // namespace flowlink::tools
