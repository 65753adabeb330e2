/*
 * Compares whole DIMACS files, byte for byte, with expected text for max-flow and min-cost
 * networks. Each test gets a table and a node count, either from the network builders or filled by
 * hand, passes them to a writer through file_text, and checks what was committed to disk. Arc
 * lines follow the table: by rising tail, newest first within a tail.
 */
#include "linknet/writers.hpp"

#include <gtest/gtest.h>

#include <string>

#include "linknet/builder.hpp"
#include "test_support.hpp"

using namespace flowlink::linknet;
using linknet_test::fresh_folder;
using linknet_test::read_file;
using linknet_test::Table;

namespace {

// view() hands out a pointer into the table's own storage, so a Table must live as long as its
// view is read; these last for the whole run.
const Table example_first{{1, 2, 4, 6, 100, 110}};
const Table example_second{{4, 6, 7, 10, 110, 120}};

// Spelled out here and not taken from the comment sets passed to the writers, so a change to those
// sets fails the tests. The two heads differ in the problem name alone.
const char* const MAXLINK_HEAD =
    "c\n"
    "c        This is a simple example file to demonstrate the\n"
    "c     DIMACS input file format for maxflow problems.\n"
    "c\n"
    "c problem line :\n";
const char* const COSTLINK_HEAD =
    "c\n"
    "c        This is a simple example file to demonstrate the\n"
    "c     DIMACS input file format for minimum-cost flow problems.\n"
    "c\n"
    "c problem line :\n";
const char* const NODE_COMMENTS = "c\nc node descriptor lines :\n";
const char* const ARC_COMMENTS = "c\nc arc descriptor lines :\n";

// Writes through a NetworkFile committed onto name in a fresh folder and
// returns the file's text.
template <class Write>
std::string file_text(const std::string& name, Write&& write)
{
    // The folder is wiped and made anew on each call, so a name may be reused within a loop, but
    // tests running side by side need different names.
    const auto path = fresh_folder(name) / "myasiout13.txt";
    NetworkFile out(path);
    write(out);
    // Must come before the read. read_file gives an empty string for a file it cannot open, so a
    // commit that leaves nothing at path shows up as a text mismatch.
    out.commit();
    return read_file(path);
}

}  // namespace

TEST(WriteMaxFlow, WorkedExample)
{
    const auto net = build_link_network(example_first.view(), example_second.view());
    const auto text = file_text("max_example", [&](NetworkFile& out) {
        write_max_flow(out, net.table, problem_node_count(net.registry), net.source_number, net.sink_number,
                       MAXLINK_COMMENTS);
    });
    // The problem line gives 9 nodes and 10 arcs, and each arc line gives tail, head and capacity.
    // Node 3 lists its heads as 6, 5, 4, the reverse of their insertion.
    EXPECT_EQ(text, std::string(MAXLINK_HEAD) + "p max 9 10\n" + NODE_COMMENTS + "n 2 s\nn 1 t\n" + ARC_COMMENTS +
                        "a 2 3 3\na 3 6 1\na 3 5 1\na 3 4 1\na 4 7 1\na 5 8 1\na 6 9 1\na 7 1 1\na 8 1 1\na 9 1 1\n");
}

TEST(WriteMinCost, WorkedExample)
{
    const auto net = build_cost_link_network(example_first.view(), example_second.view(), ChainCost::standard);
    // Each line holds tail, head, lower bound 0, capacity and cost. Here the source is node 1 and
    // the sink node 2, the reverse of the max-flow network.
    const std::string arcs =
        "a 1 3 0 3 12\na 3 6 0 1 1\na 3 5 0 1 1\na 3 4 0 1 1\na 4 7 0 1 1\na 5 8 0 1 1\na 6 9 0 1 1\n"
        "a 7 2 0 1 1\na 8 2 0 1 1\na 9 2 0 1 1\n";
    // The flow amount must change the two node lines and nothing else; at 0 the sink's line reads
    // 0, without a minus sign.
    for (const int flow : {3, 0}) {
        const auto text = file_text("min_example", [&](NetworkFile& out) {
            write_min_cost(out, net.table, problem_node_count(net.registry), net.source_number, net.sink_number,
                           flow, COSTLINK_COMMENTS);
        });
        const std::string nodes = flow == 3 ? "n 1 3\nn 2 -3\n" : "n 1 0\nn 2 0\n";
        EXPECT_EQ(text, std::string(COSTLINK_HEAD) + "p min 9 10\n" + NODE_COMMENTS + nodes + ARC_COMMENTS + arcs);
    }
}

TEST(WriteMaxFlow, DirectedTableWithOneTableComments)
{
    // The one-table matching network of rows (1,2)->(4,6), (1,2)->(7,10),
    // (3,3)->(4,6): first points 3 and 6, second points 4 and 5.
    ArcTable<LinkArc> table(15, true);
    NodeRegistry registry;
    // Nine arcs go in, but 2->3 and 4->1 each come twice, so seven are written. The ranks 25, 100
    // and 10 settle duplicates in the table and do not appear in the file.
    const LinkArc arcs[] = {{2, 3, 1, 1}, {3, 4, 1, 25}, {4, 1, 1, 1}, {2, 3, 1, 1}, {3, 5, 1, 100},
                            {5, 1, 1, 1}, {2, 6, 1, 1},  {6, 4, 1, 10}, {4, 1, 1, 1}};
    for (const auto& a : arcs) table.insert(a);
    for (const std::int32_t k : {3, 4, 5, 6}) registry.add(k);
    const auto text = file_text("maxb_example", [&](NetworkFile& out) {
        write_max_flow(out, table, problem_node_count(registry), 2, 1, MAXLINKB_COMMENTS);
    });
    EXPECT_EQ(text,
              "c\nc        ate the\nc     roblems.\nc\nc probne :\np max 6 7\nc\nc nones :\nn 2 s\nn 1 t\nc\nc ares :\n"
              "a 2 6 1\na 2 3 1\na 3 5 1\na 3 4 1\na 4 1 1\na 5 1 1\na 6 4 1\n");
}

