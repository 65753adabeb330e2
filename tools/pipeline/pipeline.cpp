#include "tools/pipeline/pipeline.hpp"

#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "common/errors.hpp"
#include "common/poll_ticks.hpp"

#ifndef _WIN32
#include <pthread.h>
#include <signal.h>
#endif

namespace flowlink::pipeline {
namespace {

constexpr const char* CANNOT_ROUTE = "the flow amount cannot be routed through the network.";

void report_solver_stop(int code)
{
    std::fprintf(stderr, "\nError %d\n", code);
    std::fflush(stderr);
}

// Blocks, on the calling thread while it lives, the signals a host sends
// the process for its user (Ctrl-C among them), so that a thread started
// meanwhile inherits the mask and leaves them to the host's threads: the
// host sees its signals where it saw them before. The signals a write
// itself raises (a file size limit) stay as they were.
class HostSignalsBlocked {
public:
#ifdef _WIN32
    HostSignalsBlocked() = default;
#else
    HostSignalsBlocked()
    {
        sigset_t host;
        sigemptyset(&host);
        for (const int s : {SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGTSTP, SIGCHLD, SIGALRM, SIGWINCH, SIGUSR1, SIGUSR2})
            sigaddset(&host, s);
        pthread_sigmask(SIG_BLOCK, &host, &before_);
    }
    ~HostSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

private:
    sigset_t before_;
#endif
    HostSignalsBlocked(const HostSignalsBlocked&) = delete;
    HostSignalsBlocked& operator=(const HostSignalsBlocked&) = delete;
};

// Writes a network file on a thread of its own while the calling thread
// solves. The thread never polls the user's interrupt (only the calling
// thread may): its file polls the stop flag at each buffer flush, so stop()
// ends the write within one buffer and the file takes its temporary away.
// When no thread can be had the write runs on the calling thread, at once,
// polling the user's interrupt as a write always did.
class BackgroundWrite {
public:
    using Write = std::function<void(linknet::NetworkFile&)>;

    BackgroundWrite(const InterruptPoll& interrupt, Write write)
        : interrupt_(interrupt), file_(NETWORK_FILE, InterruptPoll(&stop_pending, this)), write_(std::move(write))
    {
        try {
            const HostSignalsBlocked blocked;  // the thread starts with them blocked
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            inline_ = true;
            write_(file_);
            file_.close();
            done_ = true;
        }
    }
    ~BackgroundWrite() { end(true); }
    BackgroundWrite(const BackgroundWrite&) = delete;
    BackgroundWrite& operator=(const BackgroundWrite&) = delete;

    // Set once the write has failed (not when it was stopped): the solve
    // need not go on.
    bool failed() const noexcept { return failed_.load(std::memory_order_relaxed); }

    // Waits for the write (stopping it first when `stop`) and rethrows its
    // failure. Returns whether the file is written whole and closed.
    bool finish(bool stop)
    {
        end(stop);
        if (error_ && failed()) std::rethrow_exception(error_);
        return done_;
    }

    linknet::NetworkFile& file() { return file_; }

private:
    static bool stop_pending(void* self)
    {
        auto& w = *static_cast<BackgroundWrite*>(self);
        if (w.inline_) return w.interrupt_.pending();
        return w.stop_.load(std::memory_order_relaxed);
    }

    void run() noexcept
    {
        try {
            write_(file_);
            file_.close();
            done_ = true;
        } catch (...) {
            error_ = std::current_exception();
            // A stop shows as Interrupted: that is no failure of the write.
            if (!stop_.load(std::memory_order_relaxed)) failed_.store(true, std::memory_order_relaxed);
        }
    }

    void end(bool stop) noexcept
    {
        if (!thread_.joinable()) return;
        if (stop) stop_.store(true, std::memory_order_relaxed);
        thread_.join();
    }

    const InterruptPoll& interrupt_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> failed_{false};
    bool inline_ = false;
    linknet::NetworkFile file_;
    Write write_;
    // Written by the thread, read after the join.
    bool done_ = false;
    std::exception_ptr error_;
    std::thread thread_;
};

// The calling thread's poll during the solve: the user's interrupt, and a
// failed write, which stops the solve early (the write's error is what the
// call reports then). The user's poll is asked first, on every poll.
class SolvePoll {
public:
    SolvePoll(const InterruptPoll& user, const BackgroundWrite& write) : user_(user), write_(write) {}
    InterruptPoll poll() { return InterruptPoll(&pending, this); }

private:
    static bool pending(void* self)
    {
        const auto& p = *static_cast<SolvePoll*>(self);
        return p.user_.pending() || p.write_.failed();
    }
    const InterruptPoll& user_;
    const BackgroundWrite& write_;
};

// Texts held back until the file is in place, then shown in their order.
class HeldTexts {
public:
    std::function<void(std::string_view)> sink(int channel)
    {
        return [this, channel](std::string_view text) { texts_.emplace_back(channel, std::string(text)); };
    }
    template <class Show>
    void show(Show&& show) const
    {
        for (const auto& [channel, text] : texts_) show(channel, std::string_view(text));
    }

private:
    std::vector<std::pair<int, std::string>> texts_;
};

bool is_interrupt(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const Interrupted&) {
        return true;
    } catch (...) {
        return false;
    }
}

// Where the calling thread's part of a call stopped.
struct SolveOutcome {
    std::exception_ptr error;
    bool in_solver = false;  // the error came from the solver, not from the reader
};

// Joins the write and puts the file in place after the calling thread's
// part: a failed write wins over every outcome of the solve; an interrupt
// stops the write, and the file is kept when it is whole already, as it
// would have been before the solve began. `show` shows the held texts.
template <class Show>
void finish_call(BackgroundWrite& write, const SolveOutcome& outcome, Show&& show)
{
    const bool interrupted = outcome.error && is_interrupt(outcome.error);
    if (!write.finish(interrupted)) std::rethrow_exception(outcome.error);
    show();
    write.file().commit();
}

void write_max_flow_lines(linknet::NetworkFile& file, const MaxFlowProblem& p,
                          const std::vector<maxflow::FlowArcLine>& lines)
{
    linknet::write_max_flow_head(file, p.node_count, static_cast<std::int64_t>(lines.size()), p.source, p.sink,
                                 p.comments);
    for (const auto& a : lines) linknet::write_max_flow_arc(file, a.tail, a.head, a.capacity);
}

void write_min_cost_lines(linknet::NetworkFile& file, const MinCostProblem& p,
                          const std::vector<mincost::ArcLine>& lines)
{
    linknet::write_min_cost_head(file, p.node_count, static_cast<std::int64_t>(lines.size()), p.source, p.sink,
                                 p.flow_amount, p.comments);
    for (const auto& a : lines) linknet::write_min_cost_arc(file, a.tail, a.head, a.capacity, a.cost);
}

// A table without arcs: its file alone, written on the calling thread.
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
    std::vector<maxflow::FlowArcLine> lines;
    lines.reserve(static_cast<std::size_t>(linknet::written_arc_count(table)));
    PollTicks ticks(interrupt);
    linknet::for_each_written_arc(table, [&](const linknet::LinkArc& a) {
        ticks.tick();
        lines.push_back({a.tail, a.head, a.capacity});
    });
    return lines;
}

