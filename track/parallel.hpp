// Tasks run on worker threads while the calling thread polls the user's
// interrupt; or all on the calling thread for small jobs. The result of a
// task may depend on nothing but the task: then the run's result does not
// depend on the number of threads.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "common/interrupt.hpp"
#include "track/pacer.hpp"

namespace flowlink::track {

// What a long task calls at bounded intervals: on the calling thread it
// polls the interrupt (through a Pacer), on a worker it looks at the shared
// stop flag and unwinds the task when it is set.
class Ticker {
public:
    struct Stopped {};

    Ticker(Pacer* pacer, const std::atomic<bool>* stop) : pacer_(pacer), stop_(stop) {}

    void tick()
    {
        if (pacer_ != nullptr)
            pacer_->step();
        else if (stop_->load(std::memory_order_relaxed))
            throw Stopped{};
    }

private:
    Pacer* pacer_;
    const std::atomic<bool>* stop_;
};

// Threads kept for the parallel stages of one call: a stage hands its
// tasks to them instead of starting and joining threads of its own (some
// 30 us a thread each way, and a call at the defaults runs about twenty
// stages). The pool is not shared among concurrent calls; a stage started
// while another is running on it starts threads of its own.
class WorkerPool {
public:
    // Up to `threads` threads: fewer where the system starts no more.
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned size() const { return static_cast<unsigned>(threads_.size()); }
    // Has `workers` (at most size()) calls of job made on the pool's threads
    // and returns the number of calls under way: 0 while another job runs.
    unsigned start(unsigned workers, std::function<void()> job);
    // Returns once every call of the last job has returned.
    void wait();

private:
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::function<void()> job_;  // empty between jobs
    unsigned wanted_ = 0;  // calls of job_ not yet taken by a thread
    unsigned busy_ = 0;    // threads inside job_
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

struct ParallelRun {
    unsigned threads = 1;                     // 1: the calling thread alone
    WorkerPool* pool = nullptr;               // the call's threads; none: each stage starts its own
    const InterruptPoll* interrupt = nullptr;
    std::function<void()> progress;           // called from the calling thread while it waits; may be empty
};

// Runs task(t, ticker) for every t in [0, tasks), each task on one thread,
// tasks taken in order. An exception of a task (or the interrupt) stops the
// others and is rethrown on the calling thread once every worker has ended.
void run_tasks(const ParallelRun& run, std::size_t tasks, const std::function<void(std::size_t, Ticker&)>& task);

// The CPUs this process may run on: its affinity mask where the system
// has one, else the machine's hardware threads; at least 1.
unsigned usable_cpus();

// The number of threads for `options_threads` (0: the CPUs this process
// may run on).
unsigned thread_count(unsigned options_threads);

}  // namespace flowlink::track
