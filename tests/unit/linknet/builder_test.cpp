/*
 * Checks that two tables of links are joined into a flow network wherever a link of the first ends
 * at the point where one of the second starts. Such a chain gets a source arc to its chain node T,
 * which fans out to point nodes P, each leading through an exit node Q to the sink. Point nodes
 * and their exits are shared between chains, so the tests follow node numbers, merged arcs and
 * which arc survives a repeat. The registry is checked beside the arc table because it keeps a
 * node's first arc even after the table has replaced it. Further tests pin the preference that
 * becomes the source arc's cost, and the value ratio and cost conversion of the assignment
 * builder.
 */
#include "linknet/builder.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "test_support.hpp"

using namespace flowlink::linknet;
using linknet_test::ArcLine;
using linknet_test::listed_arcs;
using linknet_test::Table;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

// The source arcs of a costed network, as (cost, s.x1, s.y1) of their chains.
std::vector<std::tuple<std::int32_t, double, double>> chains_of(const CostChainNetwork& net)
{
    std::vector<std::tuple<std::int32_t, double, double>> out;
    net.table.for_each_in_bucket(net.source_number, [&](const CostLinkArc& a) {
        // The tail check drops whatever else the bucket yields. Payloads store y before x, so
        // index 5 is the x of the chain's last point and index 4 its y.
        if (a.tail == net.source_number) out.emplace_back(a.cost, net.payloads.of(a)[5], net.payloads.of(a)[4]);
    });
    return out;
}

// The bound is included and the numbers come out ascending, so the result can be compared directly
// with a written list.
std::vector<std::int32_t> registered(const NodeRegistry& r, std::int32_t up_to)
{
    std::vector<std::int32_t> out;
    for (std::int32_t k = 0; k <= up_to; ++k)
        if (r.contains(k)) out.push_back(k);
    return out;
}

// A row holds the start point, the end point and two values. These links run from (1,2) to (4,6)
// and from (4,6) to (7,10), both of length 5 and in one direction, so they chain at (4,6) without
// a bend.
const Table example_first{{1, 2, 4, 6, 100, 110}};
const Table example_second{{4, 6, 7, 10, 110, 120}};

}  // namespace

// One chain gives ten arcs: one into T, three from T to the P nodes, three from P to Q and three
// into the sink. The 3 on the source arc matches the three branches of 1 that leave T.
TEST(BuildLinkNetwork, WorkedExample)
{
    const auto net = build_link_network(example_first.view(), example_second.view());
    EXPECT_EQ(net.source_number, 2);
    EXPECT_EQ(net.sink_number, 1);
    // T 3, P(1,2) 4, P(4,6) 5, P(7,10) 6, Q(1,2) 7, Q(4,6) 8, Q(7,10) 9.
    EXPECT_EQ(listed_arcs(net.table), (std::vector<ArcLine>{{2, 3, 3, 12},
                                                            {3, 6, 1, 1},
                                                            {3, 5, 1, 1},
                                                            {3, 4, 1, 1},
                                                            {4, 7, 1, 1},
                                                            {5, 8, 1, 1},
                                                            {6, 9, 1, 1},
                                                            {7, 1, 1, 1},
                                                            {8, 1, 1, 1},
                                                            {9, 1, 1, 1}}));
    EXPECT_EQ(net.table.arc_count(), 10);
    // The sink, 1, is missing from the list: the registry holds the source and the nodes between.
    EXPECT_EQ(registered(net.registry, 20), (std::vector<std::int32_t>{2, 3, 4, 5, 6, 7, 8, 9}));
}

