// Link tables rich in ties, made from one seeded integer generator so that
// every platform makes the same tables: detections on an integer (or
// half-integer) grid, so points coincide and links have equal lengths;
// intensities from a few values, so chains cost the same; rows repeated
// right away and again at the end of a table, so duplicate arcs meet.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "linknet/builder.hpp"

namespace flowlink::pinned {

// splitmix64: a fixed sequence from a seed on every platform.
class Random {
public:
    explicit Random(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next()
    {
        std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    std::int64_t below(std::int64_t n) { return static_cast<std::int64_t>(next() % static_cast<std::uint64_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

private:
    std::uint64_t state_;
};

// Column-major rows of `cols` doubles, as the host passes a matrix.
struct Table {
    std::size_t cols = 6;
    std::vector<std::vector<double>> rows;

    std::vector<double> column_major() const
    {
        std::vector<double> data(rows.size() * cols, 0.0);
        for (std::size_t i = 0; i < rows.size(); ++i)
            for (std::size_t j = 0; j < cols && j < rows[i].size(); ++j) data[i + j * rows.size()] = rows[i][j];
        return data;
    }
};

struct SceneShape {
    std::uint64_t seed = 1;
    int particles = 10;
    int side = 6;        // the field is [0, side) in grid steps
    double unit = 1.0;   // grid step: 1 for integers, 0.5 for halves
    int radius = 1;      // candidate links within this many steps on each axis
    int repeat = 5;      // percent of rows repeated at once
    int late_repeat = 3; // percent of rows repeated at the end of the table
    int extra_columns = 0;
    bool odd_values = false;  // negative coordinates, -0, a NaN now and then
};

struct Point {
    double x, y, w;
};

struct TieScene {
    std::vector<std::vector<Point>> frames;  // three frames
};

inline TieScene make_scene(const SceneShape& shape)
{
    static constexpr double VALUES[] = {0, 100, 100, 110, 120, 255};
    Random random(shape.seed);
    struct Particle {
        std::int64_t x, y;
        double w;
    };
    std::vector<Particle> particles;
    for (int p = 0; p < shape.particles; ++p)
        particles.push_back({random.below(shape.side), random.below(shape.side), VALUES[random.below(6)]});
    TieScene scene;
    for (int t = 0; t < 3; ++t) {
        std::vector<Point> frame;
        for (auto& p : particles) {
            if (!random.chance(8)) frame.push_back({p.x * shape.unit, p.y * shape.unit, p.w});
            p.x += random.below(3) - (t % 2 == 0 ? 0 : 1);  // drifts along x
            p.y += random.below(3) - 1;
            if (random.chance(20)) p.w = VALUES[random.below(6)];
        }
        const int clutter = std::max(1, shape.particles / 10);
        for (int c = 0; c < clutter; ++c)
            frame.push_back({random.below(shape.side) * shape.unit, random.below(shape.side) * shape.unit,
                             VALUES[random.below(6)]});
        if (shape.odd_values) {
            for (auto& pt : frame) {
                if (random.chance(10)) pt.x = -pt.x;  // -0 for x = 0
                if (random.chance(2)) pt.w = -pt.w;
            }
            if (!frame.empty()) frame[random.below(static_cast<std::int64_t>(frame.size()))].y = std::nan("");
        }
        scene.frames.push_back(frame);
    }
    return scene;
}

// Candidate links from frame `from` to the next one, within the radius on
// both axes, ordered by first point; repeated rows as the shape says.
inline Table link_table(const TieScene& scene, int from, const SceneShape& shape, std::uint64_t salt)
{
    Random random(shape.seed * 31 + salt);
    Table table;
    table.cols = 6 + static_cast<std::size_t>(shape.extra_columns);
    const double reach = shape.radius * shape.unit;
    std::vector<std::vector<double>> late;
    for (const Point& a : scene.frames[static_cast<std::size_t>(from)]) {
        for (const Point& b : scene.frames[static_cast<std::size_t>(from) + 1]) {
            if (!(std::abs(a.x - b.x) <= reach && std::abs(a.y - b.y) <= reach)) continue;
            std::vector<double> row{a.x, a.y, b.x, b.y, a.w, b.w};
            for (int e = 0; e < shape.extra_columns; ++e) row.push_back(static_cast<double>(random.below(9)));
            table.rows.push_back(row);
            if (random.chance(shape.repeat)) table.rows.push_back(row);
            if (random.chance(shape.late_repeat)) late.push_back(row);
        }
    }
    table.rows.insert(table.rows.end(), late.begin(), late.end());
    return table;
}

// One displacement per link row: the first point's previous step, a few
// grid steps long, so end costs tie too.
inline Table displacement_table(const Table& links, const SceneShape& shape)
{
    Random random(shape.seed * 57 + 5);
    Table moves;
    moves.cols = 4;
    for (const auto& row : links.rows) {
        const double sx = row[0] - random.below(3) * shape.unit;
        const double sy = row[1] - (random.below(3) - 1) * shape.unit;
        moves.rows.push_back({sx, sy, row[0], row[1]});
    }
    return moves;
}

// ---- the pinned instances and their tables

struct Instance {
    std::string name;
    SceneShape shape;
    bool full;  // small enough to keep the files and results whole
};

// The pinned instances, smallest to largest.
inline const std::vector<Instance>& instances()
{
    static const std::vector<Instance> list = [] {
        std::vector<Instance> v;
        SceneShape s;
        s = {};
        s.seed = 11, s.particles = 8, s.side = 4, s.repeat = 15, s.late_repeat = 15;
        v.push_back({"grid_tiny", s, true});
        s = {};
        s.seed = 12, s.particles = 40, s.side = 10;
        v.push_back({"grid_small", s, true});
        s = {};
        s.seed = 13, s.particles = 60, s.side = 12, s.unit = 0.5, s.radius = 2, s.extra_columns = 1,
        s.odd_values = true;
        v.push_back({"halves_odd", s, false});
        s = {};
        s.seed = 14, s.particles = 60, s.side = 8, s.repeat = 20, s.late_repeat = 10;
        v.push_back({"crowded", s, false});
        s = {};
        s.seed = 15, s.particles = 600, s.side = 42;
        v.push_back({"grid_mid", s, false});
        s = {};
        s.seed = 16, s.particles = 2500, s.side = 86;
        v.push_back({"grid_large", s, false});
        return v;
    }();
    return list;
}

struct Tables {
    Table first, second, moves;
    std::vector<double> first_data, second_data, moves_data;
    linknet::LinkTable first_view() const { return {first_data.data(), first.rows.size()}; }
    linknet::LinkTable second_view() const { return {second_data.data(), second.rows.size()}; }
    linknet::DisplacementTable moves_view() const { return {moves_data.data(), moves.rows.size()}; }
};

inline Tables tables_of(const SceneShape& shape)
{
    const auto scene = make_scene(shape);
    Tables t;
    t.first = link_table(scene, 0, shape, 1);
    t.second = link_table(scene, 1, shape, 2);
    t.moves = displacement_table(t.second, shape);
    t.first_data = t.first.column_major();
    t.second_data = t.second.column_major();
    t.moves_data = t.moves.column_major();
    return t;
}

}  // namespace flowlink::pinned