std::vector<mincost::ArcLine> min_cost_lines(const linknet::ArcTable<linknet::CostLinkArc>& table,
                                             const InterruptPoll& interrupt)
{
    std::vector<mincost::ArcLine> lines;
    lines.reserve(static_cast<std::size_t>(linknet::written_arc_count(table)));
    PollTicks ticks(interrupt);
    linknet::for_each_written_arc(table, [&](const linknet::CostLinkArc& a) {
        ticks.tick();
        // The writers write every lower bound as 0.
        lines.push_back({a.tail, a.head, 0, a.capacity, a.cost});
    });
    return lines;
}

maxflow::FlowLinePlaces max_flow_line_places(const linknet::CommentLines& comments)
{
    const std::int64_t problem = linknet::problem_line_number(comments);
    const std::int64_t source = problem + static_cast<std::int64_t>(comments.middle.size()) + 1;
    return {problem, source, source + 1, linknet::lines_before_arcs(comments)};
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
    const auto lines = max_flow_lines(problem.table, interrupt);
    if (problem.lines_taken) problem.lines_taken();
    BackgroundWrite write(interrupt, [&](linknet::NetworkFile& file) { write_max_flow_lines(file, problem, lines); });
    SolvePoll poll(interrupt, write);
    HeldTexts held;
    SolveOutcome outcome;
    double value = 0.0;
    bool prepared = true;
    try {
        auto network = maxflow::max_flow_network(problem.node_count, problem.source, problem.sink, lines,
                                                 max_flow_line_places(problem.comments), held.sink(0), poll.poll());
        outcome.in_solver = true;
        maxflow::MaxFlowSolver solver(network, 0.5f);
        solver.set_interrupt(poll.poll());
        prepared = solver.prepare();
        if (prepared) {
            solver.solve();
            value = solver.flow_value();
        }
    } catch (...) {
        outcome.error = std::current_exception();
    }
    finish_call(write, outcome, [&] { held.show([&](int, std::string_view text) { print(text); }); });
    if (outcome.error) std::rethrow_exception(outcome.error);
    if (!prepared) {
        std::fputs("Allocation error\n", stderr);
        std::fflush(stderr);
        throw OutOfMemory("memory ran out while preparing the max-flow solver.");
    }
    return value;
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
    const auto lines = min_cost_lines(problem.table, interrupt);
    if (problem.lines_taken) problem.lines_taken();
    BackgroundWrite write(interrupt, [&](linknet::NetworkFile& file) { write_min_cost_lines(file, problem, lines); });
    SolvePoll poll(interrupt, write);
    HeldTexts held;
    const mincost::ReaderOutput held_output{held.sink(0), held.sink(1)};
    const mincost::SupplyLine supplies[] = {{problem.source, problem.flow_amount},
                                            {problem.sink, -std::int64_t{problem.flow_amount}}};
    SolveOutcome outcome;
    std::optional<mincost::MinCostNetwork> network;
    try {
        network = mincost::min_cost_network(problem.node_count, supplies, lines, held_output, poll.poll());
        outcome.in_solver = true;
        mincost::MinCostSolver solver(*network, 12);
        solver.set_interrupt(poll.poll());
        solver.solve();
    } catch (...) {
        outcome.error = std::current_exception();
    }
    const auto output = mincost::ReaderOutput::standard();
    finish_call(write, outcome, [&] {
        held.show([&](int channel, std::string_view text) { (channel == 0 ? output.report : output.warn)(text); });
    });
    if (outcome.error) {
        if (!outcome.in_solver) std::rethrow_exception(outcome.error);
        try {
            std::rethrow_exception(outcome.error);
        } catch (const Infeasible& e) {
            report_solver_stop(e.code());
            throw;
        } catch (const std::bad_alloc&) {
            report_solver_stop(5);
            throw OutOfMemory("memory ran out while solving the network.");
        }
    }
    extract(*network);
}

std::int32_t flow_amount_of(double value)
{
    if (!std::isfinite(value) || value < 0 || value >= 2147483648.0)
        throw BadInput("flow amount must be a finite number from 0 to 2147483647.");
    return static_cast<std::int32_t>(value);
}

}  // namespace flowlink::pipeline
