// How many threads a stretch of work is worth. Starting a thread costs
// about 35 microseconds here (15 threads: 0.6 ms for a run of empty tasks;
// 0.16 ms on a call's kept threads, WorkerPool), so a pass of simple steps
// over the detections or the links gets a thread for every STEPS_A_THREAD
// steps only, up to the run's threads; the result never depends on the
// number.
#pragma once

#include <algorithm>
#include <cstddef>

#include "track/parallel.hpp"

namespace flowlink::track {

// Simple steps (a lookup, a compare-and-swap, a copy) that pay for a thread.
inline constexpr std::size_t STEPS_A_THREAD = 200000;

// `run` on no more threads than `steps` are worth, at `per_thread` steps a
// thread (a heavier step, fewer: the measured statistics give their own).
inline ParallelRun run_for(const ParallelRun& run, std::size_t steps, std::size_t per_thread = STEPS_A_THREAD)
{
    ParallelRun sized = run;
    const std::size_t worth = std::max<std::size_t>(1, steps / per_thread);
    sized.threads = static_cast<unsigned>(std::min<std::size_t>(std::max(1u, run.threads), worth));
    return sized;
}

}  // namespace flowlink::track