TEST(WriteMinCost, DirectedTableWithFourInputComments)
{
    ArcTable<CostLinkArc> table(100000, true);
    CostNodeRegistry registry;
    const std::int32_t arcs[][3] = {{1, 3, 1}, {3, 4, 1}, {4, 2, 8}, {4, 5, 5}, {5, 2, 1}};
    // Each row is tail, head and cost.
    for (const auto& a : arcs) {
        CostLinkArc arc;
        arc.tail = a[0];
        arc.head = a[1];
        arc.capacity = 1;
        arc.cost = a[2];
        const ArcId id = table.insert(arc);
        // The registry reaches the writer just as a node count, so the arc ids stored with nodes 4
        // and 5 leave no trace in the text.
        if (a[0] == 3) registry.add(4, id);
        if (a[0] == 5) registry.add(5, id);
    }
    const auto text = file_text("minb_example", [&](NetworkFile& out) {
        write_min_cost(out, table, problem_node_count(registry), 1, 2, 1, COSTLINKB_COMMENTS);
    });
    EXPECT_EQ(text,
              "c\nc        e the\nc     bms.\nc\nc pre :\np min 5 5\nc\nc noes :\nn 1 1\nn 2 -1\nc\n"
              "c arc descriptor lines :\n"
              "a 1 3 0 1 1\na 3 4 0 1 1\na 4 5 0 1 5\na 4 2 0 1 8\na 5 2 0 1 1\n");
}

TEST(Writers, EmptyNetwork)
{
    // Empty braces select the initializer-list constructor with no rows, so the view has a row
    // count of 0 and its pointer must not be read.
    const Table none{};
    const auto max_net = build_link_network(example_first.view(), none.view());
    const auto max_text = file_text("max_empty", [&](NetworkFile& out) {
        write_max_flow(out, max_net.table, problem_node_count(max_net.registry), max_net.source_number,
                       max_net.sink_number, MAXLINK_COMMENTS);
    });
    // Without arcs the file is still complete: it counts two nodes, names both source and sink,
    // and ends after the arc comments.
    EXPECT_EQ(max_text, std::string(MAXLINK_HEAD) + "p max 2 0\n" + NODE_COMMENTS + "n 2 s\nn 1 t\n" + ARC_COMMENTS);

    const auto min_net = build_cost_link_network(example_first.view(), none.view(), ChainCost::standard);
    const auto min_text = file_text("min_empty", [&](NetworkFile& out) {
        write_min_cost(out, min_net.table, problem_node_count(min_net.registry), min_net.source_number,
                       min_net.sink_number, 0, COSTLINK_COMMENTS);
    });
    EXPECT_EQ(min_text, std::string(COSTLINK_HEAD) + "p min 2 0\n" + NODE_COMMENTS + "n 1 0\nn 2 0\n" + ARC_COMMENTS);
}

// Arcs with node 0 at either end are left out, and the problem line must agree: 3 arcs, although
// the table holds 5. The node count is the largest registered number, 300000, not the single
// registration. The table is undirected, yet each arc is written once, under its tail.
TEST(Writers, ArcsTouchingNodeZeroAndGrownBuckets)
{
    ArcTable<LinkArc> table(4, false);
    table.insert({0, 3, 1, 1});
    table.insert({3, 0, 1, 1});
    table.insert({2, 3, 7, 1});
    table.insert({3, 300000, 1, 1});  // past the initial buckets
    table.insert({300000, 1, 1, 1});
    NodeRegistry registry;
    registry.add(300000);
    const auto text = file_text("zero_and_grown", [&](NetworkFile& out) {
        write_max_flow(out, table, problem_node_count(registry), 2, 1, MAXLINK_COMMENTS);
    });
    EXPECT_EQ(text, std::string(MAXLINK_HEAD) + "p max 300000 3\n" + NODE_COMMENTS + "n 2 s\nn 1 t\n" +
                        ARC_COMMENTS + "a 2 3 7\na 3 300000 1\na 300000 1 1\n");
}

TEST(Writers, ExtremeFlowAmounts)
{
    ArcTable<CostLinkArc> table(4, true);
    const auto text = file_text("extreme_flow", [&](NetworkFile& out) {
        // The sink's line holds the negated amount, and 2147483648 does not fit an int32, so the
        // negation has to happen in a wider type. The table is empty because the node lines alone
        // matter here.
        write_min_cost(out, table, 2, 1, 2, std::numeric_limits<std::int32_t>::min(), COSTLINK_COMMENTS);
    });
    EXPECT_NE(text.find("n 1 -2147483648\nn 2 2147483648\n"), std::string::npos);
}
