// Pairwise gaps between two point sets of one to three dimensions.
// Points are rows of column-major matrices: coordinate c of point i of a
// set with m points is element i + c * m. The output is m1 x m2,
// column-major, element (i, j) relating point i of a to point j of b.
// Time: O(m1 * m2 * dims).
#pragma once

#include <cstddef>

namespace flowlink::pairgaps {

// out(i, j) = b(j) - a(i): the signed difference, second set minus first.
void pair_differences_1d(double* out, const double* a, const double* b, std::size_t m1, std::size_t m2);
// out(i, j) = Euclidean distance of a(i, :) and b(j, :).
void pair_distances_2d(double* out, const double* a, const double* b, std::size_t m1, std::size_t m2);
void pair_distances_3d(double* out, const double* a, const double* b, std::size_t m1, std::size_t m2);

// Picks the operation by dims; dims 0 leaves out untouched (all zeros).
void pair_gaps(double* out, const double* a, const double* b, std::size_t m1, std::size_t m2,
               std::size_t dims);

}  // namespace flowlink::pairgaps
