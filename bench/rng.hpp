// A seeded random source whose sequence is the same on every compiler and
// standard library: the 64-bit Mersenne Twister (its output is fixed by the
// C++ standard) with uniform and normal deviates computed here rather than
// by the library's distributions, whose algorithms are not specified.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

namespace flowlink::bench {

class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}

    // Uniform in [0, 1), 53 random bits.
    double uniform() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }
    double uniform(double low, double high) { return low + (high - low) * uniform(); }
    bool chance(double p) { return uniform() < p; }

    // Standard normal deviate (Box-Muller, both values of a pair used).
    double normal()
    {
        if (has_spare_) {
            has_spare_ = false;
            return spare_;
        }
        double u = 0;
        do u = uniform(); while (u == 0.0);
        const double radius = std::sqrt(-2.0 * std::log(u));
        const double angle = 2.0 * 3.14159265358979323846 * uniform();
        spare_ = radius * std::sin(angle);
        has_spare_ = true;
        return radius * std::cos(angle);
    }

    // A count with the given mean: Poisson for small means (inversion), the
    // rounded normal approximation above 30.
    std::int64_t count(double mean)
    {
        if (mean <= 0) return 0;
        if (mean > 30) {
            const double v = std::round(mean + std::sqrt(mean) * normal());
            return v < 0 ? 0 : static_cast<std::int64_t>(v);
        }
        const double limit = std::exp(-mean);
        std::int64_t k = 0;
        double product = uniform();
        while (product > limit) {
            ++k;
            product *= uniform();
        }
        return k;
    }

private:
    std::mt19937_64 engine_;
    double spare_ = 0;
    bool has_spare_ = false;
};

}  // namespace flowlink::bench
