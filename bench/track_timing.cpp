// flowlink_track_timing: the tracker's stage times and peak heap on seeded
// Brownian movies (2-D or 3-D, missed detections of 1-3 frames), for
// profiling the core alone. Not part of the test run.
//
//   flowlink_track_timing [detections] [density] [max_gap] [threads] [dims] [seed]
//
// Density is the mean nearest-neighbour distance over the step length (the
// root-mean-square displacement a frame); the gate is 3 steps.
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>
#include <string>
#include <vector>

#include "bench/rng.hpp"
#include "track/flowtrack.hpp"
#include "track/pacer.hpp"

namespace {

// Heap bytes in use and their peak, over every thread.
std::atomic<std::size_t> in_use{0};
std::atomic<std::size_t> top{0};

void* counted(void* p) noexcept
{
    if (p) {
        const std::size_t now = in_use.fetch_add(malloc_usable_size(p)) + malloc_usable_size(p);
        std::size_t seen = top.load();
        while (now > seen && !top.compare_exchange_weak(seen, now)) {
        }
    }
    return p;
}

}  // namespace

void* operator new(std::size_t size)
{
    if (void* p = counted(std::malloc(size ? size : 1))) return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept
{
    if (!p) return;
    in_use.fetch_sub(malloc_usable_size(p));
    std::free(p);
}
void operator delete[](void* p) noexcept { operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { operator delete(p); }

int main(int argc, char* argv[])
{
    const auto arg = [&](int k, double fallback) { return argc > k ? std::atof(argv[k]) : fallback; };
    const auto detections = static_cast<std::size_t>(arg(1, 1e5));
    const double density = arg(2, 4);
    const int max_gap = static_cast<int>(arg(3, 3));
    const auto threads = static_cast<unsigned>(arg(4, 0));
    const int dims = static_cast<int>(arg(5, 2));
    const auto seed = static_cast<std::uint64_t>(arg(6, 1));

    // Particles with unit steps (sigma 1/sqrt(dims) per axis) in a periodic
    // box of the density's size, 100 frames.
    const int frames = 100;
    const double missed = 0.08;
    const std::size_t particles = static_cast<std::size_t>(std::ceil(detections / (frames * (1 - missed))));
    // Mean nearest-neighbour distance of a Poisson pattern: 0.5 rho^-1/2 (2-D), 0.554 rho^-1/3 (3-D).
    const double rho = dims == 2 ? 0.25 / (density * density) : std::pow(0.554 / density, 3);
    const double box = std::pow(static_cast<double>(particles) / rho, 1.0 / dims);
    flowlink::bench::Random random(seed);
    std::vector<double> at(particles * static_cast<std::size_t>(dims));
    for (double& x : at) x = random.uniform(0, box);
    std::vector<int> hidden(particles, 0);
    std::vector<double> frame;
    std::vector<std::vector<double>> coord(static_cast<std::size_t>(dims));
    const double sigma = 1 / std::sqrt(static_cast<double>(dims));
    for (int f = 0; f < frames; ++f)
        for (std::size_t p = 0; p < particles; ++p) {
            for (int d = 0; d < dims; ++d) at[p * static_cast<std::size_t>(dims) + static_cast<std::size_t>(d)] += sigma * random.normal();
            if (hidden[p] > 0) {
                --hidden[p];
                continue;
            }
            if (random.chance(missed / 2)) {
                hidden[p] = static_cast<int>(random.uniform(0, 3));
                continue;
            }
            frame.push_back(f);
            for (int d = 0; d < dims; ++d) coord[static_cast<std::size_t>(d)].push_back(at[p * static_cast<std::size_t>(dims) + static_cast<std::size_t>(d)]);
        }
    const std::size_t n = frame.size();
    std::vector<double> x;
    x.reserve(n * static_cast<std::size_t>(dims));
    for (const auto& c : coord) x.insert(x.end(), c.begin(), c.end());
    coord.clear();
    coord.shrink_to_fit();
    at.clear();
    at.shrink_to_fit();

    flowlink::track::TrackOptions options;
    options.max_distance = 3;
    options.max_gap = max_gap;
    options.threads = threads;
    options.verbose = std::getenv("VERBOSE") != nullptr;
    flowlink::track::TrackHooks hooks;
    hooks.print = [](std::string_view line) { std::fwrite(line.data(), 1, line.size(), stderr); };
    const std::size_t before = in_use.load();
    top.store(before);
    const auto start = flowlink::track::Clock::now();
    const auto result = flowlink::track::track_movie({n, dims, x.data(), frame.data()}, options, hooks);
    const double seconds = flowlink::track::seconds_since(start);
    const double peak = static_cast<double>(top.load() - before);
    std::printf("detections %zu  candidates %zu  links %zu  tracks %zu  largest part %zu\n", n, result.candidates,
                result.links.size(), result.tracks, result.largest_part);
    std::printf("time %.3f s (candidates %.3f, solve %.3f, numbering %.3f)\n", seconds, result.time_candidates,
                result.time_solve, result.time_numbering);
    std::printf("peak heap %.1f MB: %.1f bytes per candidate, %.1f per detection\n", peak / 1e6,
                peak / static_cast<double>(result.candidates), peak / static_cast<double>(n));
    return 0;
}
