// The machine's memory and the process's address space, for the default
// candidate limit and the thread count.
#pragma once

#include <cstdint>

namespace flowlink::track {

// Bytes of physical memory; 0 when the system does not say.
std::uint64_t physical_memory();

// Bytes of address space the process may still map under its limit
// (ulimit -v, RLIMIT_AS); UINT64_MAX without a limit, or where the system
// does not say.
std::uint64_t address_space_room();

// Bytes of address space a worker thread takes: its stack, and the malloc
// arena of its own that its first allocation reserves.
std::uint64_t thread_address_space();

// Of `wanted` threads, as many (at least 1) as have their stacks and arenas
// in THREADS_SHARE_OF_ROOM of the address space left under its limit.
unsigned threads_that_fit(unsigned wanted);

}  // namespace flowlink::track