TEST(BuildCostLinkNetwork, WorkedExample)
{
    // Source and sink have each other's numbers here, 1 and 2 instead of 2 and 1, while the nodes
    // from 3 up are numbered as in the other network.
    const auto net = build_cost_link_network(example_first.view(), example_second.view(), ChainCost::standard);
    EXPECT_EQ(net.source_number, 1);
    EXPECT_EQ(net.sink_number, 2);
    EXPECT_EQ(listed_arcs(net.table), (std::vector<ArcLine>{{1, 3, 3, 12},
                                                            {3, 6, 1, 1},
                                                            {3, 5, 1, 1},
                                                            {3, 4, 1, 1},
                                                            {4, 7, 1, 1},
                                                            {5, 8, 1, 1},
                                                            {6, 9, 1, 1},
                                                            {7, 2, 1, 1},
                                                            {8, 2, 1, 1},
                                                            {9, 2, 1, 1}}));
    // Goes through the pool by id, so arcs that a listing of the table might leave out are covered
    // as well.
    for (ArcId id = 0; id < net.table.pool_size(); ++id) EXPECT_EQ(net.table.arc(id).lower, 0);

    // Registered arcs, by node: source and T with the source arc, the
    // others with the arc leaving them.
    const std::pair<std::int32_t, std::int32_t> expected[] = {{1, 3}, {1, 3}, {4, 7}, {5, 8},
                                                              {6, 9}, {7, 2}, {8, 2}, {9, 2}};
    const std::int32_t nodes[] = {1, 3, 4, 5, 6, 7, 8, 9};
    for (std::size_t i = 0; i < 8; ++i) {
        const auto id = net.registry.find(nodes[i]);
        // Stops the test before an empty result is dereferenced below.
        ASSERT_TRUE(id.has_value()) << nodes[i];
        EXPECT_EQ(net.table.arc(*id).tail, expected[i].first) << nodes[i];
        EXPECT_EQ(net.table.arc(*id).head, expected[i].second) << nodes[i];
    }
    EXPECT_EQ(net.registry.size(), 8);
    // No arc leaves the sink, so there is none to register for it.
    EXPECT_FALSE(net.registry.find(2).has_value());
    // The payload lists the chain's three points with y first: (1,2), (4,6), (7,10) become 2, 1,
    // 6, 4, 10, 7.
    EXPECT_EQ(net.payloads.of(net.table.arc(*net.registry.find(3))), (std::array<double, 6>{2, 1, 6, 4, 10, 7}));

    const auto plain = build_cost_link_network(example_first.view(), example_second.view(), ChainCost::plain);
    // The links are equally long and in line, so without the values nothing is left to charge; the
    // 12 of the standard cost comes from 100, 110 and 120.
    EXPECT_EQ(std::get<3>(listed_arcs(plain.table).front()), 0);
}

TEST(BuildLinkNetwork, NodesMetBeforeKeepTheirNumbers)
{
    const Table first{{1, 2, 4, 6, 1, 1}, {4, 6, 7, 10, 1, 1}};
    const Table second{{4, 6, 7, 10, 1, 1}, {7, 10, 10, 14, 1, 1}};
    const auto net = build_link_network(first.view(), second.view());
    // Second chain: T 10, P(4,6) 5, P(7,10) 6, P(10,14) 11, Q(4,6) 8,
    // Q(7,10) 9, Q(10,14) 12; its arcs among known nodes replace the first's.
    const auto arcs = listed_arcs(net.table);
    // Two chains would give 20 arcs, but four coincide: P to Q and Q to the sink for both (4,6)
    // and (7,10). The size is asserted because the indexing below relies on it.
    ASSERT_EQ(arcs.size(), 16u);
    EXPECT_EQ(arcs[0], (ArcLine{2, 10, 3, 0}));
    EXPECT_EQ(arcs[1], (ArcLine{2, 3, 3, 0}));
    // Node 10's arcs start at index 11, after two arcs from the source, three from node 3 and one
    // from each of nodes 4 to 9.
    const std::vector<ArcLine> from_t2(arcs.begin() + 11, arcs.begin() + 14);
    EXPECT_EQ(from_t2, (std::vector<ArcLine>{{10, 11, 1, 1}, {10, 6, 1, 1}, {10, 5, 1, 1}}));
    EXPECT_EQ(arcs.back(), (ArcLine{12, 1, 1, 1}));
    EXPECT_EQ(net.registry.largest(), 12);
}

