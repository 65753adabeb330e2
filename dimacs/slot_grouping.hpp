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
//
// A walk is a chain of dependent steps, each needing the block of the slot
// that comes to hand. Every block therefore keeps, beside its next free
// position, the block of the slot waiting there, fetched when the position
// before it was taken: a step reads only this small per-block table, and
// the fetch from the slots (a cache miss, mostly) overlaps the steps that
// follow instead of lengthening the chain.
// Time: linear in slots and nodes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "common/poll_ticks.hpp"

namespace flowlink::dimacs::slot_grouping {

// The walks, logged each as its visited position p (as -1 - p) and the
// positions it fills in order: the slot that started at one logged position
// ends at the next one, and the last one's ends at p. Every position is
// logged once. tails[s] is the tail (a node index below n) of the slot
// starting at s; starts[v] is the first position of block v, starts[n] the
// number of slots. Slot must number every slot (see slot_type_fits).
template <class Slot>
struct WalkLog {
    std::unique_ptr<Slot[]> entries;
    std::size_t size = 0;
};

template <class Slot, class Start>
WalkLog<Slot> walks(const std::int32_t* tails, const Start* starts, std::size_t n, const InterruptPoll& interrupt)
{
    PollTicks ticks(interrupt);  // a tick per visited position
    const auto slots = static_cast<std::size_t>(starts[n]);
    // Per block: its next free position, and the block of the slot that
    // started there (meaningless once the block is full: no walk comes to
    // a full block, each block receiving exactly as many slots as it has
    // positions).
    struct Cursor {
        Slot next_free;
        std::int32_t waiting;
    };
    // The tail at a position; past the last one, any node will do.
    const std::size_t last_slot = slots == 0 ? 0 : slots - 1;
    const auto tail_at = [&](std::size_t p) { return slots == 0 ? 0 : tails[p < last_slot ? p : last_slot]; };
    std::vector<Cursor> cursor(n);
    for (std::size_t v = 0; v < n; ++v) {
        const auto first = static_cast<std::size_t>(starts[v]);
        cursor[v] = Cursor{static_cast<Slot>(first), tail_at(first)};
    }

    // The last block is right once all others are: its positions no walk
    // fills keep their slots.
    std::unique_ptr<Slot[]> log(new Slot[slots]);
    std::size_t logged = 0;
    for (std::size_t v = 0; v < n; ++v) {
        const auto own = static_cast<std::int32_t>(v);
        const auto end = static_cast<Slot>(starts[v + 1]);
        const bool last = v + 1 == n;
        // Walks never fill the visited block: one that comes back to it ends.
        for (Slot p = cursor[v].next_free; p < end; ++p) {
            ticks.tick();
            log[logged++] = -1 - p;
            if (last) continue;
            for (std::int32_t b = tail_at(static_cast<std::size_t>(p)); b != own;) {
                Cursor& c = cursor[static_cast<std::size_t>(b)];
                const Slot taken = c.next_free++;
                log[logged++] = taken;
                b = c.waiting;
                c.waiting = tail_at(static_cast<std::size_t>(taken) + 1);
            }
        }
    }
    return WalkLog<Slot>{std::move(log), logged};
}

// origin[p] for every position p: the position whose slot ends at p.
// The walks poll `interrupt` at a bounded interval.
template <class Slot, class Start>
std::unique_ptr<Slot[]> origins(const std::int32_t* tails, const Start* starts, std::size_t n,
                                const InterruptPoll& interrupt = {})
{
    const WalkLog<Slot> log = walks<Slot>(tails, starts, n, interrupt);
    std::unique_ptr<Slot[]> origin(new Slot[static_cast<std::size_t>(starts[n])]);
    for (std::size_t k = 0; k < log.size;) {
        const Slot visited = -1 - log.entries[k++];
        Slot from = visited;
        for (; k < log.size && log.entries[k] >= 0; ++k) {
            origin[static_cast<std::size_t>(log.entries[k])] = from;
            from = log.entries[k];
        }
        origin[static_cast<std::size_t>(visited)] = from;
    }
    return origin;
}

// position[s] for every slot s: the position where the slot starting at s
// ends, written into position (starts[n] entries). The tails are read only
// until the walks are done, so position may be the tails' own storage.
template <class Slot, class Start, class Position>
void positions(const std::int32_t* tails, const Start* starts, std::size_t n, Position* position,
               const InterruptPoll& interrupt = {})
{
    const WalkLog<Slot> log = walks<Slot>(tails, starts, n, interrupt);
    for (std::size_t k = 0; k < log.size;) {
        const Slot visited = -1 - log.entries[k++];
        Slot from = visited;
        for (; k < log.size && log.entries[k] >= 0; ++k) {
            position[static_cast<std::size_t>(from)] = static_cast<Position>(log.entries[k]);
            from = log.entries[k];
        }
        position[static_cast<std::size_t>(from)] = static_cast<Position>(visited);
    }
}

// Whether Slot numbers every slot of a grouping (and the log's -1 - p).
template <class Slot>
bool slot_type_fits(std::size_t slots)
{
    return static_cast<double>(slots) < static_cast<double>(std::numeric_limits<Slot>::max());
}

}  // namespace flowlink::dimacs::slot_grouping
