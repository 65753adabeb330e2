// Bounded-interval interrupt polling and stage clocks for the calling thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

#include "common/interrupt.hpp"
#include "track/defaults.hpp"

namespace flowlink::track {

using Clock = std::chrono::steady_clock;

inline double seconds_since(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Calls the interrupt poll about every POLL_SECONDS of work: step() is
// cheap (a counter); the clock is read every `stride` steps. A progress
// callback, when given, is called after each poll (it limits its own rate).
class Pacer {
public:
    explicit Pacer(const InterruptPoll& poll, std::uint32_t stride = 256,
                   const std::function<void()>* progress = nullptr)
        : poll_(poll), stride_(stride), progress_(progress)
    {
    }

    void step()
    {
        if (++count_ < stride_) return;
        count_ = 0;
        const auto now = Clock::now();
        if (now - last_ >= std::chrono::duration<double>(POLL_SECONDS)) {
            last_ = now;
            poll_.check();
            if (progress_ != nullptr && *progress_) (*progress_)();
        }
    }

private:
    const InterruptPoll& poll_;
    std::uint32_t stride_;
    const std::function<void()>* progress_;
    std::uint32_t count_ = 0;
    Clock::time_point last_ = Clock::now();
};

}  // namespace flowlink::track
