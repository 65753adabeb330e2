// Node keys as numbers instead of texts, for the builders. A point's key
// text is made of the value_texts of its two coordinates, so two points have
// equal key texts exactly when their value_codes agree; points get dense ids
// by their pair of codes, and a node kind (point, exit, second point, chain)
// with an id stands for a key text. Node numbers are still given in order of
// first lookup, from one counter, as numbering the key texts would give
// them: a builder that looks the same keys up in the same order gets the
// same numbers.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/errors.hpp"
#include "linknet/store.hpp"
#include "linknet/value_text.hpp"

namespace flowlink::linknet {

// A hint that the data at p is wanted soon; changes no result.
inline void prefetch_hint(const void* p) noexcept
{
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(p);
#else
    (void)p;
#endif
}

// Open-addressing map from a key of Words 64-bit words to a dense int32 id
// given in order of first insertion; linear probing, at most half full.
template <std::size_t Words>
class KeyIds {
public:
    struct Key {
        std::uint64_t w[Words];
        bool operator==(const Key&) const = default;
    };

    // The key's hash: made once, it serves both a prefetch and the lookup.
    static std::uint64_t hash(const Key& key)
    {
        std::uint64_t h = 0;
        for (const std::uint64_t w : key.w) h = mix_key(h ^ w);
        return h;
    }

    // Fetches the slot where a lookup of the key starts; changes nothing.
    void prefetch(std::uint64_t key_hash) const
    {
        if (!slots_.empty()) prefetch_hint(&slots_[static_cast<std::size_t>(key_hash) & (slots_.size() - 1)]);
    }

    // The key's id, a new one (the next) when it has none.
    std::int32_t id(const Key& key) { return id(key, hash(key)); }
    std::int32_t id(const Key& key, std::uint64_t key_hash)
    {
        if (2 * (keys_.size() + 1) > slots_.size()) grow();
        std::size_t i = static_cast<std::size_t>(key_hash) & (slots_.size() - 1);
        while (slots_[i] != -1) {
            if (keys_[static_cast<std::size_t>(slots_[i])] == key) return slots_[i];
            i = (i + 1) & (slots_.size() - 1);
        }
        if (keys_.size() > static_cast<std::size_t>(LARGEST_NUMBER))
            throw BadInput("link network: the network needs more nodes than fit a 32-bit node number");
        slots_[i] = static_cast<std::int32_t>(keys_.size());
        keys_.push_back(key);
        return slots_[i];
    }

    // The key's id, or -1.
    std::int32_t find(const Key& key) const
    {
        if (slots_.empty()) return -1;
        for (std::size_t i = slot_of(key);; i = (i + 1) & (slots_.size() - 1)) {
            if (slots_[i] == -1) return -1;
            if (keys_[static_cast<std::size_t>(slots_[i])] == key) return slots_[i];
        }
    }

    std::int32_t size() const { return static_cast<std::int32_t>(keys_.size()); }
    void reserve(std::size_t keys)
    {
        keys_.reserve(keys);
        std::size_t size = 16;
        while (size < 2 * keys) size *= 2;
        if (size > slots_.size()) rehash(size);
    }

private:
    std::size_t slot_of(const Key& key) const { return static_cast<std::size_t>(hash(key)) & (slots_.size() - 1); }
    void grow() { rehash(slots_.empty() ? 16 : 2 * slots_.size()); }
    void rehash(std::size_t size)
    {
        slots_.assign(size, -1);
        for (std::size_t k = 0; k < keys_.size(); ++k) {
            std::size_t i = slot_of(keys_[k]);
            while (slots_[i] != -1) i = (i + 1) & (size - 1);
            slots_[i] = static_cast<std::int32_t>(k);
        }
    }

    std::vector<std::int32_t> slots_;  // id, or -1 for a free slot
    std::vector<Key> keys_;            // by id
};

// Dense ids of points by the codes of their coordinates. Link tables list
// a point's candidates in neighbouring rows, so the two points looked up
// last are kept by the bits of their coordinates: equal bits give equal
// codes, and a repeated lookup skips the coding and the table. A builder
// may also name the point it will look up after the next ones (expect):
// its codes are made and its slot fetched while the rows before it are
// built, so that its lookup seldom waits for memory.
class PointIds {
public:
    std::int32_t id(double x, double y)
    {
        const std::uint64_t bx = std::bit_cast<std::uint64_t>(x), by = std::bit_cast<std::uint64_t>(y);
        for (const Recent& r : recent_) {
            if (r.id != -1 && r.x == bx && r.y == by) return r.id;
        }
        std::int32_t id;
        if (ahead_.made && ahead_.x == bx && ahead_.y == by) {
            id = ids_.id(ahead_.key, ahead_.hash);
        } else {
            id = ids_.id({{value_code(x), value_code(y)}});
        }
        recent_[older_] = Recent{bx, by, id};
        older_ ^= 1;
        return id;
    }
    void expect(double x, double y)
    {
        const std::uint64_t bx = std::bit_cast<std::uint64_t>(x), by = std::bit_cast<std::uint64_t>(y);
        if (ahead_.made && ahead_.x == bx && ahead_.y == by) return;
        ahead_.x = bx;
        ahead_.y = by;
        ahead_.key = {{value_code(x), value_code(y)}};
        ahead_.hash = KeyIds<2>::hash(ahead_.key);
        ahead_.made = true;
        ids_.prefetch(ahead_.hash);
    }
    std::int32_t find(double x, double y) const { return ids_.find({{value_code(x), value_code(y)}}); }
    std::int32_t size() const { return ids_.size(); }
    void reserve(std::size_t points) { ids_.reserve(points); }

private:
    struct Recent {
        std::uint64_t x = 0, y = 0;  // coordinate bits
        std::int32_t id = -1;        // -1: empty
    };
    struct Ahead {
        std::uint64_t x = 0, y = 0;  // coordinate bits
        KeyIds<2>::Key key{};
        std::uint64_t hash = 0;
        bool made = false;
    };
    KeyIds<2> ids_;
    Recent recent_[2];
    std::size_t older_ = 0;  // the entry to replace next
    Ahead ahead_;
};

// The node numbers of a build, given in order of first lookup.
class NodeNumbers {
public:
    // Numbers the fixed keys in the order given ("wasted" first).
    explicit NodeNumbers(std::int32_t fixed) : next_(fixed) {}

    // The number kept in `slot` (-1: none yet), given now if needed.
    std::int32_t number(std::int32_t& slot)
    {
        if (slot == -1) {
            if (next_ > LARGEST_NUMBER)
                throw BadInput("link network: the network needs more nodes than fit a 32-bit node number");
            slot = next_++;
        }
        return slot;
    }

private:
    std::int32_t next_;
};

// The node numbers of one node kind (point, exit, second point) by point
// id, given from the build's counter when first asked for.
class KindNumbers {
public:
    // `expected`: ids the build will likely ask for (room made at once).
    std::int32_t number(NodeNumbers& numbers, std::int32_t id, std::size_t expected = 0)
    {
        const auto k = static_cast<std::size_t>(id);
        if (k >= slots_.size()) slots_.resize(std::max({k + 1, 2 * slots_.size(), expected}), -1);
        return numbers.number(slots_[k]);
    }

private:
    std::vector<std::int32_t> slots_;  // number by id, -1 for none yet
};

}  // namespace flowlink::linknet
