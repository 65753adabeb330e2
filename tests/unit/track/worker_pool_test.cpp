// Stages run on a call's kept threads: every task runs once per stage,
// stage after stage; a failing task's exception reaches the caller and the
// pool serves the next stage; a stage started from inside a task of the
// pool (which is busy) runs on threads of its own instead of waiting for
// it forever.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

#include "track/parallel.hpp"

namespace flowlink::track {
namespace {

ParallelRun pooled(WorkerPool& pool, unsigned threads)
{
    ParallelRun run;
    run.threads = threads;
    run.pool = &pool;
    return run;
}

TEST(WorkerPool, EveryTaskOfEveryStageRunsOnce)
{
    WorkerPool pool(4);
    ASSERT_EQ(pool.size(), 4u);
    for (const unsigned threads : {2u, 4u, 9u}) {
        const ParallelRun run = pooled(pool, threads);
        for (int stage = 0; stage < 50; ++stage) {
            std::vector<std::atomic<int>> runs(37);
            run_tasks(run, runs.size(), [&](std::size_t t, Ticker&) { runs[t].fetch_add(1); });
            for (std::size_t t = 0; t < runs.size(); ++t) ASSERT_EQ(runs[t].load(), 1) << "task " << t;
        }
    }
}

TEST(WorkerPool, AFailedTaskReachesTheCallerAndThePoolGoesOn)
{
    WorkerPool pool(3);
    const ParallelRun run = pooled(pool, 3);
    EXPECT_THROW(run_tasks(run, 20,
                           [](std::size_t t, Ticker&) {
                               if (t == 7) throw std::runtime_error("task 7");
                           }),
                 std::runtime_error);
    std::atomic<int> ran{0};
    run_tasks(run, 20, [&](std::size_t, Ticker&) { ran.fetch_add(1); });
    EXPECT_EQ(ran.load(), 20);
}

TEST(WorkerPool, AStageInsideATaskRunsOnThreadsOfItsOwn)
{
    WorkerPool pool(2);
    const ParallelRun run = pooled(pool, 2);
    std::atomic<int> inner{0};
    run_tasks(run, 2, [&](std::size_t, Ticker&) {
        run_tasks(run, 5, [&](std::size_t, Ticker&) { inner.fetch_add(1); });
    });
    EXPECT_EQ(inner.load(), 10);
}

}  // namespace
}  // namespace flowlink::track