TEST(BuildLinkNetwork, ChainsOnlyThroughASharedPointNode)
{
    // r ends at (4, 6). Rows 0, 1 share only the coordinate sum, rows 3, 4
    // only the ten-digit mantissas; row 2 agrees in ten digits and row 5 is
    // the same point.
    const Table first{{1, 2, 4, 6, 1, 1}};
    // The third column, 11 to 16, differs from row to row and ends up in the payload, so it tells
    // which rows were chained.
    const Table second{{5, 5, 11, 1, 1, 1},          {0, 10, 12, 1, 1, 1},  {4.00000000001, 6, 13, 1, 1, 1},
                       {40, 60, 14, 1, 1, 1},         {-4, -6, 15, 1, 1, 1}, {4, 6, 16, 1, 1, 1}};
    const auto net = build_cost_link_network(first.view(), second.view(), ChainCost::plain);
    const auto chains = chains_of(net);
    ASSERT_EQ(chains.size(), 2u);
    EXPECT_EQ(std::get<1>(chains[0]), 16);  // newest first
    EXPECT_EQ(std::get<1>(chains[1]), 13);
    // Every node but "wasted" and the sink is registered, the exit node of
    // r's second point included: source 1, nodes 3 to 12.
    EXPECT_EQ(net.registry.size(), 11);
    // The first chain numbers seven nodes, 3 to 9. The second adds only its own T and the P and Q
    // of its new last point, 10 to 12, because its other two points are known by then.
    EXPECT_EQ(net.registry.largest(), 12);
}

