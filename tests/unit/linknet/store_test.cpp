/*
 * Pins down how the arc table files, replaces and refuses arcs, and how the two node registries
 * keep node numbers. In its default mode the table pools each valid arc it is given, then files it
 * in per-node buckets: under the tail, and under the head too when the table is undirected. Arcs
 * with the same ordered ends compete by rank, and the lower rank, or the newer of equals, stays.
 * Small hand-traced cases come first; then seeded random streams drive the table beside a
 * plain-list model and beside a second table that keeps filed records only.
 */
#include "linknet/store.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "common/errors.hpp"
#include "test_support.hpp"

using namespace flowlink::linknet;
using linknet_test::ArcLine;
using linknet_test::bucket;
using linknet_test::listed_arcs;

namespace {

using Pairs = std::vector<std::pair<std::int32_t, std::int32_t>>;

// Capacity is fixed at 1, so arcs differ in ends, cost and tag alone. Two arcs with equal ends and
// equal cost can then still be told apart by their tag.
CostLinkArc cost_arc(std::int32_t tail, std::int32_t head, std::int32_t cost, std::int32_t tag = -1)
{
    CostLinkArc a;
    a.tail = tail;
    a.head = head;
    a.capacity = 1;
    a.cost = cost;
    a.payload = tag;  // marks the record
    return a;
}

}  // namespace

// In {40, 12, 30}, 12 replaces 40 and 30 is then refused, so the arc at pool position 1 stays. In
// {40, 40} the second arc wins the tie, again position 1.
TEST(ArcTable, DuplicatesSettledByRankNewerOnTies)
{
    const struct {
        std::vector<std::int32_t> ranks;
        std::int32_t kept_rank;
        ArcId kept_id;  // the pool position of the arc that stays
    } cases[] = {
        {{40, 12, 30}, 12, 1},
        {{12, 40}, 12, 0},
        {{40, 40}, 40, 1},
        {{40, 12}, 12, 1},
    };
    // Direction decides only whether an arc is also filed under its head, so both modes must
    // settle duplicates alike.
    for (const bool directed : {false, true}) {
        for (const auto& c : cases) {
            ArcTable<LinkArc> table(10, directed);
            for (const auto r : c.ranks) table.insert({5, 6, 1, r});
            EXPECT_EQ(table.arc_count(), 1);
            EXPECT_EQ(listed_arcs(table), (std::vector<ArcLine>{{5, 6, 1, c.kept_rank}}));
            // The arc in the table is the kept record, and every record stays readable.
            std::vector<ArcId> in_bucket;
            table.for_each_id_in_bucket(5, [&](ArcId id) { in_bucket.push_back(id); });
            EXPECT_EQ(in_bucket, std::vector<ArcId>{c.kept_id});
            // Refused and replaced arcs take a pool position too, which is why an id equals the
            // index of its insertion.
            ASSERT_EQ(table.pool_size(), static_cast<std::int32_t>(c.ranks.size()));
            for (std::size_t i = 0; i < c.ranks.size(); ++i)
                EXPECT_EQ(table.arc(static_cast<ArcId>(i)).preference, c.ranks[i]);
        }
    }
}

// Node 4 is the head of the first arc and the tail of the second. Undirected, its bucket holds
// both, the later one in front; directed, it holds just the arc that leaves it, and bucket 7 stays
// empty.
TEST(ArcTable, BucketsListNewestFirst)
{
    ArcTable<LinkArc> undirected(10, false);
    undirected.insert({3, 4, 1, 1});
    undirected.insert({4, 7, 1, 1});
    EXPECT_EQ(bucket(undirected, 4), (Pairs{{4, 7}, {3, 4}}));
    EXPECT_EQ(bucket(undirected, 3), (Pairs{{3, 4}}));
    EXPECT_EQ(bucket(undirected, 7), (Pairs{{4, 7}}));

    ArcTable<LinkArc> directed(10, true);
    directed.insert({3, 4, 1, 1});
    directed.insert({4, 7, 1, 1});
    EXPECT_EQ(bucket(directed, 4), (Pairs{{4, 7}}));
    EXPECT_EQ(bucket(directed, 3), (Pairs{{3, 4}}));
    EXPECT_TRUE(bucket(directed, 7).empty());
}

