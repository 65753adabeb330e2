#include "track/parts.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <limits>
#include <memory>
#include <new>
#include <utility>

#include "track/fill_later.hpp"
#include "track/work_share.hpp"

namespace flowlink::track {
namespace {

// Union-find shared by threads: roots are linked by index (the larger
// under the smaller) with compare-and-swap, and paths are halved with
// compare-and-swap, so parents only ever point to ancestors and the sets
// come out the same whatever the threads' order. A set's root is its
// smallest member. Each member holds its distance to its parent (smaller
// than itself), 0 at a root. The sets are zeroed at once on the calling
// thread: the threads' first compare-and-swaps on fresh pages took several
// times longer (the join at 10^5 detections 4-6 ms in place of 1.3).
class SharedSets {
public:
    explicit SharedSets(std::size_t size) : up_(std::make_unique_for_overwrite<std::uint32_t[]>(std::max<std::size_t>(size, 1)))
    {
        std::fill_n(up_.get(), size, 0u);
    }

    std::uint32_t find(std::uint32_t v) const
    {
        for (;;) {
            std::uint32_t up = slot(v).load(std::memory_order_relaxed);
            if (up == 0) return v;
            const std::uint32_t p = v - up;
            const std::uint32_t up_p = slot(p).load(std::memory_order_relaxed);
            if (up_p == 0) return p;
            const std::uint32_t g = p - up_p;
            slot(v).compare_exchange_weak(up, v - g, std::memory_order_relaxed);
            v = g;
        }
    }

    bool is_root(std::uint32_t v) const { return slot(v).load(std::memory_order_relaxed) == 0; }

    void join(std::uint32_t a, std::uint32_t b)
    {
        for (;;) {
            a = find(a);
            b = find(b);
            if (a == b) return;
            if (a < b) std::swap(a, b);
            std::uint32_t root = 0;
            if (slot(a).compare_exchange_strong(root, a - b, std::memory_order_acq_rel)) return;
        }
    }

private:
    std::atomic_ref<std::uint32_t> slot(std::uint32_t v) const { return std::atomic_ref<std::uint32_t>(up_.get()[v]); }

    std::unique_ptr<std::uint32_t[]> up_;
};

// Counts added to totals shared by the threads, by part. Most detections
// of a stretch of frames lie in few parts (often one giant part), so a task
// keeps its own counts of the parts it met last, one a slot, and adds a
// slot's count to the shared total when another part takes the slot, and
// at the end: few atomic additions, and sums that do not depend on the
// order.
class PartTally {
public:
    explicit PartTally(std::uint32_t* totals) : totals_(totals) { part_.fill(NO_PART); }
    PartTally(const PartTally&) = delete;
    PartTally& operator=(const PartTally&) = delete;
    ~PartTally() { flush(); }

    void add(std::uint32_t p)
    {
        const std::size_t s = p % SLOTS;
        if (part_[s] != p) {
            give(s);
            part_[s] = p;
        }
        ++count_[s];
    }

    void flush()
    {
        for (std::size_t s = 0; s < SLOTS; ++s) give(s);
    }

private:
    static constexpr std::size_t SLOTS = 64;
    static constexpr std::uint32_t NO_PART = std::numeric_limits<std::uint32_t>::max();

    void give(std::size_t s)
    {
        if (count_[s] != 0) std::atomic_ref<std::uint32_t>(totals_[part_[s]]).fetch_add(count_[s], std::memory_order_relaxed);
        count_[s] = 0;
    }

    std::uint32_t* totals_;
    std::array<std::uint32_t, SLOTS> part_{};
    std::array<std::uint32_t, SLOTS> count_{};
};

// Detections handed to a task at a time: at least this many (a multiple
// of 64, for the words of the root marks), and about four blocks a thread.
constexpr std::size_t DETECTIONS_A_BLOCK_AT_LEAST = 4096;
constexpr std::size_t BLOCKS_A_THREAD = 4;

// The numbering of the parts: a part's number is the count of part roots
// (sources with links that are the smallest of their set) before its root.
// Each block of detections marks its roots, one bit each, with the count
// of marks before each word within the block.
class RootRanks {
public:
    RootRanks(std::size_t n, std::size_t block) : block_(block), marks_((n + 63) / 64), before_(marks_.size()) {}

    // Marks block b's roots (is_root(k)); returns their count.
    template <class IsRoot>
    std::uint32_t mark(std::size_t b, std::size_t n, IsRoot&& is_root)
    {
        const std::size_t first = b * block_;
        const std::size_t end = std::min(n, first + block_);
        std::uint32_t count = 0;
        for (std::size_t w = first / 64; w * 64 < end; ++w) {
            std::uint64_t bits = 0;
            for (std::size_t k = w * 64; k < std::min(end, w * 64 + 64); ++k)
                if (is_root(k)) bits |= std::uint64_t{1} << (k % 64);
            marks_[w] = bits;
            before_[w] = count;
            count += static_cast<std::uint32_t>(std::popcount(bits));
        }
        return count;
    }

