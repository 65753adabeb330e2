#include "bench/tracking.hpp"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "bench/rng.hpp"

namespace flowlink::bench {
namespace {

struct Particle {
    double x = 0;
    double y = 0;
    double brightness = 0;
    std::int64_t id = 0;
};

// The double nearest to v rounded to `decimals` decimals (dividing by an
// exact power of ten keeps the short decimal text).
double quantize(double v, int decimals)
{
    const double scale = std::pow(10.0, decimals);
    return std::round(v * scale) / scale;
}

bool inside(double x, double y, double side)
{
    return x >= 0 && x <= side && y >= 0 && y <= side;
}

// Cells of a square grid over the field, for the radius search.
class Grid {
public:
    Grid(const std::vector<Detection>& points, double cell)
        : cell_(cell)
    {
        double high = 0;
        for (const auto& p : points) high = std::max({high, p.x, p.y});
        cells_per_side_ = static_cast<std::int64_t>(high / cell_) + 1;
        starts_.assign(static_cast<std::size_t>(cells_per_side_ * cells_per_side_ + 1), 0);
        for (const auto& p : points) ++starts_[cell_of(p.x, p.y) + 1];
        for (std::size_t i = 1; i < starts_.size(); ++i) starts_[i] += starts_[i - 1];
        members_.resize(points.size());
        std::vector<std::int64_t> fill(starts_.begin(), starts_.end() - 1);
        for (std::size_t i = 0; i < points.size(); ++i)
            members_[static_cast<std::size_t>(fill[cell_of(points[i].x, points[i].y)]++)] =
                static_cast<std::int64_t>(i);
    }

    template <class Visit>
    void near(double x, double y, Visit&& visit) const
    {
        const std::int64_t cx = clamp_index(x), cy = clamp_index(y);
        for (std::int64_t gy = std::max<std::int64_t>(cy - 1, 0); gy <= std::min(cy + 1, cells_per_side_ - 1); ++gy)
            for (std::int64_t gx = std::max<std::int64_t>(cx - 1, 0); gx <= std::min(cx + 1, cells_per_side_ - 1);
                 ++gx) {
                const auto c = static_cast<std::size_t>(gy * cells_per_side_ + gx);
                for (auto k = starts_[c]; k < starts_[c + 1]; ++k) visit(members_[static_cast<std::size_t>(k)]);
            }
    }

private:
    std::int64_t clamp_index(double v) const
    {
        const auto i = static_cast<std::int64_t>(std::floor(v / cell_));
        return std::clamp<std::int64_t>(i, 0, cells_per_side_ - 1);
    }
    std::size_t cell_of(double x, double y) const
    {
        return static_cast<std::size_t>(clamp_index(y) * cells_per_side_ + clamp_index(x));
    }

    double cell_;
    std::int64_t cells_per_side_ = 1;
    std::vector<std::int64_t> starts_;
    std::vector<std::int64_t> members_;
};

}  // namespace

Scene generate_scene(const SceneParams& params)
{
    if (params.particles < 1 || params.frames < 2 || !(params.density > 0) || !(params.radius > 0))
        throw std::invalid_argument("scene needs particles >= 1, frames >= 2, positive density and radius");
    Random random(params.seed);
    Scene scene;
    scene.side = std::sqrt(static_cast<double>(params.particles) / params.density);
    const double side = scene.side;

    std::int64_t next_id = 0;
    auto new_particle = [&] {
        Particle p;
        p.x = random.uniform(0, side);
        p.y = random.uniform(0, side);
        p.brightness = random.uniform(200, 2000);
        p.id = next_id++;
        return p;
    };
    std::vector<Particle> alive;
    alive.reserve(static_cast<std::size_t>(params.particles));
    for (std::int64_t i = 0; i < params.particles; ++i) alive.push_back(new_particle());

    const double births = params.birth * static_cast<double>(params.particles);
    const double clutter = params.clutter * static_cast<double>(params.particles);
    for (int f = 0; f < params.frames; ++f) {
        if (f > 0) {
            std::vector<Particle> moved;
            moved.reserve(alive.size() + static_cast<std::size_t>(births) + 16);
            for (auto p : alive) {
                if (random.chance(params.vanish)) continue;
                p.x += params.drift_x + params.diffusion * random.normal();
                p.y += params.drift_y + params.diffusion * random.normal();
                if (inside(p.x, p.y, side)) moved.push_back(p);  // leaving the field ends a track
            }
            for (auto k = random.count(births); k > 0; --k) moved.push_back(new_particle());
            alive = std::move(moved);
        }
        std::vector<Detection> frame;
        frame.reserve(alive.size() + static_cast<std::size_t>(clutter) + 16);
        for (const auto& p : alive) {
            if (random.chance(params.miss)) continue;
            Detection d;
            d.x = quantize(p.x + params.noise * random.normal(), params.decimals);
            d.y = quantize(p.y + params.noise * random.normal(), params.decimals);
            d.value = quantize(p.brightness * (1.0 + 0.05 * random.normal()), 1);
            d.particle = p.id;
            frame.push_back(d);
        }
        for (auto k = random.count(clutter); k > 0; --k) {
            Detection d;
            d.x = quantize(random.uniform(0, side), params.decimals);
            d.y = quantize(random.uniform(0, side), params.decimals);
            d.value = quantize(random.uniform(50, 400), 1);
            frame.push_back(d);
        }
        // A detector reports in raster order.
        std::stable_sort(frame.begin(), frame.end(), [](const Detection& a, const Detection& b) {
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        });
        scene.frames.push_back(std::move(frame));
    }
    return scene;
}

std::vector<Candidate> candidate_links(const std::vector<Detection>& from, const std::vector<Detection>& to,
                                       double radius)
{
    std::vector<Candidate> links;
    if (to.empty()) return links;
    const Grid grid(to, radius);
    const double r2 = radius * radius;
    std::vector<std::pair<double, std::int64_t>> near;
    for (std::size_t i = 0; i < from.size(); ++i) {
        near.clear();
        grid.near(from[i].x, from[i].y, [&](std::int64_t j) {
            const double dx = to[static_cast<std::size_t>(j)].x - from[i].x;
            const double dy = to[static_cast<std::size_t>(j)].y - from[i].y;
            const double d2 = dx * dx + dy * dy;
            if (d2 <= r2) near.emplace_back(d2, j);
        });
        std::sort(near.begin(), near.end());
        for (const auto& [d2, j] : near) links.push_back({static_cast<std::int64_t>(i), j});
    }
    return links;
}

}  // namespace flowlink::bench