// Even in an undirected table 3->4 and 4->3 are different pairs, so neither replaces the other and
// both stand in bucket 3.
TEST(ArcTable, PairsAreOrdered)
{
    ArcTable<LinkArc> table(10, false);
    table.insert({3, 4, 1, 1});
    table.insert({4, 3, 1, 1});
    EXPECT_EQ(table.arc_count(), 2);
    EXPECT_EQ(bucket(table, 3), (Pairs{{4, 3}, {3, 4}}));
}

TEST(ArcTable, ReplacingArcTakesTheOldPlaceInBothBuckets)
{
    ArcTable<CostLinkArc> table(10, false);
    const ArcId first = table.insert(cost_arc(4, 7, 1, 11));
    table.insert(cost_arc(4, 2, 1));
    table.insert(cost_arc(9, 7, 1));
    // This arc ties with the first at cost 1 and wins as the newer one. Bucket 4 goes from {1, 0}
    // to {1, 3} and bucket 7 from {2, 0} to {2, 3}; removing and refiling it would give {3, 1} and
    // {3, 2}.
    const ArcId second = table.insert(cost_arc(4, 7, 1, 22));
    EXPECT_EQ(table.arc_count(), 3);
    // The replacing arc stands where the old one stood, not at the front.
    std::vector<ArcId> ids4, ids7;
    table.for_each_id_in_bucket(4, [&](ArcId id) { ids4.push_back(id); });
    table.for_each_id_in_bucket(7, [&](ArcId id) { ids7.push_back(id); });
    EXPECT_EQ(ids4, (std::vector<ArcId>{1, second}));
    EXPECT_EQ(ids7, (std::vector<ArcId>{2, second}));
    // The replaced record stays whole until the table dies.
    EXPECT_EQ(table.arc(first).payload, 11);
    EXPECT_EQ(table.arc(second).payload, 22);
}

TEST(ArcTable, RefusedArcStaysReadable)
{
    ArcTable<CostLinkArc> table(10, false);
    table.insert(cost_arc(1, 3, 12));
    // Cost 40 loses to 12, yet insert still returns an id that can be read; a returned id does not
    // prove that the arc was filed.
    const ArcId refused = table.insert(cost_arc(1, 3, 40, 55));
    EXPECT_EQ(table.arc_count(), 1);
    EXPECT_EQ(std::get<3>(listed_arcs(table).at(0)), 12);
    EXPECT_EQ(table.arc(refused).cost, 40);
    EXPECT_EQ(table.arc(refused).payload, 55);
}

TEST(ArcTable, GrowsPastItsSlotsWithoutChangingOrder)
{
    ArcTable<LinkArc> table(4, false);
    table.insert({2, 3, 1, 1});
    table.insert({3, 250000, 1, 1});
    table.insert({250000, 9, 1, 1});
    // Node 250000 needs index 250000, hence at least 250001 slots. The bound is not exact, so the
    // table may grow by more than it needs.
    EXPECT_GE(table.slot_count(), 250001);
    EXPECT_EQ(listed_arcs(table), (std::vector<ArcLine>{{2, 3, 1, 1}, {3, 250000, 1, 1}, {250000, 9, 1, 1}}));
    EXPECT_EQ(bucket(table, 250000), (Pairs{{250000, 9}, {3, 250000}}));
    // Reading a bucket outside the slots, above or below, yields nothing and does not throw.
    EXPECT_TRUE(bucket(table, 1 << 30).empty());
    EXPECT_TRUE(bucket(table, -1).empty());

    ArcTable<LinkArc> empty(0, true);
    // The larger end sets the size, here the tail: nodes 0 and 1 need exactly two slots, even from
    // a start of none.
    empty.insert({1, 0, 1, 1});
    EXPECT_EQ(empty.slot_count(), 2);
}

TEST(ArcTable, RefusesNumbersPastInt32)
{
    ArcTable<LinkArc> table(10, false);
    EXPECT_THROW(table.insert({-1, 3, 1, 1}), flowlink::BadInput);
    // The largest int32 as a node would need 2147483648 slots, one more than an int32 can count.
    EXPECT_THROW(table.insert({3, std::numeric_limits<std::int32_t>::max(), 1, 1}), flowlink::BadInput);
    EXPECT_THROW(ArcTable<LinkArc>(-5, false), flowlink::BadInput);
    // Bad input must be refused before anything is stored, so both the count and the pool are
    // still empty.
    EXPECT_EQ(table.arc_count(), 0);
    EXPECT_EQ(table.pool_size(), 0);
}

