// Vectors for the large arrays that the threads fill once they are sized
// (the frame grids' members, the candidate links): resize leaves their
// elements uninitialised, as every element is written before it is read.
// Sizing then costs no zero fill of tens of megabytes on the calling
// thread, and the pages are first touched by the threads that fill them.
// (On small pages: for these streaming fills, huge pages took longer at
// 10^5 and 10^6 detections, and now and then several milliseconds more.)
#pragma once

#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace flowlink::track {

template <class T>
struct FillLaterAllocator {
    static_assert(std::is_trivially_destructible_v<T>, "only for plain values");
    using value_type = T;

    FillLaterAllocator() = default;
    template <class U>
    FillLaterAllocator(const FillLaterAllocator<U>&) noexcept
    {
    }

    T* allocate(std::size_t count) { return std::allocator<T>{}.allocate(count); }
    void deallocate(T* p, std::size_t count) noexcept { std::allocator<T>{}.deallocate(p, count); }

    // Default initialisation: nothing for plain values.
    template <class U>
    void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args)
    {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }

    template <class U>
    bool operator==(const FillLaterAllocator<U>&) const noexcept
    {
        return true;
    }
};

template <class T>
using FillLaterVector = std::vector<T, FillLaterAllocator<T>>;

}  // namespace flowlink::track
