// Opening a DIMACS text file by path, the same way on every platform.
//
// A std::filesystem::path holds wide characters on Windows, where the
// narrow std::fopen would read a name in the ANSI code page and fail on
// any character outside it: there the file is opened with _wfopen.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>

namespace flowlink::dimacs {

struct FileCloser {
    void operator()(std::FILE* file) const noexcept
    {
        if (file != nullptr) std::fclose(file);
    }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The file opened with the fopen mode ("r", "rb", ...); empty when it
// cannot be opened (errno tells why).
File open_file(const std::filesystem::path& path, const char* mode);

}  // namespace flowlink::dimacs
