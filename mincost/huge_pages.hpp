// An allocator for the solver's long-lived arrays: the part of a large
// array that whole 2 MiB pages cover is marked for transparent huge pages
// (where the system has them), so that the random lookups of a solve miss
// the TLB far less. Nothing else changes: the same bytes are allocated, by
// the standard allocator.
#pragma once

#include <cstddef>
#include <vector>  // std::allocator too; <memory> would bring in POSIX limits' macros

namespace flowlink::mincost {

// Asks for huge pages on the 2 MiB pages inside [p, p + bytes); a hint only,
// ignored where unsupported or refused.
void advise_huge_pages(void* p, std::size_t bytes) noexcept;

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

}  // namespace flowlink::mincost
