#include "tools/maxlinkb/maxlinkb.hpp"

#include <algorithm>
#include <vector>

#include "common/poll_ticks.hpp"
#include "linknet/point_keys.hpp"
#include "linknet/value_text.hpp"
#include "linknet/writers.hpp"
#include "tools/pipeline/pipeline.hpp"

namespace flowlink::tools {
namespace {

// Some buckets per row; the table grows past them when it must.
std::int32_t matching_slots(std::size_t rows)
{
    return static_cast<std::int32_t>(std::min<std::size_t>(5 * rows, 1u << 24));
}

}  // namespace

MatchingNetwork build_matching_network(const linknet::LinkTable& links, const InterruptPoll& interrupt)
{
    PollTicks ticks(interrupt);
    using linknet::LinkArc;
    // The tool reads no arc back by its id: the table keeps filed arcs only.
    MatchingNetwork net{linknet::ArcTable<LinkArc>(matching_slots(links.rows), true,
                                                   linknet::ArcTable<LinkArc>::Records::filed_only),
                        {}, 2, 1};
    // "wasted" 0, "sink" 1, "source" 2; then the first-point nodes "x&y"
    // and the second-point nodes "x&&y" by point (linknet/point_keys.hpp),
    // numbered in order of first lookup.
    const std::int32_t source = net.source_number, sink = net.sink_number;
    linknet::PointIds points;
    points.reserve(2 * links.rows);
    linknet::NodeNumbers numbers(3);
    std::vector<std::int32_t> first_node, second_node;  // number by point id, -1 for none yet
    const auto node = [&](std::vector<std::int32_t>& kind, std::int32_t point) {
        const auto k = static_cast<std::size_t>(point);
        if (k >= kind.size()) kind.resize(std::max(k + 1, 2 * kind.size()), -1);
        return numbers.number(kind[k]);
    };
    net.table.reserve(3 * links.rows);

    for (std::size_t r = 0; r < links.rows; ++r) {
        ticks.tick();
        const std::int32_t p0 = points.id(links.x0(r), links.y0(r));
        const std::int32_t p1 = points.id(links.x1(r), links.y1(r));
        if (r + 1 < links.rows) points.expect(links.x1(r + 1), links.y1(r + 1));
        const double dx = links.x1(r) - links.x0(r);
        const double dy = links.y1(r) - links.y0(r);
        const std::int32_t d = linknet::to_int32(dx * dx + dy * dy);

        // Heads are looked up before tails.
        const std::int32_t first = node(first_node, p0);
        net.table.insert(LinkArc{source, first, 1, 1});
        net.registry.add(first);
        const std::int32_t second = node(second_node, p1);
        net.table.insert(LinkArc{first, second, 1, d});
        net.table.insert(LinkArc{second, sink, 1, 1});
        net.registry.add(second);
    }
    return net;
}

double maxlinkb(const linknet::LinkTable& links, const maxflow::ReportSink& print, const InterruptPoll& interrupt)
{
    const auto network = build_matching_network(links, interrupt);
    const auto write = [&](linknet::NetworkFile& file) {
        linknet::write_max_flow(file, network.table, linknet::problem_node_count(network.registry),
                                network.source_number, network.sink_number, linknet::MAXLINKB_COMMENTS);
    };
    return pipeline::solve_max_flow(write, network.table.arc_count() > 0, print, interrupt);
}

}  // namespace flowlink::tools
