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

namespace median_detail {

// 2^14 bins (a sign, the exponent, two bits of the mantissa): small enough
// to count in fresh room at every call.
constexpr int SHIFT = 50;
constexpr std::size_t BINS = std::size_t{1} << (64 - SHIFT);

inline double select(std::vector<double>& same, std::size_t rank)
{
    const auto at = same.begin() + static_cast<std::ptrdiff_t>(rank);
    std::nth_element(same.begin(), at, same.end());
    return *at;
}

// The element of rank `rank` among the values that `take`, by the gather of
// all of them.
template <class Values, class Take>
double select_all(const Values& values, std::size_t n, std::size_t rank, Take take)
{
    std::vector<double> same;
    same.reserve(n);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (take(i)) same.push_back(values[i]);
    return select(same, rank);
}

// The same from their counts by leading bits: the values of the bin that
// holds that rank, and the rank among them.
template <class Values, class Take>
double select_in_bins(const Values& values, const std::vector<std::uint32_t>& count, std::size_t rank,
                      Take take)
{
    std::size_t bin = 0;
    while (rank >= count[bin]) rank -= count[bin++];
    std::vector<double> same;
    same.reserve(count[bin]);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (ordered_bits(values[i]) >> SHIFT == bin && take(i)) same.push_back(values[i]);
    if (same.size() >= RADIX_SELECT_SIZE) {
        // Many share those bits (a bin is a quarter of an octave): the same
        // again by the next 14, which order them as the numbers are.
        constexpr int NEXT = SHIFT - 14;
        const auto digit = [](double v) { return (ordered_bits(v) >> NEXT) & (BINS - 1); };
        std::vector<std::uint32_t> next(BINS, 0);
        for (const double v : same) ++next[digit(v)];
        std::size_t sub = 0;
        while (rank >= next[sub]) rank -= next[sub++];
        std::size_t kept = 0;
        for (const double v : same)
            if (digit(v) == sub) same[kept++] = v;
        same.resize(kept);
    }
    return select(same, rank);
}

inline bool radix_fits(std::size_t size) { return size <= std::numeric_limits<std::uint32_t>::max(); }

}  // namespace median_detail

// The bin of a value among those that median_bins() counts.
inline std::size_t median_bin(double v) { return ordered_bits(v) >> median_detail::SHIFT; }

// The counts by bin of all the values (what the median of them or of a
// subset narrows by): a subset's are these less those of the values it
// leaves out.
template <class Alloc>
std::vector<std::uint32_t> median_bins(const std::vector<double, Alloc>& values)
{
    std::vector<std::uint32_t> count(median_detail::BINS, 0);
    for (const double v : values) ++count[median_bin(v)];
    return count;
}

// median_of() the n values that `take`, whose counts by bin are `count`:
// one pass over the values, which asks `take` only of those in the
// median's bin.
template <class Alloc, class Take>
double median_counted(const std::vector<double, Alloc>& values, const std::vector<std::uint32_t>& count, std::size_t n,
                      Take take)
{
    using namespace median_detail;
    if (n == 0) return 0;
    if (n < RADIX_SELECT_SIZE || !radix_fits(values.size())) return select_all(values, n, n / 2, take);
    return select_in_bins(values, count, n / 2, take);
}

// The element of rank n / 2 of values[i] for the n indices i < size that
// `take` (what nth_element over them finds, whatever their order). Many are
// first narrowed, in one pass that counts them by their leading 14 bits,
// to those that share the median's; its rank among those gives it.
template <class Alloc, class Take>
double median_of(const std::vector<double, Alloc>& values, std::size_t n, Take take)
{
    using namespace median_detail;
    if (n == 0) return 0;
    if (n < RADIX_SELECT_SIZE || !radix_fits(values.size())) return select_all(values, n, n / 2, take);
    std::vector<std::uint32_t> count(BINS, 0);
    for (std::size_t i = 0; i < values.size(); ++i)
        if (take(i)) ++count[ordered_bits(values[i]) >> SHIFT];
    return select_in_bins(values, count, n / 2, take);
}

template <class Alloc>
double median(const std::vector<double, Alloc>& values)
{
    return median_of(values, values.size(), [](std::size_t) { return true; });
}

}  // namespace flowlink::track
