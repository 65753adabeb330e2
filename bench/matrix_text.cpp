#include "bench/matrix_text.hpp"

#include <charconv>
#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>

namespace flowlink::bench {
namespace {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

File open(const std::filesystem::path& path, const char* mode)
{
    File f(std::fopen(path.c_str(), mode));
    if (!f) throw std::runtime_error("cannot open " + path.string());
    return f;
}

}  // namespace

std::vector<char> read_file(const std::filesystem::path& path)
{
    const File f = open(path, "rb");
    std::vector<char> bytes;
    char chunk[1 << 16];
    std::size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    if (std::ferror(f.get())) throw std::runtime_error("cannot read " + path.string());
    return bytes;
}

void write_file(const std::filesystem::path& path, const char* data, std::size_t size)
{
    File f = open(path, "wb");
    if (std::fwrite(data, 1, size, f.get()) != size) throw std::runtime_error("cannot write " + path.string());
    if (std::fclose(f.release()) != 0) throw std::runtime_error("cannot close " + path.string());
}

void write_matrix(const std::filesystem::path& path, const Matrix& m)
{
    std::string text;
    text.reserve(m.rows * m.cols * 12);
    char buf[32];
    for (std::size_t i = 0; i < m.rows; ++i) {
        for (std::size_t j = 0; j < m.cols; ++j) {
            if (j > 0) text.push_back(' ');
            const auto r = std::to_chars(buf, buf + sizeof buf, m.at(i, j));
            text.append(buf, r.ptr);
        }
        text.push_back('\n');
    }
    write_file(path, text.data(), text.size());
}

Matrix read_matrix(const std::filesystem::path& path)
{
    const auto bytes = read_file(path);
    std::vector<double> values;  // row by row
    std::size_t cols = 0, rows = 0;
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        std::size_t fields = 0;
        while (p < end && *p != '\n') {
            if (*p == ' ' || *p == '\t' || *p == '\r' || *p == ',') {
                ++p;
                continue;
            }
            double v = 0;
            const auto r = std::from_chars(p, end, v);
            if (r.ec != std::errc()) throw std::runtime_error("bad number in " + path.string());
            values.push_back(v);
            ++fields;
            p = r.ptr;
        }
        if (p < end) ++p;  // the newline
        if (fields == 0) continue;
        if (rows == 0) cols = fields;
        if (fields != cols) throw std::runtime_error("ragged rows in " + path.string());
        ++rows;
    }
    Matrix m(rows, cols);
    for (std::size_t i = 0; i < rows; ++i)
        for (std::size_t j = 0; j < cols; ++j) m.at(i, j) = values[i * cols + j];
    return m;
}

}  // namespace flowlink::bench
