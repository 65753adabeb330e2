#include "tools/maxlinkb/maxlinkb.hpp"

#include <algorithm>
#include <string>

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

MatchingNetwork build_matching_network(const linknet::LinkTable& links)
{
    using linknet::LinkArc;
    using linknet::value_text;
    MatchingNetwork net{linknet::ArcTable<LinkArc>(matching_slots(links.rows), true), {}, 2, 1};
    linknet::NodeDictionary dictionary;
    dictionary.lookup("wasted");
    net.sink_number = dictionary.lookup("sink");
    net.source_number = dictionary.lookup("source");

    std::string first_key;
    std::string second_key;
    for (std::size_t r = 0; r < links.rows; ++r) {
        const std::string tx0 = value_text(links.x0(r));
        const std::string ty0 = value_text(links.y0(r));
        first_key.assign(tx0).append("&").append(ty0);
        second_key.assign(value_text(links.x1(r))).append("&&").append(value_text(links.y1(r)));
        const double dx = links.x1(r) - links.x0(r);
        const double dy = links.y1(r) - links.y0(r);
        const std::int32_t d = linknet::to_int32(dx * dx + dy * dy);

        // Heads are looked up before tails.
        std::int32_t head = dictionary.lookup(first_key);
        net.table.insert(LinkArc{dictionary.lookup("source"), head, 1, 1});
        net.registry.add(dictionary.lookup(first_key));

        head = dictionary.lookup(second_key);
        net.table.insert(LinkArc{dictionary.lookup(first_key), head, 1, d});

        head = dictionary.lookup("sink");
        net.table.insert(LinkArc{dictionary.lookup(second_key), head, 1, 1});
        net.registry.add(dictionary.lookup(second_key));
    }
    return net;
}

double maxlinkb(const linknet::LinkTable& links, const maxflow::ReportSink& print)
{
    const auto network = build_matching_network(links);
    const auto write = [&](linknet::NetworkFile& file) {
        linknet::write_max_flow(file, network.table, linknet::problem_node_count(network.registry),
                                network.source_number, network.sink_number, linknet::MAXLINKB_COMMENTS);
    };
    return pipeline::solve_max_flow(write, network.table.arc_count() > 0, print);
}

}  // namespace flowlink::tools
