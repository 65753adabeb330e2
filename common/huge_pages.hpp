// An allocator for the engines' long-lived arrays (the networks and the
// solvers' working arrays): the part of a large array that whole 2 MiB
// pages cover is marked for transparent huge pages (where the system has
// them), before anything touches it, so that the random lookups of a solve
// miss the TLB far less and filling the array takes far fewer page faults.
// Nothing else changes: the same bytes are allocated, by the standard
// allocator.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>  // std::allocator too

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace flowlink {

// Asks for huge pages on the 2 MiB pages inside [p, p + bytes); a hint only,
// ignored where unsupported or refused.
inline void advise_huge_pages(void* p, std::size_t bytes) noexcept
{
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    // The huge page size of x86-64 and of most arm64 systems; an array
    // shorter than one is not worth a system call.
    constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    const std::uintptr_t first = (start + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t last = (start + bytes) & ~(huge_page - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    static_cast<void>(p);
    static_cast<void>(bytes);
#endif
}

template <class T>
struct HugePageAllocator {
    using value_type = T;

    HugePageAllocator() = default;
    template <class U>
    HugePageAllocator(const HugePageAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count)
    {
        T* p = std::allocator<T>{}.allocate(count);
        advise_huge_pages(p, count * sizeof(T));
        return p;
    }
    void deallocate(T* p, std::size_t count) noexcept { std::allocator<T>{}.deallocate(p, count); }

    template <class U>
    bool operator==(const HugePageAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <class T>
using HugePageVector = std::vector<T, HugePageAllocator<T>>;

}  // namespace flowlink
