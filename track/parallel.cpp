#include "track/parallel.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#elif defined(_WIN32)
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#endif

namespace flowlink::track {

unsigned usable_cpus()
{
#ifdef __linux__
    // The CPUs this process may run on (taskset, a scheduler's cpuset), not
    // all the machine has. A mask wider than the default set is asked for
    // when the system has more CPUs than that holds.
    for (int cpus = CPU_SETSIZE; cpus <= (1 << 20); cpus *= 2) {
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        std::unique_ptr<cpu_set_t, void (*)(cpu_set_t*)> set(CPU_ALLOC(cpus), [](cpu_set_t* s) { CPU_FREE(s); });
        if (!set) break;
        if (sched_getaffinity(0, size, set.get()) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT_S(size, set.get())));
        if (errno != EINVAL) break;
    }
#elif defined(_WIN32)
    DWORD_PTR process = 0;
    DWORD_PTR system = 0;
    if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
        unsigned count = 0;
        for (; process != 0; process &= process - 1) ++count;
        return count;
    }
#endif
    return std::max(1u, std::thread::hardware_concurrency());
}

unsigned thread_count(unsigned options_threads)
{
    if (options_threads != 0) return options_threads;
    return usable_cpus();
}

namespace {

// The tasks in order on the calling thread, which polls and reports
// progress from inside them.
void run_alone(const InterruptPoll& interrupt, const std::function<void()>& progress, std::size_t tasks,
               const std::function<void(std::size_t, Ticker&)>& task)
{
    Pacer pacer(interrupt, 64, &progress);
    Ticker ticker(&pacer, nullptr);
    for (std::size_t t = 0; t < tasks; ++t) {
        interrupt.check();
        task(t, ticker);
    }
}

}  // namespace

void run_tasks(const ParallelRun& run, std::size_t tasks, const std::function<void(std::size_t, Ticker&)>& task)
{
    const InterruptPoll no_interrupt;
    const InterruptPoll& interrupt = run.interrupt != nullptr ? *run.interrupt : no_interrupt;
    const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(run.threads, tasks));
    if (workers <= 1) {
        run_alone(interrupt, run.progress, tasks, task);
        return;
    }

    std::atomic<std::size_t> next{0};
    std::atomic<bool> stop{false};
    std::mutex mutex;
    std::condition_variable ended;
    unsigned running = workers;
    std::exception_ptr failure;

    const auto work = [&] {
        Ticker ticker(nullptr, &stop);
        try {
            for (;;) {
                if (stop.load(std::memory_order_relaxed)) break;
                const std::size_t t = next.fetch_add(1, std::memory_order_relaxed);
                if (t >= tasks) break;
                task(t, ticker);
            }
        } catch (const Ticker::Stopped&) {
        } catch (...) {
            const std::lock_guard<std::mutex> lock(mutex);
            if (!failure) failure = std::current_exception();
            stop.store(true);
        }
        const std::lock_guard<std::mutex> lock(mutex);
        --running;
        ended.notify_all();
    };

    // Every started worker is told to stop and joined (or, on the pool,
    // waited for) on any way out: a joinable std::thread destroyed would end
    // the process, and a pool thread still inside `work` would use this
    // frame's state after it is gone.
    struct Started {
        std::atomic<bool>& stop;
        WorkerPool* pool = nullptr;
        unsigned calls = 0;
        std::vector<std::thread> threads;
        ~Started()
        {
            stop.store(true);
            if (pool != nullptr && calls > 0) pool->wait();
            for (auto& thread : threads)
                if (thread.joinable()) thread.join();
        }
        unsigned count() const { return calls + static_cast<unsigned>(threads.size()); }
    } started{stop, run.pool, 0, {}};
    if (run.pool != nullptr) started.calls = run.pool->start(workers, work);
    // A thread the system cannot start (no room for its stack or its start
    // record, a process limit) leaves its share to those that were started;
    // with none, the calling thread does all the work.
    if (started.calls == 0) {
        try {
            started.threads.reserve(workers);
        } catch (const std::bad_alloc&) {
        }
        for (unsigned w = 0; w < workers && started.threads.size() == w; ++w) {
            try {
                started.threads.emplace_back(work);
            } catch (const std::system_error&) {
            } catch (const std::bad_alloc&) {
            }
        }
    }
    if (started.count() == 0) {
        run_alone(interrupt, run.progress, tasks, task);
        return;
    }
    {
        const std::lock_guard<std::mutex> lock(mutex);
        running -= workers - started.count();
    }

    std::exception_ptr interrupted;
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (running > 0) {
            ended.wait_for(lock, std::chrono::duration<double>(POLL_SECONDS));
            if (running == 0 || interrupted) continue;
            lock.unlock();
            try {
                interrupt.check();
                if (run.progress) run.progress();
            } catch (...) {
                interrupted = std::current_exception();
                stop.store(true);
            }
            lock.lock();
        }
    }
    if (started.calls > 0) {
        run.pool->wait();
        started.calls = 0;
    }
    for (auto& thread : started.threads) thread.join();
    if (interrupted) std::rethrow_exception(interrupted);
    if (failure) std::rethrow_exception(failure);
}

WorkerPool::WorkerPool(unsigned threads)
{
    try {
        threads_.reserve(threads);
        for (unsigned t = 0; t < threads; ++t) threads_.emplace_back([this] { serve(); });
    } catch (const std::system_error&) {
    } catch (const std::bad_alloc&) {
    }
}

WorkerPool::~WorkerPool()
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        closing_ = true;
    }
    wake_.notify_all();
    for (auto& thread : threads_) thread.join();
}

unsigned WorkerPool::start(unsigned workers, std::function<void()> job)
{
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        workers = std::min(workers, size());
        if (job_ || workers == 0) return 0;
        job_ = std::move(job);
        wanted_ = workers;
    }
    wake_.notify_all();
    return workers;
}

void WorkerPool::wait()
{
    std::unique_lock<std::mutex> lock(mutex_);
    idle_.wait(lock, [&] { return wanted_ == 0 && busy_ == 0; });
    job_ = nullptr;  // its references into the caller's frame go with it
}

void WorkerPool::serve()
{
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return closing_ || wanted_ > 0; });
        if (closing_) return;
        --wanted_;
        ++busy_;
        lock.unlock();
        job_();  // not changed until every call has returned
        lock.lock();
        if (--busy_ == 0 && wanted_ == 0) idle_.notify_all();
    }
}

}  // namespace flowlink::track
