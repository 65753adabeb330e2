// How the readers cut a DIMACS text: into reads of at most READ_LIMIT
// characters up to and including a newline (a line buffer of 100
// characters), so a longer physical line takes several reads, each
// classified on its own. A read is a C string: its first NUL ends it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace flowlink::dimacs {

constexpr std::size_t READ_LIMIT = 99;

// The read that starts at `position` (below text.size()), NUL bytes
// included: its length is what the read consumes.
inline std::string_view next_read(std::string_view text, std::size_t position) noexcept
{
    const char* const start = text.data() + position;
    std::size_t length = std::min(READ_LIMIT, text.size() - position);
    if (const void* newline = std::memchr(start, '\n', length)) {
        length = static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1;
    }
    return {start, length};
}

// The read as the C string it is: up to its first NUL.
inline std::string_view c_string(std::string_view read) noexcept { return read.substr(0, read.find('\0')); }

}  // namespace flowlink::dimacs
