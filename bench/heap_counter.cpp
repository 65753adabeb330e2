// Replaces the global allocation functions so that every allocation of the
// benchmark, the peers' and the project's alike, is counted. They forward
// to the C allocator, the only way to replace operator new.
#include "bench/heap_counter.hpp"

#include <cstdlib>
#include <malloc.h>
#include <new>

namespace flowlink::bench::heap {
namespace {

// The counters of the replaced allocation functions: process-wide by nature.
std::size_t in_use = 0;
// Bytes in use at the highest point since start or the last reset. Like in_use it is a plain
// variable without locking, which relies on the benchmark running on one thread.
std::size_t top = 0;

// Adds the block's usable size, not the size asked for, so that release() can later subtract the
// same figure from the pointer alone. A null pointer passes through uncounted, which lets the
// allocation loops test the result directly.
void* counted(void* p) noexcept
{
    if (p) {
        in_use += malloc_usable_size(p);
        if (in_use > top) top = in_use;
    }
    return p;
}

void release(void* p) noexcept
{
    if (!p) return;
    // The size has to be read before the block is freed; afterwards the pointer may no longer be
    // queried.
    in_use -= malloc_usable_size(p);
    std::free(p);
}

// Follows the standard protocol for operator new: on failure the installed new-handler runs and
// the allocation is tried again. The loop ends with a block, with bad_alloc once no handler is
// installed, or with whatever the handler throws.
void* allocate(std::size_t size)
{
    for (;;) {
        // malloc(0) may return null, which would pass for a failure, so a request for zero bytes
        // asks for one.
        if (void* p = counted(std::malloc(size ? size : 1))) return p;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void* allocate_aligned(std::size_t size, std::align_val_t align)
{
    const auto a = static_cast<std::size_t>(align);
    // Rounds up to a multiple of the alignment, as aligned_alloc expects: 100 bytes at alignment
    // 64 become (100 + 63) / 64 * 64 = 128, and 0 bytes become 64.
    const std::size_t rounded = ((size ? size : 1) + a - 1) / a * a;
    for (;;) {
        if (void* p = counted(std::aligned_alloc(a, rounded))) return p;
        const std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

}  // namespace

std::size_t current() noexcept { return in_use; }
std::size_t peak() noexcept { return top; }
// Restarts from the bytes still in use rather than from zero, so peak() cannot fall below
// current().
void reset_peak() noexcept { top = in_use; }

}  // namespace flowlink::bench::heap

using flowlink::bench::heap::allocate;
using flowlink::bench::heap::allocate_aligned;
using flowlink::bench::heap::release;

void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    // Both bad_alloc and an exception from the new-handler end here, since the nothrow form
    // reports failure as null.
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return allocate(size);
    } catch (...) {
        return nullptr;
    }
}
void* operator new(std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    try {
        return allocate_aligned(size, align);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept
{
    try {
        return allocate_aligned(size, align);
    } catch (...) {
        return nullptr;
    }
}

// The delete forms share release(): free() takes blocks from malloc and aligned_alloc alike, and
// the size and alignment arguments are not needed because the allocator is asked for the size.
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, std::size_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete(void* p, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { release(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept { release(p); }
