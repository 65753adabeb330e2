#include <memory>

#include "bench/boost_flow_graph.hpp"
#include "bench/dimacs_lines.hpp"
#include "bench/peers.hpp"

namespace flowlink::bench {
namespace {

template <class Solve>
SolveRun run_boost(const std::string& path, Solve&& solve)
{
    Stopwatch clock;
    SolveRun run;
    std::unique_ptr<boost_flow::Graph> g;
    dimacs::Header header;
    const auto terminals = dimacs::read_max_flow(
        path,
        [&](const dimacs::Header& h) {
            header = h;
            g = std::make_unique<boost_flow::Graph>(static_cast<std::size_t>(h.nodes + 1));
        },
        [&](long long tail, long long head, long long capacity) {
            dimacs::check_id(tail, header, path);
            dimacs::check_id(head, header, path);
            boost_flow::add_arc(*g, static_cast<std::size_t>(tail), static_cast<std::size_t>(head), capacity);
        });
    dimacs::check_id(terminals.source, header, path);
    dimacs::check_id(terminals.sink, header, path);
    run.read_seconds = clock.lap();
    run.value = static_cast<double>(
        solve(*g, static_cast<std::size_t>(terminals.source), static_cast<std::size_t>(terminals.sink)));
    run.solve_seconds = clock.lap();
    return run;
}

}  // namespace

SolveRun boost_push_relabel(const std::string& path)
{
    return run_boost(path, boost_flow::push_relabel);
}

SolveRun boost_boykov_kolmogorov(const std::string& path)
{
    return run_boost(path, boost_flow::boykov_kolmogorov);
}

}  // namespace flowlink::bench
