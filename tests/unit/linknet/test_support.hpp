// Small helpers shared by the link network tests.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>

#include "linknet/builder.hpp"
#include "linknet/store.hpp"

namespace linknet_test {

// A link table held column-major, as the host passes it.
struct Table {
    std::vector<double> data;
    std::size_t rows = 0;

    Table(std::initializer_list<std::array<double, 6>> row_list) : rows(row_list.size())
    {
        data.resize(rows * 6);
        std::size_t i = 0;
        for (const auto& row : row_list) {
            for (std::size_t c = 0; c < 6; ++c) data[i + c * rows] = row[c];
            ++i;
        }
    }
    flowlink::linknet::LinkTable view() const { return {data.data(), rows}; }
};

using ArcLine = std::tuple<std::int32_t, std::int32_t, std::int32_t, std::int32_t>;  // tail, head, capacity, rank

// The stored arcs in the order a file lists them: by tail bucket, newest first.
template <class Arc>
std::vector<ArcLine> listed_arcs(const flowlink::linknet::ArcTable<Arc>& table)
{
    std::vector<ArcLine> out;
    for (std::int32_t k = 0; k < table.slot_count(); ++k)
        table.for_each_in_bucket(k, [&](const Arc& a) {
            if (a.tail == k) out.emplace_back(a.tail, a.head, a.capacity, a.rank());
        });
    return out;
}

template <class Arc>
std::vector<std::pair<std::int32_t, std::int32_t>> bucket(const flowlink::linknet::ArcTable<Arc>& table,
                                                          std::int32_t k)
{
    std::vector<std::pair<std::int32_t, std::int32_t>> out;
    table.for_each_in_bucket(k, [&](const Arc& a) { out.emplace_back(a.tail, a.head); });
    return out;
}

inline std::string read_file(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A fresh folder under the test's scratch folder.
inline std::filesystem::path fresh_folder(const std::string& name)
{
    const auto dir = std::filesystem::current_path() / ("linknet_" + name);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

inline std::vector<std::filesystem::path> folder_entries(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace linknet_test
