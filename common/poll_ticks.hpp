// An InterruptPoll checked every POLL_INTERVAL steps of a loop: a step of
// the long loops takes nanoseconds, the poll a load and a call, so checking
// every step would cost more than it must, while 4096 steps still take well
// under a millisecond.
#pragma once

#include <cstdint>

#include "common/interrupt.hpp"

namespace flowlink {

inline constexpr std::uint32_t POLL_INTERVAL = 4096;

class PollTicks {
public:
    PollTicks() = default;
    explicit PollTicks(const InterruptPoll& poll) : poll_(poll) {}

    // One step; every POLL_INTERVAL-th polls (throws Interrupted).
    void tick()
    {
        if (++ticks_ % POLL_INTERVAL == 0) poll_.check();
    }
    // Polls now, for stages whose steps are large.
    void check() const { poll_.check(); }

private:
    InterruptPoll poll_;
    std::uint32_t ticks_ = 0;
};

}  // namespace flowlink
