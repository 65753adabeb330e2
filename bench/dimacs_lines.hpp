// A DIMACS reader for the peer solvers: the file is read in fixed chunks
// (no copy of the whole file stays in memory), each line is split into its
// letter and its numbers with std::from_chars, and the caller's handler
// builds its own structure. Compiles as C++17 as well, for peers that need it.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace flowlink::bench::dimacs {

struct Header {
    long long nodes = 0;
    long long arcs = 0;
};

namespace detail {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};

[[noreturn]] inline void fail(const std::string& path, long long line, const char* what)
{
    throw std::runtime_error(path + ":" + std::to_string(line) + ": " + what);
}

// Calls on_line(line, number) for every line without its line end.
template <class OnLine>
void for_each_line(const std::string& path, OnLine&& on_line)
{
    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) throw std::runtime_error("cannot open " + path);
    constexpr std::size_t CHUNK = std::size_t{1} << 16;
    std::vector<char> buffer(CHUNK);
    std::size_t kept = 0;  // bytes of an unfinished line at the front
    long long number = 0;
    for (;;) {
        if (kept == buffer.size()) fail(path, number + 1, "line too long");
        const std::size_t got = std::fread(buffer.data() + kept, 1, buffer.size() - kept, file.get());
        const std::size_t size = kept + got;
        const bool last = got == 0;
        std::size_t begin = 0;
        for (std::size_t i = 0; i < size; ++i)
            if (buffer[i] == '\n') {
                on_line(std::string_view(buffer.data() + begin, i - begin), ++number);
                begin = i + 1;
            }
        if (last) {
            if (begin < size) on_line(std::string_view(buffer.data() + begin, size - begin), ++number);
            break;
        }
        kept = size - begin;
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(begin),
                  buffer.begin() + static_cast<std::ptrdiff_t>(size), buffer.begin());
    }
    if (std::ferror(file.get())) throw std::runtime_error("cannot read " + path);
}

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// The next field of `s` from `pos`: a number into `out` (true), or false at
// the end of the line. A field that is not a number throws.
inline bool next_number(std::string_view s, std::size_t& pos, long long& out, const std::string& path,
                        long long line)
{
    while (pos < s.size() && is_space(s[pos])) ++pos;
    if (pos == s.size()) return false;
    const auto r = std::from_chars(s.data() + pos, s.data() + s.size(), out);
    if (r.ec != std::errc()) fail(path, line, "bad number");
    pos = static_cast<std::size_t>(r.ptr - s.data());
    return true;
}

inline std::string_view next_word(std::string_view s, std::size_t& pos)
{
    while (pos < s.size() && is_space(s[pos])) ++pos;
    const std::size_t begin = pos;
    while (pos < s.size() && !is_space(s[pos])) ++pos;
    return s.substr(begin, pos - begin);
}

template <int N>
void numbers(std::string_view s, std::size_t pos, long long (&out)[N], const std::string& path, long long line)
{
    for (int i = 0; i < N; ++i)
        if (!next_number(s, pos, out[i], path, line)) fail(path, line, "too few fields");
}

inline Header problem(std::string_view s, const char* type, const std::string& path, long long line)
{
    std::size_t pos = 1;
    if (next_word(s, pos) != type) fail(path, line, "wrong problem type");
    long long f[2];
    numbers(s, pos, f, path, line);
    if (f[0] <= 0 || f[1] < 0) fail(path, line, "bad problem line");
    return Header{f[0], f[1]};
}

}  // namespace detail

// A max-flow file: on_problem(header) once, then on_arc(tail, head,
// capacity) per arc line; returns the source and sink ids.
struct Terminals {
    long long source = -1;
    long long sink = -1;
};

template <class OnProblem, class OnArc>
Terminals read_max_flow(const std::string& path, OnProblem&& on_problem, OnArc&& on_arc)
{
    Terminals t;
    bool seen = false;
    detail::for_each_line(path, [&](std::string_view s, long long line) {
        if (s.empty()) return;
        switch (s[0]) {
        case 'p':
            on_problem(detail::problem(s, "max", path, line));
            seen = true;
            break;
        case 'n': {
            std::size_t pos = 1;
            long long id = 0;
            if (!detail::next_number(s, pos, id, path, line)) detail::fail(path, line, "bad node line");
            const std::string_view kind = detail::next_word(s, pos);
            if (kind == "s") t.source = id;
            else if (kind == "t") t.sink = id;
            else detail::fail(path, line, "bad node line");
            break;
        }
        case 'a': {
            if (!seen) detail::fail(path, line, "arc before the problem line");
            long long f[3];
            detail::numbers(s, 1, f, path, line);
            on_arc(f[0], f[1], f[2]);
            break;
        }
        case 'c': break;
        default: detail::fail(path, line, "unknown line");
        }
    });
    if (!seen || t.source < 0 || t.sink < 0) throw std::runtime_error(path + ": no problem line, source or sink");
    return t;
}

// A min-cost file: on_problem(header), on_node(id, supply) per node line,
// on_arc(tail, head, lower, capacity, cost) per arc line.
template <class OnProblem, class OnNode, class OnArc>
void read_min_cost(const std::string& path, OnProblem&& on_problem, OnNode&& on_node, OnArc&& on_arc)
{
    bool seen = false;
    detail::for_each_line(path, [&](std::string_view s, long long line) {
        if (s.empty()) return;
        switch (s[0]) {
        case 'p':
            on_problem(detail::problem(s, "min", path, line));
            seen = true;
            break;
        case 'n': {
            if (!seen) detail::fail(path, line, "node before the problem line");
            long long f[2];
            detail::numbers(s, 1, f, path, line);
            on_node(f[0], f[1]);
            break;
        }
        case 'a': {
            if (!seen) detail::fail(path, line, "arc before the problem line");
            long long f[5];
            detail::numbers(s, 1, f, path, line);
            on_arc(f[0], f[1], f[2], f[3], f[4]);
            break;
        }
        case 'c': break;
        default: detail::fail(path, line, "unknown line");
        }
    });
    if (!seen) throw std::runtime_error(path + ": no problem line");
}

// Ids must lie in 0..nodes (the problem line's count).
inline void check_id(long long id, const Header& h, const std::string& path)
{
    if (id < 0 || id > h.nodes) throw std::runtime_error(path + ": node id out of range");
}

}  // namespace flowlink::bench::dimacs
