// The Boost Graph structure the max-flow peers solve on: an adjacency list
// with vectors for vertices and out-arcs, each DIMACS arc stored as a
// forward edge and its zero-capacity reverse.
#pragma once

#include <cstddef>
#include <vector>

#include <boost/graph/adjacency_list.hpp>
#include <boost/graph/boykov_kolmogorov_max_flow.hpp>
#include <boost/graph/push_relabel_max_flow.hpp>
#include <boost/property_map/property_map.hpp>

namespace flowlink::bench::boost_flow {

using Traits = boost::adjacency_list_traits<boost::vecS, boost::vecS, boost::directedS>;
using Edge = Traits::edge_descriptor;
using Graph = boost::adjacency_list<
    boost::vecS, boost::vecS, boost::directedS, boost::no_property,
    boost::property<boost::edge_capacity_t, long,
                    boost::property<boost::edge_residual_capacity_t, long, boost::property<boost::edge_reverse_t, Edge>>>>;

// The max-flow algorithms undo flow through the paired reverse edge: for capacity 5, sending 4
// units leaves residuals of 1 forward and 4 backward.
inline void add_arc(Graph& g, std::size_t tail, std::size_t head, long capacity)
{
    // vecS out-edge lists allow parallel edges, so add_edge inserts every time and a repeated arc
    // gets its own pair instead of merging.
    const Edge e = boost::add_edge(tail, head, g).first;
    const Edge r = boost::add_edge(head, tail, g).first;
    auto cap = boost::get(boost::edge_capacity, g);
    auto rev = boost::get(boost::edge_reverse, g);
    cap[e] = capacity;
    cap[r] = 0;
    // The link must run both ways, since a push on either edge has to find its partner and raise
    // that residual.
    rev[e] = r;
    rev[r] = e;
}

inline long push_relabel(Graph& g, std::size_t source, std::size_t sink)
{
    // Capacity, residual and reverse maps come from the graph's own edge properties; residuals are
    // written there, so g cannot be const.
    return boost::push_relabel_max_flow(g, source, sink);
}

inline long boykov_kolmogorov(Graph& g, std::size_t source, std::size_t sink)
{
    // Sizes the scratch arrays below, one slot per vertex id, so all vertices must exist before
    // the call.
    const std::size_t n = boost::num_vertices(g);
    std::vector<boost::default_color_type> color(n);
    std::vector<long> distance(n);
    std::vector<Edge> predecessor(n);
    const auto index = boost::get(boost::vertex_index, g);
    return boost::boykov_kolmogorov_max_flow(
        g, boost::get(boost::edge_capacity, g), boost::get(boost::edge_residual_capacity, g),
        boost::get(boost::edge_reverse, g), boost::make_iterator_property_map(predecessor.begin(), index),
        boost::make_iterator_property_map(color.begin(), index),
        boost::make_iterator_property_map(distance.begin(), index), index, source, sink);
}

}  // namespace flowlink::bench::boost_flow
