// A network's memory asked for in one piece before its arrays are filled.
//
// The readers' arrays grow with the id span and the arc lines of a file,
// and a file may name ids far apart: its network can need more memory than
// the machine has. Allocated array by array, each piece alone may be
// granted (the system promises memory it has not got) and the process then
// ends when the pieces are filled. One request for the whole is refused up
// front where the system refuses requests larger than it could ever back,
// and the reader reports its memory message instead.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <new>

namespace flowlink::dimacs {

// Throws std::bad_alloc when `bytes` cannot be had in one piece; keeps
// nothing.
inline void check_room(std::size_t bytes)
{
    void* probe = std::malloc(bytes == 0 ? 1 : bytes);
    if (!probe) throw std::bad_alloc();
    // A store the compiler must keep, so the request is not elided; it
    // touches one page only.
    *static_cast<volatile unsigned char*>(probe) = 0;
    std::free(probe);
}

}  // namespace flowlink::dimacs
