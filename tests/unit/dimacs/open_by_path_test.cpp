// Opening files by path: names outside ASCII, modes, missing files.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "dimacs/text_file.hpp"

namespace {

namespace fs = std::filesystem;
using flowlink::dimacs::open_for_reading;

std::string read_all(std::FILE* file)
{
    std::string text;
    char chunk[256];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) text.append(chunk, got);
    return text;
}

void write_bytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream out(path, std::ios::binary);
    ASSERT_TRUE(out) << path;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.flush()) << path;
}

TEST(OpenFile, ReadsBackWhatWasWrittenUnderNamesOutsideAscii)
{
    // Latin, Greek, Japanese and a character beyond the 16-bit plane.
    for (const char8_t* name : {u8"plain.txt", u8"r\u00e9seau.txt", u8"\u03b4\u03af\u03ba\u03c4\u03c5\u03bf.txt",
                                u8"\u7db2.txt", u8"\U0001F600.txt"}) {
        const fs::path path = fs::path(name);
        const std::string bytes = "p max 2 1\r\nn 1 s\n";
        write_bytes(path, bytes);
        ASSERT_TRUE(fs::exists(path));
        {
            const auto file = open_for_reading(path);
            ASSERT_TRUE(file);
            EXPECT_EQ(read_all(file.get()), bytes);
        }
        fs::remove(path);
    }
}

TEST(OpenFile, MissingFileIsEmptyWithErrno)
{
    errno = 0;
    const auto file = open_for_reading(fs::path("no such folder") / "x.txt");
    EXPECT_FALSE(file);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