// Both ends name the same bucket, so filing under tail and head would list the loop twice. The
// second insertion has rank 2 against 3 and replaces the first.
TEST(ArcTable, SelfLoopStandsOnceInItsBucket)
{
    ArcTable<LinkArc> table(10, false);
    table.insert({5, 5, 1, 3});
    table.insert({5, 5, 1, 2});
    EXPECT_EQ(table.arc_count(), 1);
    EXPECT_EQ(listed_arcs(table), (std::vector<ArcLine>{{5, 5, 1, 2}}));
}

namespace {

// The table as plain lists, scanned from front to back on every insertion:
// the slow reference the indexed table must agree with.
class ReferenceTable {
public:
    explicit ReferenceTable(bool directed) : directed_(directed) {}

    // Looks for the same ordered pair in the tail's bucket, then the head's, and overwrites its
    // entry in place. Without a match the arc goes to the front, which keeps buckets newest first.
    void insert(const LinkArc& a)
    {
        const auto id = static_cast<ArcId>(pool_.size());
        pool_.push_back(a);
        // Both buckets must exist before the scan below indexes them; growing to the larger end
        // covers both.
        if (buckets_.size() <= static_cast<std::size_t>(std::max(a.tail, a.head)))
            buckets_.resize(static_cast<std::size_t>(std::max(a.tail, a.head)) + 1);
        bool replaced = false;
        for (const std::int32_t k : {a.tail, a.head}) {
            for (ArcId& e : buckets_[static_cast<std::size_t>(k)]) {
                if (pool_[e].tail != a.tail || pool_[e].head != a.head) continue;
                // A filed pair always stands in its tail bucket, which is scanned first, so a
                // refusal returns before any entry has changed. The arc remains in the pool,
                // keeping ids in step with the table under test.
                if (a.preference > pool_[e].preference) return;
                e = id;
                replaced = true;
                break;
            }
        }
        // A replacement adds no pair, so the count stays as it is.
        if (replaced) return;
        auto& at_tail = buckets_[static_cast<std::size_t>(a.tail)];
        at_tail.insert(at_tail.begin(), id);
        // A self-loop is already filed under its one node.
        if (!directed_ && a.head != a.tail) {
            auto& at_head = buckets_[static_cast<std::size_t>(a.head)];
            at_head.insert(at_head.begin(), id);
        }
        ++count_;
    }

    std::vector<ArcId> bucket(std::int32_t k) const
    {
        // A negative k turns into a huge unsigned value and so falls into the empty case.
        return static_cast<std::size_t>(k) < buckets_.size() ? buckets_[static_cast<std::size_t>(k)]
                                                             : std::vector<ArcId>{};
    }
    std::int32_t count() const { return count_; }

private:
    bool directed_;
    // Grows by one on each insertion and never shrinks; an ArcId is an index into it.
    std::vector<LinkArc> pool_;
    std::vector<std::vector<ArcId>> buckets_;
    std::int32_t count_ = 0;
};

}  // namespace

TEST(ArcTable, AgreesWithPlainListsOnLongBuckets)
{
    // Few nodes and ranks: buckets grow long and most insertions repeat a pair.
    for (const bool directed : {false, true}) {
        for (const std::uint32_t seed : {1u, 2u, 3u}) {
            SCOPED_TRACE(testing::Message() << "directed " << directed << " seed " << seed);
            std::mt19937 rng(seed);
            // With 25 nodes there are 625 ordered pairs for 6000 insertions, so repeats dominate.
            // With 2000 nodes there are 4 million, so new pairs dominate and the table must grow
            // far past its 4 slots.
            const std::int32_t nodes = seed == 1 ? 25 : seed == 2 ? 400 : 2000;
            ArcTable<LinkArc> table(4, directed);
            ReferenceTable reference(directed);
            for (int i = 0; i < 6000; ++i) {
                LinkArc a;
                a.tail = static_cast<std::int32_t>(rng() % nodes);
                a.head = rng() % 10 == 0 ? a.tail : static_cast<std::int32_t>(rng() % nodes);
                a.capacity = 1;
                // Four ranks make ties, replacements and refusals all frequent.
                a.preference = static_cast<std::int32_t>(rng() % 4);
                table.insert(a);
                reference.insert(a);
                // Scanning every bucket is slow, so the comparison runs after each 500 insertions;
                // the last falls on i = 5999 and covers the final state.
                if (i % 500 != 499) continue;
                ASSERT_EQ(table.arc_count(), reference.count());
                for (std::int32_t k = 0; k < nodes; ++k) {
                    std::vector<ArcId> ids;
                    table.for_each_id_in_bucket(k, [&](ArcId id) { ids.push_back(id); });
                    ASSERT_EQ(ids, reference.bucket(k)) << "bucket " << k << " after " << i + 1;
                }
            }
        }
    }
}

