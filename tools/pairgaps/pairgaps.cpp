#include "tools/pairgaps/pairgaps.hpp"

#include <cmath>

namespace flowlink::pairgaps {

void pair_differences_1d(double* out, const double* a, const double* b, std::size_t m1, std::size_t m2)
{
    for (std::size_t j = 0; j < m2; ++j)
        for (std::size_t i = 0; i < m1; ++i) *out++ = b[j] - a[i];
}

void pair_distances_2d(double* out, const double* a, const double* b, std::size_t m1, std::size_t m2)
{
    for (std::size_t j = 0; j < m2; ++j) {
        for (std::size_t i = 0; i < m1; ++i) {
            const double d0 = b[j] - a[i];
            const double d1 = b[j + m2] - a[i + m1];
            *out++ = std::sqrt(d0 * d0 + d1 * d1);
        }
    }
}

void pair_distances_3d(double* out, const double* a, const double* b, std::size_t m1, std::size_t m2)
{
    for (std::size_t j = 0; j < m2; ++j) {
        for (std::size_t i = 0; i < m1; ++i) {
            const double d0 = b[j] - a[i];
            const double d1 = b[j + m2] - a[i + m1];
            const double d2 = b[j + 2 * m2] - a[i + 2 * m1];
            *out++ = std::sqrt(d0 * d0 + d1 * d1 + d2 * d2);
        }
    }
}

void pair_gaps(double* out, const double* a, const double* b, std::size_t m1, std::size_t m2,
               std::size_t dims)
{
    switch (dims) {
    case 1: pair_differences_1d(out, a, b, m1, m2); break;
    case 2: pair_distances_2d(out, a, b, m1, m2); break;
    case 3: pair_distances_3d(out, a, b, m1, m2); break;
    default: break;
    }
}

}  // namespace flowlink::pairgaps
