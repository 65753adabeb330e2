#include "dimacs/text_file.hpp"

#include "dimacs/reads.hpp"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace flowlink::dimacs {

File open_for_reading(const std::filesystem::path& path)
{
#ifdef _WIN32
    return File(::_wfopen(path.c_str(), L"rb"));
#else
    return File(std::fopen(path.c_str(), "rb"));
#endif
}

std::size_t drop_carriage_returns(char* data, std::size_t size) noexcept
{
    std::size_t kept = 0;
    for (std::size_t k = 0; k < size; ++k) {
        // data[k + 1] is not written yet: kept <= k.
        if (data[k] == '\r' && k + 1 < size && data[k + 1] == '\n') continue;
        data[kept++] = data[k];
    }
    return kept;
}

bool feed_file(std::FILE* file, const TakeReads& take, const FeedOptions& options)
{
    const std::size_t piece = std::max<std::size_t>(options.piece, 1);
    // What a piece leaves over (less than one read) and a carriage return
    // held back fit before the next piece.
    std::vector<char> buffer(piece + READ_LIMIT + 1);
    std::size_t kept = 0;  // characters carried over at the front
    std::size_t from = 0;  // where the text not yet freed of returns starts
    for (;;) {
        const std::size_t got = std::fread(buffer.data() + kept, 1, piece, file);
        const bool last = got < piece;
        std::size_t size = kept + got;
        bool held = false;
        if (options.drop_returns) {
            size = from + drop_carriage_returns(buffer.data() + from, size - from);
            // Its newline, if any, comes with the next piece.
            held = !last && size > from && buffer[size - 1] == '\r';
            if (held) --size;
        }
        const std::size_t taken = take(std::string_view(buffer.data(), size), last);
        if (last) return !std::ferror(file);
        kept = size - taken;
        if (kept > READ_LIMIT) throw std::logic_error("feed_file: a reader left more than a read");
        std::memmove(buffer.data(), buffer.data() + taken, kept);
        from = kept;
        if (held) buffer[kept++] = '\r';
    }
}

}  // namespace flowlink::dimacs