// In the first case the two points differ only by a power of ten, in the second only by sign. A
// key that lost either would merge their P and Q nodes, leaving fewer than ten arcs and a largest
// number below 9.
TEST(BuildLinkNetwork, KeyTextsKeepSignAndExponent)
{
    const struct {
        const char* name;
        Table first, second;
    } cases[] = {
        {"(1,2) and (10,20)", {{1, 2, 4, 6, 1, 1}}, {{4, 6, 10, 20, 1, 1}}},
        {"(3,4) and (-3,-4)", {{3, 4, 0, 0, 1, 1}}, {{0, 0, -3, -4, 1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto net = build_link_network(c.first.view(), c.second.view());
        // Three distinct point nodes: no arc merges.
        EXPECT_EQ(net.table.arc_count(), 10);
        EXPECT_EQ(net.registry.largest(), 9);
    }
}

// A NaN equals nothing, itself included, so it can never be a meeting point, whereas an infinity
// meets an infinity of the same sign. A NaN elsewhere in the chain does not prevent it.
TEST(BuildLinkNetwork, NanAndInfiniteCoordinates)
{
    const struct {
        const char* name;
        Table first, second;
        std::size_t chains;
    } cases[] = {
        {"NaN meeting point", {{1, 2, not_a_number, 6, 1, 1}}, {{not_a_number, 6, 7, 10, 1, 1}}, 0},
        {"NaN first point still chains", {{not_a_number, 2, 4, 6, 1, 1}}, {{4, 6, 7, 10, 1, 1}}, 1},
        {"same infinity", {{1, 2, inf, 6, 1, 1}}, {{inf, 6, 7, 10, 1, 1}}, 1},
        {"opposite infinities", {{1, 2, inf, 6, 1, 1}}, {{-inf, 6, 7, 10, 1, 1}}, 0},
        {"no second rows", {{1, 2, 4, 6, 1, 1}}, {}, 0},
        {"no first rows", {}, {{4, 6, 7, 10, 1, 1}}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto net = build_cost_link_network(c.first.view(), c.second.view(), ChainCost::standard);
        const auto chains = chains_of(net);
        EXPECT_EQ(chains.size(), c.chains);
        for (const auto& ch : chains) EXPECT_EQ(std::get<0>(ch), 100);  // non-finite lengths
        // Without a chain nothing at all is built; not even the source is registered.
        if (c.chains == 0) {
            EXPECT_EQ(net.table.arc_count(), 0);
            EXPECT_TRUE(net.registry.empty());
        }
    }
}

TEST(BuildLinkNetwork, ChainsSharingAChainNode)
{
    // Both first rows give the chain node of (1,2), (4,6), (7,10); the
    // second has the worse preference (values 100, 200, 120: p = 38).
    const Table better{{1, 2, 4, 6, 100, 110}};
    const Table both{{1, 2, 4, 6, 100, 200}, {1, 2, 4, 6, 100, 110}};
    const Table both_reversed{{1, 2, 4, 6, 100, 110}, {1, 2, 4, 6, 100, 200}};
    // Both row orders are tried, since the cheaper source arc must stay whether it comes first or
    // second.
    for (const auto* first : {&both, &both_reversed}) {
        const auto net = build_link_network(first->view(), example_second.view());
        EXPECT_EQ(listed_arcs(net.table).front(), (ArcLine{2, 3, 3, 12}));
        EXPECT_EQ(net.table.arc_count(), 10);

        const auto cost = build_cost_link_network(first->view(), example_second.view(), ChainCost::standard);
        EXPECT_EQ(std::get<0>(chains_of(cost).at(0)), 12);
        // The chain node keeps the source arc of its first chain, whatever the table kept.
        const ArcId t_arc = *cost.registry.find(3);
        EXPECT_EQ(t_arc, 0);
        // With the worse row first, the registry leads to the arc of cost 38 although the table
        // lists the one of cost 12; with the rows reversed, both are the cheaper arc.
        EXPECT_EQ(cost.table.arc(t_arc).cost, first == &both ? 38 : 12);
    }

    // On a tie the later arc stays; the registry still holds the first
    // chain's records, readable and whole.
    const Table twice{{1, 2, 4, 6, 100, 110}, {1, 2, 4, 6, 100, 110}};
    const auto net = build_cost_link_network(twice.view(), example_second.view(), ChainCost::standard);
    std::vector<ArcId> from_source, from_p;
    // The first chain takes ids 0 to 9 and the second 10 to 19. The table therefore shows 10 for
    // the source arc and 14 for the arc leaving node 4, the counterparts of 0 and 4.
    net.table.for_each_id_in_bucket(1, [&](ArcId id) { from_source.push_back(id); });
    net.table.for_each_id_in_bucket(4, [&](ArcId id) {
        if (net.table.arc(id).tail == 4) from_p.push_back(id);
    });
    EXPECT_EQ(from_source, std::vector<ArcId>{10});
    EXPECT_EQ(from_p, std::vector<ArcId>{14});
    // Arc 4 has been replaced by 14 in the table, but its record must stay in the pool, because
    // the registry still hands out its id.
    EXPECT_EQ(*net.registry.find(4), 4);
    EXPECT_EQ(net.table.arc(4).tail, 4);
    EXPECT_EQ(net.table.arc(4).head, 7);
    EXPECT_EQ(net.payloads.of(net.table.arc(*net.registry.find(1))), (std::array<double, 6>{2, 1, 6, 4, 10, 7}));
    EXPECT_EQ(net.table.arc_count(), 10);
}

// Start and end of the first link are the same point, so one P and one Q serve both and three of
// the usual ten arcs coincide. A link without length has no direction, and the chain gets the
// worst cost, 100.
TEST(BuildLinkNetwork, LinkOfLengthZero)
{
    const Table first{{4, 6, 4, 6, 1, 1}};
    const auto net = build_link_network(first.view(), example_second.view());
    // T -> P(4,6), P(4,6) -> Q(4,6) and Q(4,6) -> sink each stand once.
    EXPECT_EQ(net.table.arc_count(), 7);
    EXPECT_EQ(listed_arcs(net.table).front(), (ArcLine{2, 3, 3, 100}));
}

TEST(ChainPreference, TableOfChains)
{
    const double big = 2e9;
    // The values that count are both of r and the second of s; the first of s can differ without
    // effect, as the 0 in the saturated row shows. Plain ignores values, so the two columns part
    // only where values matter. All zeros, or -5, 0 and 5, have a mean of 0 to compare against and
    // get 100.
    const struct {
        const char* name;
        std::array<double, 6> r, s;
        std::int32_t standard, plain;
    } cases[] = {
        {"worked example", {1, 2, 4, 6, 100, 110}, {4, 6, 7, 10, 110, 120}, 12, 0},
        // Without clamping the cosine and the balance W comes out above 1.
        {"rounding above 1", {0, 0.2, 0.1, 0.3, 1, 1}, {0.1, 0.3, 0.2, 0.4, 1, 1}, 0, 0},
        {"values all 0", {0, 0, 1, 0, 0, 0}, {1, 0, 2, 0, 0, 0}, 100, 0},
        {"values -5, 0, 5", {0, 0, 1, 0, -5, 0}, {1, 0, 2, 0, 0, 5}, 100, 0},
        {"NaN value", {0, 0, 1, 0, 5, not_a_number}, {1, 0, 2, 0, 5, 5}, 100, 0},
        // 64-bit sums: three values near the int32 limit have mean 2e9.
        {"values near int32 limit", {0, 0, 1, 0, big, big}, {1, 0, 2, 0, big, big}, 0, 0},
        {"saturated values", {0, 0, 1, 0, 1e300, inf}, {1, 0, 2, 0, 0, 3e10}, 0, 0},
        {"length 0", {4, 6, 4, 6, 1, 1}, {4, 6, 7, 10, 1, 1}, 100, 100},
        {"turning back", {0, 0, 1, 0, 1, 1}, {1, 0, 0, 0, 1, 1}, 100, 100},
        {"right angle", {0, 0, 1, 0, 1, 1}, {1, 0, 1, 1, 1, 1}, 50, 50},
        {"lengths 1 and 4", {0, 0, 1, 0, 1, 1}, {1, 0, 5, 0, 1, 1}, 20, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Table first{c.r}, second{c.s};
        EXPECT_EQ(chain_preference(first.view(), 0, second.view(), 0, ChainCost::standard), c.standard);
        EXPECT_EQ(chain_preference(first.view(), 0, second.view(), 0, ChainCost::plain), c.plain);
    }
}

TEST(BuildLinkNetwork, ValuesPlayNoPartInFindingChains)
{
    // The values at the shared point are 3 and 900, and the links must still chain: only
    // coordinates decide.
    const Table first{{1, 2, 4, 6, 0, 3}};
    const Table second{{4, 6, 7, 10, 900, 5}};
    EXPECT_EQ(build_link_network(first.view(), second.view()).table.arc_count(), 10);
}

// The assignment builder's value ratio and cost conversion where they are
// undefined.
TEST(AssignmentBuilder, UndefinedRatiosAndCosts)
{
    struct Case {
        std::int32_t va, vb;
        double ratio;
    };
    // The ratios agree with the difference taken over the size of the larger value: 10/110, 50/50,
    // and 14/7, so a result above 1 is possible. Two zeros give 0 instead of a division by zero.
    for (const Case& c : std::vector<Case>{{100, 110, 10.0 / 110}, {0, 50, 1}, {0, 0, 0}, {-5, -10, 1},
                                           {-5, -5, 0}, {7, -7, 2}}) {
        EXPECT_DOUBLE_EQ(value_ratio(c.va, c.vb), c.ratio) << c.va << " " << c.vb;
    }
    EXPECT_EQ(cost_of(5.9), 5);
    // The fraction is cut off towards zero; rounding down would give -3.
    EXPECT_EQ(cost_of(-2.5), -2);
    // What does not fit a 32-bit integer becomes the largest cost, large negative numbers
    // included. Converting such a double directly is undefined in C++.
    for (double v : {std::nan(""), 1.0 / 0.0, -1.0 / 0.0, 3e9, -3e9}) EXPECT_EQ(cost_of(v), 2147483647);
}
