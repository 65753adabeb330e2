#include "track/parts.hpp"

#include <algorithm>
#include <limits>
#include <numeric>

#include "track/pacer.hpp"

namespace flowlink::track {
namespace {

class UnionFind {
public:
    explicit UnionFind(std::size_t size) : parent_(size), size_(size, 1)
    {
        std::iota(parent_.begin(), parent_.end(), std::uint64_t{0});
    }

    std::uint64_t find(std::uint64_t v)
    {
        while (parent_[v] != v) {
            parent_[v] = parent_[parent_[v]];
            v = parent_[v];
        }
        return v;
    }

    void join(std::uint64_t a, std::uint64_t b)
    {
        a = find(a);
        b = find(b);
        if (a == b) return;
        if (size_[a] < size_[b]) std::swap(a, b);
        parent_[b] = a;
        size_[a] += size_[b];
    }

private:
    std::vector<std::uint64_t> parent_;
    std::vector<std::uint32_t> size_;
};

}  // namespace

Parts find_parts(const CandidateLinks& links, std::size_t n, const InterruptPoll& interrupt)
{
    Pacer pacer(interrupt, 4096);
    constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();
    // Out copy of detection k is node k, its in copy node n + k.
    UnionFind sets(2 * n);
    std::vector<bool> has_in(n, false);
    for (std::size_t k = 0; k < n; ++k) {
        pacer.step();
        for (std::uint64_t a = links.begin[k]; a < links.begin[k + 1]; ++a) {
            sets.join(k, n + links.target[a]);
            has_in[links.target[a]] = true;
        }
    }

    // Parts numbered by their first source; part_of maps a root to its part.
    Parts parts;
    std::vector<std::uint32_t> part_of(2 * n, NONE);
    for (std::size_t k = 0; k < n; ++k) {
        if (links.begin[k] == links.begin[k + 1]) continue;
        pacer.step();
        const std::uint64_t root = sets.find(k);
        if (part_of[root] == NONE) {
            part_of[root] = static_cast<std::uint32_t>(parts.rows.size());
            parts.rows.push_back(0);
            parts.detections.push_back(0);
        }
        const std::uint32_t p = part_of[root];
        ++parts.rows[p];
        ++parts.detections[p];
        parts.sources.push_back(static_cast<std::uint32_t>(k));
        parts.part.push_back(p);
    }
    for (std::size_t j = 0; j < n; ++j) {
        if (!has_in[j]) continue;
        const bool counted = links.begin[j] != links.begin[j + 1] && sets.find(j) == sets.find(n + j);
        if (!counted) ++parts.detections[part_of[sets.find(n + j)]];
    }
    for (const std::uint32_t d : parts.detections) parts.largest = std::max<std::size_t>(parts.largest, d);
    return parts;
}

}  // namespace flowlink::track
