// Grouping the arc slots of a DIMACS file by tail node, as both engines'
// readers do it: in place, by exchanges, the order inside each block being
// the one the exchanges leave (not the input order).
//
// The exchanges: for each node v below the last, the positions of v's block
// not yet filled are visited in order, and while the slot at a position
// belongs to another node t it is exchanged with the next free position of
// t's block. Each exchange puts one slot in its final block, so the pass is
// linear, and an exchange keeps every reverse pairing, so the result is the
// slots in a new order with each reverse naming the position of its mate.
//
// They are followed here without moving the slots: a position past the next
// free one of its block still holds the slot it started with. So the
// exchanges of one visited position form a walk: the slot at hand goes to
// the next free position of its block, and the slot that started there
// comes to hand, until a slot of the visited block does. Only the walks are
// computed; the caller then writes its records once, in their final order.
// Time: linear in slots and nodes; the walk is one dependent memory access a
// slot, so its records are packed a block to a cache line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace flowlink::slot_grouping {

// origin[p] for every position p: the position whose slot ends at p. tails[s]
// is the tail (a node index below n) of the slot starting at s; starts[v] is
// the first position of block v, starts[n] the number of slots. Slot must
// number every slot and every record position (see slot_type_fits).
template <class Slot, class Start>
std::unique_ptr<Slot[]> origins(const std::int32_t* tails, const Start* starts, std::size_t n)
{
    const auto slots = static_cast<std::size_t>(starts[n]);
    // One record per block, where a step of a walk finds all it needs: the
    // block's first position, how many of its positions are filled, and for
    // each of its positions the record of the block that the slot starting
    // there belongs to. A record that fits a cache line does not straddle
    // two, so a step mostly touches one line.
    constexpr std::size_t LINE = 64 / sizeof(Slot);
    std::vector<Slot> record_at(n);
    std::size_t size = 0;
    for (std::size_t v = 0; v < n; ++v) {
        const auto length = 2 + static_cast<std::size_t>(starts[v + 1] - starts[v]);
        if (length <= LINE && size % LINE + length > LINE) size += LINE - size % LINE;
        record_at[v] = static_cast<Slot>(size);
        size += length;
    }
    // Padding is never read, so the storage is left uninitialised.
    std::unique_ptr<Slot[]> storage(new Slot[size + LINE]);
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(storage.get()) % 64 / sizeof(Slot);
    Slot* const records = storage.get() + (LINE - misalignment) % LINE;
    for (std::size_t v = 0; v < n; ++v) {
        Slot* const record = records + record_at[v];
        record[0] = static_cast<Slot>(starts[v]);
        record[1] = 0;
        for (auto p = starts[v]; p < starts[v + 1]; ++p)
            record[2 + (p - starts[v])] = record_at[static_cast<std::size_t>(tails[p])];
    }

    // The walks, logged each as its visited position p (as -1 - p) and the
    // positions it fills in order: the slot that started at one logged
    // position ends at the next one, and the last one's ends at p. The last
    // block is right once all others are: its positions no walk fills keep
    // their slots.
    std::vector<Slot> log;
    log.reserve(slots);
    for (std::size_t v = 0; v < n; ++v) {
        const Slot own = record_at[v];
        const Slot first = records[own];
        const auto size_v = static_cast<Slot>(starts[v + 1] - starts[v]);
        const bool last = v + 1 == n;
        for (Slot j = records[own + 1]; j < size_v; ++j) {
            log.push_back(-1 - (first + j));
            if (last) continue;
            for (Slot r = records[own + 2 + j]; r != own;) {
                Slot* const record = records + r;
                const Slot filled = record[1]++;
                log.push_back(record[0] + filled);
                r = record[2 + filled];
            }
        }
    }
    storage.reset();
    std::vector<Slot>().swap(record_at);  // assigning {} would keep the storage

    std::unique_ptr<Slot[]> origin(new Slot[slots]);
    for (std::size_t k = 0; k < log.size();) {
        const Slot visited = -1 - log[k++];
        Slot from = visited;
        for (; k < log.size() && log[k] >= 0; ++k) {
            origin[static_cast<std::size_t>(log[k])] = from;
            from = log[k];
        }
        origin[static_cast<std::size_t>(visited)] = from;
    }
    return origin;
}

// Whether Slot numbers every slot and every record position of a grouping:
// two numbers a block beside the slots, and up to a cache line of padding.
template <class Slot>
bool slot_type_fits(std::size_t slots, std::size_t n)
{
    const double records = static_cast<double>(slots) + 18.0 * static_cast<double>(n) + 64;
    return records < static_cast<double>(std::numeric_limits<Slot>::max());
}

}  // namespace flowlink::slot_grouping
