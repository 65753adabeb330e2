// The median of many doubles, or of a subset of them, by a count of their
// leading bits before nth_element: the measured passes take medians of
// every link's residual several times a pass.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

namespace flowlink::track {

// A double's bits, ordered as the numbers are (negatives reversed below
// the positives).
inline std::uint64_t ordered_bits(double x)
{
    const auto bits = std::bit_cast<std::uint64_t>(x);
    return (bits >> 63) != 0 ? ~bits : bits | (std::uint64_t{1} << 63);
}

// Inputs below this size go straight to nth_element.
constexpr std::size_t RADIX_SELECT_SIZE = std::size_t{1} << 14;

// The element of rank n / 2 of values[i] for the n indices i < size that
// `take` (what nth_element over them finds, whatever their order). Many are
// first narrowed, in one pass that counts them by their leading 14 bits,
// to those that share the median's; its rank among those gives it.
template <class Take>
double median_of(const std::vector<double>& values, std::size_t n, Take take)
{
    if (n == 0) return 0;
    std::size_t rank = n / 2;
    std::vector<double> same;
    const auto select = [&] {
        const auto at = same.begin() + static_cast<std::ptrdiff_t>(rank);
        std::nth_element(same.begin(), at, same.end());
        return *at;
    };
    if (n < RADIX_SELECT_SIZE || values.size() > std::numeric_limits<std::uint32_t>::max()) {
        same.reserve(n);
        for (std::size_t i = 0; i < values.size(); ++i)
            if (take(i)) same.push_back(values[i]);
        return select();
    }
    // 2^14 bins (a sign, the exponent, two bits of the mantissa): small
    // enough to count in fresh room at every call.
    constexpr int SHIFT = 50;
    std::vector<std::uint32_t> count(std::size_t{1} << (64 - SHIFT), 0);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (take(i)) ++count[ordered_bits(values[i]) >> SHIFT];
    std::size_t bin = 0;
    while (rank >= count[bin]) rank -= count[bin++];
    same.reserve(count[bin]);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (take(i) && ordered_bits(values[i]) >> SHIFT == bin) same.push_back(values[i]);
    return select();
}

inline double median(const std::vector<double>& values)
{
    return median_of(values, values.size(), [](std::size_t) { return true; });
}

}  // namespace flowlink::track