// A table keeping filed arcs only lists what a table keeping every made arc
// lists, bucket by bucket and in the writers' order, with one record a pair.
TEST(ArcTable, FiledOnlyListsWhatEveryMadeLists)
{
    using Records = ArcTable<LinkArc>::Records;
    for (const bool directed : {false, true}) {
        for (const std::uint32_t seed : {4u, 5u}) {
            SCOPED_TRACE(testing::Message() << "directed " << directed << " seed " << seed);
            std::mt19937 rng(seed);
            const std::int32_t nodes = seed == 4 ? 30 : 900;
            ArcTable<LinkArc> every(4, directed), filed(4, directed, Records::filed_only);
            for (int i = 0; i < 5000; ++i) {
                LinkArc a;
                a.tail = static_cast<std::int32_t>(rng() % nodes);
                a.head = rng() % 10 == 0 ? a.tail : static_cast<std::int32_t>(rng() % nodes);
                a.capacity = static_cast<std::int32_t>(rng() % 5);  // tells replaced records apart
                a.preference = static_cast<std::int32_t>(rng() % 4);
                every.insert(a);
                filed.insert(a);
            }
            EXPECT_EQ(listed_arcs(filed), listed_arcs(every));
            // One record a pair: a replaced or refused arc must leave no extra pool entry behind.
            EXPECT_EQ(filed.pool_size(), filed.arc_count());
            EXPECT_EQ(filed.arc_count(), every.arc_count());
            for (std::int32_t k = 0; k < nodes; ++k) {
                std::vector<ArcLine> in_every, in_filed;
                // Records are compared, not ids: one pool has 5000 positions and the other one per
                // pair, so their ids do not correspond.
                every.for_each_in_bucket(k, [&](const LinkArc& a) { in_every.emplace_back(a.tail, a.head, a.capacity, a.preference); });
                filed.for_each_in_bucket(k, [&](const LinkArc& a) { in_filed.emplace_back(a.tail, a.head, a.capacity, a.preference); });
                ASSERT_EQ(in_filed, in_every) << "bucket " << k;
            }
        }
    }
}

TEST(NodeRegistry, SetOfNumbers)
{
    NodeRegistry r;
    EXPECT_TRUE(r.empty());
    r.add(1);
    r.add(9);
    r.add(4);
    // Repeating 9 must not count twice, and the smaller 4 before it must not have lowered the
    // largest.
    r.add(9);
    EXPECT_EQ(r.largest(), 9);
    EXPECT_EQ(r.size(), 3);
    EXPECT_TRUE(r.contains(4));
    EXPECT_FALSE(r.contains(5));
    r.clear();
    EXPECT_TRUE(r.empty());
    r.add(2);
    // Clearing must also forget the old maximum, or this would still give 9.
    EXPECT_EQ(r.largest(), 2);
    EXPECT_THROW(r.add(-1), flowlink::BadInput);
}

TEST(CostNodeRegistry, FirstRegistrationWins)
{
    CostNodeRegistry r;
    EXPECT_FALSE(r.find(7).has_value());
    r.add(7, 3);
    // Node 7 is already registered with arc 3, so this second arc id is ignored.
    r.add(7, 5);
    EXPECT_EQ(r.find(7), std::optional<ArcId>(3));
    // The three misses differ: 6 lies below the registered 7, 1000 above it, and -1 is no valid
    // index.
    EXPECT_FALSE(r.find(6).has_value());
    EXPECT_FALSE(r.find(1000).has_value());
    EXPECT_FALSE(r.find(-1).has_value());
    r.add(1, 0);
    r.add(9, 1);
    r.add(4, 2);
    EXPECT_EQ(r.largest(), 9);
    EXPECT_EQ(r.size(), 4);
    r.clear();
    EXPECT_TRUE(r.empty());
    EXPECT_FALSE(r.find(7).has_value());
}
