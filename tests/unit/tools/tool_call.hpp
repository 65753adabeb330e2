// What the linking tools' tests share: link tables from rows, a file's
// bytes, the count of temporary network files left behind, and a fixture
// that runs every test in a scratch folder of its own.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "linknet/builder.hpp"

namespace tools_test {

// Column-major table from rows.
struct Table {
    std::vector<double> data;
    std::size_t rows = 0;

    Table(std::initializer_list<std::vector<double>> row_list) : Table(std::vector<std::vector<double>>(row_list)) {}
    explicit Table(const std::vector<std::vector<double>>& row_list) : rows(row_list.size())
    {
        const std::size_t cols = rows ? row_list.front().size() : 6;
        data.assign(rows * cols, 0.0);
        for (std::size_t i = 0; i < rows; ++i)
            for (std::size_t j = 0; j < cols; ++j) data[i + j * rows] = row_list[i][j];
    }
    flowlink::linknet::LinkTable links() const { return {data.data(), rows}; }
};

// The bytes of a file.
inline std::string file_bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Temporary files of the network file "myasiout13.txt" in the current folder.
inline int temporaries_left()
{
    namespace fs = std::filesystem;
    int left = 0;
    for (const auto& e : fs::directory_iterator(fs::current_path())) {
        const std::string name = e.path().filename().string();
        if (name.rfind("myasiout13.txt", 0) == 0 && name != "myasiout13.txt") ++left;
    }
    return left;
}

// Every test runs in a folder of its own: ctest runs them in parallel, and
// each writes the same file names.
class ToolCall : public ::testing::Test {
protected:
    void SetUp() override
    {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        home_ = std::filesystem::current_path();
        dir_ = home_ / (std::string(info->test_suite_name()) + "." + info->name());
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        std::filesystem::current_path(dir_);
    }
    void TearDown() override
    {
        std::filesystem::current_path(home_);
        std::filesystem::remove_all(dir_);
    }

private:
    std::filesystem::path home_, dir_;
};

}  // namespace tools_test
