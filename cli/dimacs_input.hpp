// Input of the command-line solvers: the text of a DIMACS file or of the
// standard input, and the node and arc lines of a text that an engine's
// reader has accepted, in the order of the text.
#pragma once

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>

namespace flowlink::cli {

// The whole text of the file at `path`, or of the standard input for "-".
// A carriage return right before a newline is dropped, so a file written on
// Windows reads like its original. FileError when it cannot be read.
std::string read_input(std::string_view path);

// The numbers of one node or arc line: the integers after its letter, up to
// the first field that is not an integer.
struct DataLine {
    char kind = 0;  // 'n' or 'a'
    std::array<std::int64_t, 5> numbers{};
    int count = 0;
};

namespace detail {

inline bool is_space(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// The integers of a read after its first character, as the engines' readers
// scan them: white space, an optional sign, decimal digits.
inline DataLine scan_numbers(std::string_view read)
{
    DataLine line;
    line.kind = read.front();
    const char* p = read.data() + 1;
    const char* const end = read.data() + read.size();
    while (line.count < static_cast<int>(line.numbers.size())) {
        while (p != end && is_space(*p)) ++p;
        if (p != end && *p == '+') ++p;  // from_chars takes a minus sign only
        const auto [stop, error] = std::from_chars(p, end, line.numbers[static_cast<std::size_t>(line.count)]);
        if (error != std::errc{}) break;
        p = stop;
        ++line.count;
    }
    return line;
}

}  // namespace detail

// Calls visit(const DataLine&) for every node and arc line of `text`, which
// an engine's reader has accepted. The text is cut as the readers cut it:
// reads of at most 99 characters up to and including a newline, each ended
// by its first NUL and classified by its first character, so a long line
// that the reader took as several reads is seen the same way here.
template <class Visit>
void for_each_data_line(std::string_view text, Visit&& visit)
{
    constexpr std::size_t READ_LIMIT = 99;
    std::size_t position = 0;
    while (position < text.size()) {
        std::size_t length = std::min(READ_LIMIT, text.size() - position);
        const char* const start = text.data() + position;
        if (const void* newline = std::memchr(start, '\n', length))
            length = static_cast<std::size_t>(static_cast<const char*>(newline) - start) + 1;
        position += length;
        std::string_view read(start, length);
        read = read.substr(0, read.find('\0'));
        if (!read.empty() && (read.front() == 'n' || read.front() == 'a')) visit(detail::scan_numbers(read));
    }
}

}  // namespace flowlink::cli
