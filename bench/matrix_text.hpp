// Numeric tables as plain text: one row per line, numbers separated by one
// space, each written as the shortest text that reads back as the same
// double. Octave reads such a file with load() or dlmread().
#pragma once

#include <cstddef>
#include <filesystem>
#include <vector>

namespace flowlink::bench {

// Column-major doubles, element (i, j) at i + j * rows, as the host passes
// matrices.
struct Matrix {
    std::size_t rows = 0;
    std::size_t cols = 0;
    std::vector<double> data;

    Matrix() = default;
    Matrix(std::size_t r, std::size_t c) : rows(r), cols(c), data(r * c, 0.0) {}
    double& at(std::size_t i, std::size_t j) { return data[i + j * rows]; }
    double at(std::size_t i, std::size_t j) const { return data[i + j * rows]; }
};

void write_matrix(const std::filesystem::path& path, const Matrix& m);
// Every line must have the same number of fields; a file without lines is a
// 0 x 0 matrix. Throws std::runtime_error on a malformed file.
Matrix read_matrix(const std::filesystem::path& path);

// The whole file as bytes; throws std::runtime_error when it cannot be read.
std::vector<char> read_file(const std::filesystem::path& path);
// Writes bytes to a file, replacing it; throws on failure.
void write_file(const std::filesystem::path& path, const char* data, std::size_t size);

}  // namespace flowlink::bench
