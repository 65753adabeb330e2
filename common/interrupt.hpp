// The user's interrupt (Ctrl-C), seen by core code as a plain poll: the
// engines, linknet, the tracker and the CLI never include the host. The
// host binding hands one in; a default one never fires.
#pragma once

#include "common/errors.hpp"

namespace flowlink {

class InterruptPoll {
public:
    using Pending = bool (*)(void* context);

    InterruptPoll() = default;
    InterruptPoll(Pending pending, void* context) : pending_(pending), context_(context) {}

    // Throws Interrupted when the host has an interrupt waiting. Call it from
    // the calling thread only, at a bounded interval in every long loop.
    void check() const
    {
        if (pending_ != nullptr && pending_(context_)) throw Interrupted("interrupted by the user.");
    }

private:
    Pending pending_ = nullptr;
    void* context_ = nullptr;
};

}  // namespace flowlink
