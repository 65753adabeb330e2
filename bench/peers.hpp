// Peer solvers from Boost Graph and LEMON, each timed reading a DIMACS file
// into its own structure and solving it. Compiles as C++17 as well.
#pragma once

#include <chrono>
#include <string>

namespace flowlink::bench {

struct SolveRun {
    double read_seconds = 0;
    double solve_seconds = 0;
    double value = 0;  // flow value, or total cost of a min-cost flow
};

// Max-flow files.
SolveRun boost_push_relabel(const std::string& path);
SolveRun boost_boykov_kolmogorov(const std::string& path);
// Phase one of the preflow algorithm (runMinCut): the value and a minimum
// cut, which is what a maximum preflow gives.
SolveRun lemon_preflow(const std::string& path);

// Min-cost files; an infeasible network throws.
SolveRun lemon_network_simplex(const std::string& path);
SolveRun lemon_cost_scaling(const std::string& path);  // built as C++17

class Stopwatch {
public:
    Stopwatch() : start_(std::chrono::steady_clock::now()) {}
    // Seconds since the start or the last lap.
    double lap()
    {
        const auto now = std::chrono::steady_clock::now();
        const double s = std::chrono::duration<double>(now - start_).count();
        start_ = now;
        return s;
    }

private:
    std::chrono::steady_clock::time_point start_;
};

}  // namespace flowlink::bench
