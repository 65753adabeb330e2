// DIMACS files read by path, in pieces: portable opening (a wide path on
// Windows), carriage returns before newlines dropped where the file is read
// as text, and the reads that a piece cuts short carried over to the next.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string_view>

namespace flowlink::dimacs {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The file at `path` opened for reading its bytes, or null (errno set).
File open_for_reading(const std::filesystem::path& path);

// Drops every carriage return that stands right before a newline in
// data[0, size), in place; returns the size left.
std::size_t drop_carriage_returns(char* data, std::size_t size) noexcept;

// Whether a file read as text ends its lines with the newline alone: on
// Windows a text file's lines end in a carriage return and a newline, which
// text mode reads as a newline.
#ifdef _WIN32
constexpr bool TEXT_MODE_DROPS_RETURNS = true;
#else
constexpr bool TEXT_MODE_DROPS_RETURNS = false;
#endif

// Takes whole reads from the front of a text and returns how many
// characters they take; `last` is true for the final call. Unless last, it
// must take every read that ends before the last READ_LIMIT characters and
// may leave the rest: those characters come again, with what follows.
using TakeReads = std::function<std::size_t(std::string_view text, bool last)>;

struct FeedOptions {
    bool drop_returns = TEXT_MODE_DROPS_RETURNS;  // carriage returns before newlines
    std::size_t piece = std::size_t{1} << 20;     // bytes read at a time (at least 1)
};

// Feeds the whole of `file` to take() in pieces through one buffer; a
// carriage return at the end of a piece waits for the next one. Returns
// false when a read error ended the text early (what was read is fed).
bool feed_file(std::FILE* file, const TakeReads& take, const FeedOptions& options = {});

}  // namespace flowlink::dimacs
