#include "tools/pipeline/pipeline.hpp"

#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "common/errors.hpp"
#include "common/poll_ticks.hpp"

namespace flowlink::pipeline {
namespace {

constexpr const char* CANNOT_ROUTE = "the flow amount cannot be routed through the network.";

void report_solver_stop(int code)
{
    std::fprintf(stderr, "\nError %d\n", code);
    std::fflush(stderr);
}

// The road from the listed lines to the engine's network: the caller hears
// that the lines are taken, the file is written from them (`write_lines`)
// and closed, and the engine's network made from the same lines (`read`);
// the file is renamed into place whether or not the read succeeds, so the
// file left behind is this call's.
template <class Problem, class WriteLines, class Read>
auto write_then_read(const Problem& problem, const InterruptPoll& interrupt, WriteLines&& write_lines, Read&& read)
{
    if (problem.lines_taken) problem.lines_taken();
    linknet::NetworkFile file(NETWORK_FILE, interrupt);
    write_lines(file);
    file.close();
    try {
        auto network = read();
        file.commit();
        return network;
    } catch (...) {
        file.commit();
        throw;
    }
}

void write_max_flow_lines(linknet::NetworkFile& file, const MaxFlowProblem& p,
                          const std::vector<maxflow::FlowArcLine>& lines)
{
    linknet::write_max_flow_head(file, p.node_count, static_cast<std::int64_t>(lines.size()), p.source, p.sink,
                                 p.comments);
    for (const auto& a : lines) linknet::write_max_flow_arc(file, a.tail, a.head, a.capacity);
}

void write_min_cost_lines(linknet::NetworkFile& file, const MinCostProblem& p,
                          const std::vector<mincost::PlainArcLine>& lines)
{
    linknet::write_min_cost_head(file, p.node_count, static_cast<std::int64_t>(lines.size()), p.source, p.sink,
                                 p.flow_amount, p.comments);
    for (const auto& a : lines) linknet::write_min_cost_arc(file, a.tail, a.head, a.capacity, a.cost);
}

// The table's written arcs in the file's order, each made a line by `line`.
template <class Line, class Arc, class MakeLine>
std::vector<Line> listed_lines(const linknet::ArcTable<Arc>& table, const InterruptPoll& interrupt, MakeLine&& line)
{
    std::vector<Line> lines;
    lines.reserve(static_cast<std::size_t>(linknet::written_arc_count(table)));
    PollTicks ticks(interrupt);
    linknet::for_each_written_arc(table, [&](const Arc& a) {
        ticks.tick();
        lines.push_back(line(a));
    });
    return lines;
}

// A table without arcs: its file alone.
template <class WriteAll>
void write_alone(const InterruptPoll& interrupt, WriteAll&& write_all)
{
    linknet::NetworkFile file(NETWORK_FILE, interrupt);
    write_all(file);
    file.commit();
}

}  // namespace

std::vector<maxflow::FlowArcLine> max_flow_lines(const linknet::ArcTable<linknet::LinkArc>& table,
                                                 const InterruptPoll& interrupt)
{
    return listed_lines<maxflow::FlowArcLine>(table, interrupt, [](const linknet::LinkArc& a) {
        return maxflow::FlowArcLine{a.tail, a.head, a.capacity};
    });
}

std::vector<mincost::PlainArcLine> min_cost_lines(const linknet::ArcTable<linknet::CostLinkArc>& table,
                                             const InterruptPoll& interrupt)
{
    // The writers write every lower bound as 0.
    return listed_lines<mincost::PlainArcLine>(table, interrupt, [](const linknet::CostLinkArc& a) {
        return mincost::PlainArcLine{a.tail, a.head, a.capacity, a.cost};
    });
}

maxflow::FlowLinePlaces max_flow_line_places(const linknet::CommentLines& comments)
{
    const std::int64_t problem = linknet::problem_line_number(comments);
    const std::int64_t source = problem + static_cast<std::int64_t>(comments.middle.size()) + 1;
    return {problem, source, source + 1, linknet::lines_before_arcs(comments)};
}

maxflow::MaxFlowNetwork write_max_flow_network(const MaxFlowProblem& problem, const maxflow::ReportSink& print,
                                               const InterruptPoll& interrupt)
{
    const auto lines = max_flow_lines(problem.table, interrupt);
    return write_then_read(
        problem, interrupt, [&](linknet::NetworkFile& file) { write_max_flow_lines(file, problem, lines); },
        [&] {
            return maxflow::max_flow_network(problem.node_count, problem.source, problem.sink, lines,
                                             max_flow_line_places(problem.comments), print, interrupt);
        });
}

mincost::MinCostNetwork write_min_cost_network(const MinCostProblem& problem, const mincost::ReaderOutput& output,
                                               const InterruptPoll& interrupt)
{
    const auto lines = min_cost_lines(problem.table, interrupt);
    const mincost::SupplyLine supplies[] = {{problem.source, problem.flow_amount},
                                            {problem.sink, -std::int64_t{problem.flow_amount}}};
    return write_then_read(
        problem, interrupt, [&](linknet::NetworkFile& file) { write_min_cost_lines(file, problem, lines); },
        [&] { return mincost::min_cost_network(problem.node_count, supplies, lines, output, interrupt); });
}

double solve_max_flow(const MaxFlowProblem& problem, const maxflow::ReportSink& print,
                      const InterruptPoll& interrupt)
{
    if (problem.table.arc_count() == 0) {
        write_alone(interrupt, [&](linknet::NetworkFile& file) {
            linknet::write_max_flow(file, problem.table, problem.node_count, problem.source, problem.sink,
                                    problem.comments);
        });
        return 0.0;
    }
    auto network = write_max_flow_network(problem, print, interrupt);
    maxflow::MaxFlowSolver solver(network, 0.5f);
    solver.set_interrupt(interrupt);
    if (!solver.prepare()) {
        std::fputs("Allocation error\n", stderr);
        std::fflush(stderr);
        throw OutOfMemory("memory ran out while preparing the max-flow solver.");
    }
    solver.solve();
    return solver.flow_value();
}

void solve_min_cost(const MinCostProblem& problem,
                    const std::function<void(const mincost::MinCostNetwork&)>& extract,
                    const InterruptPoll& interrupt)
{
    if (problem.table.arc_count() == 0) {
        write_alone(interrupt, [&](linknet::NetworkFile& file) {
            linknet::write_min_cost(file, problem.table, problem.node_count, problem.source, problem.sink,
                                    problem.flow_amount, problem.comments);
        });
        if (problem.flow_amount > 0) throw Infeasible(2, CANNOT_ROUTE);
        extract(mincost::MinCostNetwork{});
        return;
    }
    auto network = write_min_cost_network(problem, mincost::ReaderOutput::standard(), interrupt);
    try {
        mincost::MinCostSolver solver(network, 12);
        solver.set_interrupt(interrupt);
        solver.solve();
    } catch (const Infeasible& e) {
        report_solver_stop(e.code());
        throw;
    } catch (const std::bad_alloc&) {
        report_solver_stop(5);
        throw OutOfMemory("memory ran out while solving the network.");
    }
    extract(network);
}

std::int32_t flow_amount_of(double value)
{
    if (!std::isfinite(value) || value < 0 || value >= 2147483648.0)
        throw BadInput("flow amount must be a finite number from 0 to 2147483647.");
    return static_cast<std::int32_t>(value);
}

}  // namespace flowlink::pipeline
