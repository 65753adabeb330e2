#include "cli/dimacs_input.hpp"

#include <cerrno>
#include <cstdio>
#include <memory>

#include "common/errors.hpp"

namespace flowlink::cli {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

std::string describe(std::string_view path) { return path == "-" ? "the standard input" : std::string(path); }

// Drops every carriage return that stands right before a newline.
void drop_carriage_returns(std::string& text)
{
    std::size_t kept = 0;
    for (std::size_t k = 0; k < text.size(); ++k) {
        if (text[k] == '\r' && k + 1 < text.size() && text[k + 1] == '\n') continue;
        text[kept++] = text[k];
    }
    text.resize(kept);
}

}  // namespace

std::string read_input(std::string_view path)
{
    std::unique_ptr<std::FILE, FileCloser> owned;
    std::FILE* file = stdin;
    if (path != "-") {
        owned.reset(std::fopen(std::string(path).c_str(), "rb"));
        if (!owned) throw FileError("cannot open " + describe(path) + ": " + std::strerror(errno));
        file = owned.get();
    }
    std::string text;
    char chunk[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    if (std::ferror(file)) throw FileError("cannot read " + describe(path) + ": " + std::strerror(errno));
    drop_carriage_returns(text);
    return text;
}

}  // namespace flowlink::cli
