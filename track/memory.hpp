// The machine's physical memory, for the default candidate limit.
#pragma once

#include <cstdint>

namespace flowlink::track {

// Bytes of physical memory; 0 when the system does not say.
std::uint64_t physical_memory();

}  // namespace flowlink::track
