// Heap bytes in use in this process, counted by the replaced global
// operator new and delete of heap_counter.cpp (usable sizes, as the
// allocator hands them out). The benchmark is single-threaded.
#pragma once

#include <cstddef>

namespace flowlink::bench::heap {

std::size_t current() noexcept;
// The largest value of current() since the last reset_peak().
std::size_t peak() noexcept;
void reset_peak() noexcept;

}  // namespace flowlink::bench::heap
