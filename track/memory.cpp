/*
 * Queries the operating system for memory and address space, and turns the latter into a cap on
 * threads: threads_that_fit() divides a share of address_space_room() by thread_address_space(),
 * while physical_memory() stands apart. Nothing is cached, so each call sees the limit and
 * mappings of that moment. A failed query gives a fallback, not an error.
 */
#include "track/memory.hpp"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "track/defaults.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>
#endif

namespace flowlink::track {

std::uint64_t physical_memory()
{
#ifdef _WIN32
    MEMORYSTATUSEX status;
    // GlobalMemoryStatusEx() fails unless the structure's size is set first.
    status.dwLength = sizeof status;
    if (!GlobalMemoryStatusEx(&status)) return 0;
    return status.ullTotalPhys;
#else
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long page = sysconf(_SC_PAGESIZE);
    if (pages <= 0 || page <= 0) return 0;
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(page);
#endif
}

std::uint64_t address_space_room()
{
    constexpr std::uint64_t unlimited = std::numeric_limits<std::uint64_t>::max();
#if defined(__linux__)
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return unlimited;
    // The first field of statm: pages mapped, which the limit counts.
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return unlimited;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    const long page = sysconf(_SC_PAGESIZE);
    if (!read || page <= 0) return unlimited;
    const std::uint64_t mapped = pages * static_cast<std::uint64_t>(page);
    const auto cap = static_cast<std::uint64_t>(limit.rlim_cur);
    // The subtraction is unsigned: without the test, mappings above the cap would wrap to a huge
    // room.
    return mapped < cap ? cap - mapped : 0;
#else
    return unlimited;
#endif
}

std::uint64_t thread_address_space()
{
    std::uint64_t stack = DEFAULT_THREAD_STACK_BYTES;
#if defined(__GLIBC__)
    pthread_attr_t attributes;
    // These are the defaults a thread created without attributes gets; once fetched, they must be
    // destroyed.
    if (pthread_getattr_default_np(&attributes) == 0) {
        std::size_t size = 0;
        if (pthread_attr_getstacksize(&attributes, &size) == 0 && size > 0) stack = size;
        pthread_attr_destroy(&attributes);
    }
#endif
    return stack + THREAD_ARENA_BYTES;
}

unsigned threads_that_fit(unsigned wanted)
{
    const std::uint64_t room = address_space_room();
    if (wanted <= 1 || room == std::numeric_limits<std::uint64_t>::max()) return wanted;
    const std::uint64_t share = static_cast<std::uint64_t>(static_cast<double>(room) * THREADS_SHARE_OF_ROOM);
    const std::uint64_t fit = share / thread_address_space();
    // With 8 wanted, a fit of 20 gives 8, 3 gives 3 and 0 gives 1. The cast loses nothing, as fit
    // is below wanted there.
    return fit >= wanted ? wanted : static_cast<unsigned>(std::max<std::uint64_t>(fit, 1));
}

}  // namespace flowlink::track
