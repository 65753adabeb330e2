#include "linknet/store.hpp"

#include <functional>

namespace flowlink::linknet {

namespace {

void check_registered_number(std::int32_t number)
{
    if (number < 0) throw BadInput("link network: negative node number registered");
}

// The smallest power-of-two slot count, at least 16, that keeps count
// entries at most half full.
std::size_t slots_for(std::size_t count)
{
    std::size_t size = 16;
    while (size < 2 * count) size *= 2;
    return size;
}

// Moves the used slots of an open-addressing table (linear probing) into
// size free ones; used(slot) tells a used slot, hash_of(slot) its hash.
template <class Slot, class Used, class HashOf>
void rehash(std::vector<Slot>& slots, std::size_t size, const Slot& free, Used used, HashOf hash_of)
{
    std::vector<Slot> old(size, free);
    old.swap(slots);
    const std::size_t mask = size - 1;
    for (const Slot& slot : old) {
        if (!used(slot)) continue;
        std::size_t i = static_cast<std::size_t>(mix_key(hash_of(slot))) & mask;
        while (used(slots[i])) i = (i + 1) & mask;
        slots[i] = slot;
    }
}

}  // namespace

// ---- ArcPairIndex ----

std::size_t ArcPairIndex::slot_of(std::uint64_t key) const
{
    return static_cast<std::size_t>(mix_key(key)) & (slots_.size() - 1);
}

std::int32_t ArcPairIndex::find(std::int32_t tail, std::int32_t head) const
{
    if (count_ == 0) return -1;
    const std::uint64_t k = key(tail, head);
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = slot_of(k);; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.value == -1) return -1;
        if (slot.key == k) return slot.value;
    }
}

void ArcPairIndex::insert(std::int32_t tail, std::int32_t head, std::int32_t value)
{
    if (2 * (count_ + 1) > slots_.size()) reserve(std::max<std::size_t>(count_ + 1, slots_.size()));
    const std::uint64_t k = key(tail, head);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = slot_of(k);
    while (slots_[i].value != -1) i = (i + 1) & mask;
    slots_[i] = Slot{k, value};
    ++count_;
}

void ArcPairIndex::reserve(std::size_t pairs)
{
    const std::size_t size = slots_for(pairs);
    if (size <= slots_.size()) return;
    rehash(
        slots_, size, Slot{0, -1}, [](const Slot& s) { return s.value != -1; },
        [](const Slot& s) { return s.key; });
}

// ---- registries ----

void NodeRegistry::add(std::int32_t number)
{
    check_registered_number(number);
    const auto k = static_cast<std::size_t>(number);
    if (k >= registered_.size()) registered_.resize(std::max(k + 1, 2 * registered_.size()), false);
    if (registered_[k]) return;
    registered_[k] = true;
    ++count_;
    largest_ = std::max(largest_, number);
}

bool NodeRegistry::contains(std::int32_t number) const
{
    return number >= 0 && static_cast<std::size_t>(number) < registered_.size() &&
           registered_[static_cast<std::size_t>(number)];
}

void NodeRegistry::clear()
{
    registered_.clear();
    count_ = 0;
    largest_ = -1;
}

void CostNodeRegistry::add(std::int32_t number, ArcId arc)
{
    check_registered_number(number);
    if (arc < 0) throw BadInput("link network: negative arc id registered");
    const auto k = static_cast<std::size_t>(number);
    if (k >= arcs_.size()) arcs_.resize(std::max(k + 1, 2 * arcs_.size()), -1);
    if (arcs_[k] != -1) return;  // the first registration wins
    arcs_[k] = arc;
    ++count_;
    largest_ = std::max(largest_, number);
}

std::optional<ArcId> CostNodeRegistry::find(std::int32_t number) const
{
    if (number < 0 || static_cast<std::size_t>(number) >= arcs_.size()) return std::nullopt;
    const ArcId arc = arcs_[static_cast<std::size_t>(number)];
    if (arc == -1) return std::nullopt;
    return arc;
}

void CostNodeRegistry::clear()
{
    arcs_.clear();
    count_ = 0;
    largest_ = -1;
}

std::int32_t PayloadStore::add(const ArcPayload& values)
{
    if (values_.size() > static_cast<std::size_t>(LARGEST_NUMBER))
        throw BadInput("link network: the network needs more arcs than fit a 32-bit arc number");
    values_.push_back(values);
    return static_cast<std::int32_t>(values_.size() - 1);
}

}  // namespace flowlink::linknet