    // The number of root r, given the roots before each block.
    std::uint32_t rank(std::uint32_t r, const std::vector<std::uint32_t>& block_first) const
    {
        const std::size_t w = r / 64;
        const std::uint64_t below = marks_[w] & ((std::uint64_t{1} << (r % 64)) - 1);
        return block_first[r / block_] + before_[w] + static_cast<std::uint32_t>(std::popcount(below));
    }

private:
    std::size_t block_;
    FillLaterVector<std::uint64_t> marks_;
    FillLaterVector<std::uint32_t> before_;
};

}  // namespace

Parts find_parts(const CandidateLinks& links, std::size_t n, const ParallelRun& run)
{
    Parts parts;
    if (n == 0) return parts;
    // Out copy of detection k is node k, its in copy node n + k (n < 2^31).
    SharedSets sets(2 * n);
    // Steps a join or a find takes: a few, on lines the threads share.
    constexpr std::size_t FIND_STEPS = 4;
    const ParallelRun join_run = run_for(run, 2 * FIND_STEPS * links.target.size());
    const ParallelRun scan_run = run_for(run, n);
    const ParallelRun number_run = run_for(run, 2 * FIND_STEPS * n);
    const unsigned most = std::max({join_run.threads, scan_run.threads, number_run.threads});
    const std::size_t block = std::max(DETECTIONS_A_BLOCK_AT_LEAST, (n / (BLOCKS_A_THREAD * most) + 63) / 64 * 64);
    const std::size_t blocks = (n + block - 1) / block;
    const auto block_range = [&](std::size_t b) { return std::pair{b * block, std::min(n, (b + 1) * block)}; };
    const auto has_out = [&](std::size_t k) { return links.begin[k] != links.begin[k + 1]; };
    run_tasks(join_run, blocks, [&](std::size_t b, Ticker& ticker) {
        const auto [first, end] = block_range(b);
        for (std::size_t k = first; k < end; ++k) {
            if ((k & 255) == 0) ticker.tick();
            for (std::uint64_t a = links.begin[k]; a < links.begin[k + 1]; ++a)
                sets.join(static_cast<std::uint32_t>(k), static_cast<std::uint32_t>(n + links.target[a]));
        }
    });

    // The sets no longer change. Each block marks its part roots (sources
    // with links that are the smallest of their set) and counts its sources.
    RootRanks ranks(n, block);
    std::vector<std::uint32_t> block_roots(blocks + 1, 0);
    std::vector<std::uint32_t> block_sources(blocks + 1, 0);
    run_tasks(scan_run, blocks, [&](std::size_t b, Ticker& ticker) {
        ticker.tick();
        const auto [first, end] = block_range(b);
        std::uint32_t sources = 0;
        for (std::size_t k = first; k < end; ++k) sources += has_out(k) ? 1 : 0;
        block_sources[b] = sources;
        block_roots[b] = ranks.mark(b, n, [&](std::size_t k) { return has_out(k) && sets.is_root(static_cast<std::uint32_t>(k)); });
    });
    // The blocks' counts become the numbers before each block.
    std::uint32_t roots_before = 0;
    std::uint32_t sources_before = 0;
    for (std::size_t b = 0; b <= blocks; ++b) {
        const std::uint32_t roots_here = block_roots[b];
        const std::uint32_t sources_here = block_sources[b];
        block_roots[b] = roots_before;
        block_sources[b] = sources_before;
        roots_before += roots_here;
        sources_before += sources_here;
    }
    const std::uint32_t count = block_roots[blocks];

    // Parts numbered by their first source (their root). Each source is
    // listed with its part, and counted there with the detections that
    // have a copy in the part: the in copies of detections whose out copy
    // is in another part, or that have none. An in copy with a link is in a
    // set with an out copy, whose index is smaller: its root is below n.
    // For the connected count, each detection is held by the part of its
    // out copy (else of its in copy), and the parts of its two copies are
    // joined.
    parts.sources.assign(block_sources[blocks], 0);
    parts.part.assign(block_sources[blocks], 0);
    parts.rows.assign(count, 0);
    parts.detections.assign(count, 0);
    std::vector<std::uint32_t> held(count, 0);
    SharedSets connected(count);
    run_tasks(number_run, blocks, [&](std::size_t b, Ticker& ticker) {
        const auto [first, end] = block_range(b);
        PartTally rows(parts.rows.data());
        PartTally detections(parts.detections.data());
        PartTally holds(held.data());
        std::size_t at = block_sources[b];
        for (std::size_t k = first; k < end; ++k) {
            if ((k & 1023) == 0) ticker.tick();
            const bool out = has_out(k);
            const std::uint32_t in_root = sets.find(static_cast<std::uint32_t>(n + k));
            const bool in = in_root < n;
            const std::uint32_t out_part = out ? ranks.rank(sets.find(static_cast<std::uint32_t>(k)), block_roots) : 0;
            const std::uint32_t in_part = in ? ranks.rank(in_root, block_roots) : 0;
            if (out) {
                parts.sources[at] = static_cast<std::uint32_t>(k);
                parts.part[at] = out_part;
                ++at;
                rows.add(out_part);
                detections.add(out_part);
                holds.add(out_part);
            }
            if (in && !(out && in_part == out_part)) detections.add(in_part);
            if (in && !out) holds.add(in_part);
            if (in && out) connected.join(out_part, in_part);
        }
    });

    // A detection without any link is a part of its own.
    parts.largest = 1;
    for (const std::uint32_t d : parts.detections) parts.largest = std::max<std::size_t>(parts.largest, d);
    std::vector<std::size_t> size(count, 0);
    parts.largest_connected = 1;
    for (std::uint32_t p = 0; p < count; ++p)
        parts.largest_connected = std::max(parts.largest_connected, size[connected.find(p)] += held[p]);
    return parts;
}

}  // namespace flowlink::track
