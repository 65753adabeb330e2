/*
 * Pins down how DIMACS min-cost text becomes a MinCostNetwork: which inputs are refused and with
 * what message, which warnings appear and in what order, and how the arc records, supplies and
 * starting residuals are laid out. Most tests feed text through one of two helpers, one expecting
 * a refusal and one expecting success, and both record the reader's output in a Captured object.
 * The last part builds the same random problem once from text and once from arrays and requires
 * equal results. The expected strings are compared byte for byte, so rewording a message in the
 * reader means changing it here too.
 */
#include "mincost/mincost.hpp"

#include "common/errors.hpp"
#include "networks.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <array>
#include <string>
#include <vector>

using namespace flowlink::mincost;

namespace {

// Collects what the reader prints.
struct Captured {
    // Refusal messages arrive here and warnings in the other list, one element per call of the
    // callback, so the tests can count calls as well as compare text.
    std::vector<std::string> reports;
    std::vector<std::string> warnings;
    // The returned callbacks hold a pointer to this object, so it must stay alive and in place
    // until the read is finished. The tests keep it as a local variable declared before the call.
    ReaderOutput output()
    {
        return {[this](std::string_view s) { reports.emplace_back(s); },
                [this](std::string_view s) { warnings.emplace_back(s); }};
    }
};

// Expects the read to fail with exactly `message`, printed once.
void expect_refused(const std::string& text, const std::string& message)
{
    // A fresh recorder for each call keeps the count below to this one read.
    Captured captured;
    try {
        parse_min_cost(text, captured.output());
        // Reached only when the parse returns normally. An exception of another type than BadFile
        // is not caught here and fails the whole test.
        ADD_FAILURE() << "accepted; expected \"" << message << "\"";
    } catch (const flowlink::BadFile& e) {
        EXPECT_EQ(e.report(), message);
        EXPECT_EQ(std::string(e.what()), message);
    }
    // A failed ASSERT leaves only this helper, so a loop calling it goes on with its next case. It
    // also keeps the indexing below from reading an empty vector.
    ASSERT_EQ(captured.reports.size(), 1u);
    EXPECT_EQ(captured.reports[0], message);
}

// Reads text that must be accepted. Warnings are left in the caller's recorder for it to judge,
// while any report counts as a failure. If the read throws, the failure is recorded and a
// default-constructed network comes back.
MinCostNetwork accept(const std::string& text, Captured& captured)
{
    // Declared outside the macro because EXPECT_NO_THROW runs its statement in a scope of its own,
    // where a variable declared inside would be lost.
    MinCostNetwork net;
    EXPECT_NO_THROW(net = parse_min_cost(text, captured.output()));
    EXPECT_TRUE(captured.reports.empty());
    return net;
}

// The newline at each end is part of the expected text; reports, by contrast, are expected without
// any newline.
const std::string INFINITE_WARNING = "\nwarning: infinite capacity replaced by BIGGEST_FLOW\n";
const std::string CAPACITY_WARNING = "\nwarning: capacities too big - excess overflow possible\n";

}  // namespace

// Each text is paired with the one message it must give. Where a text breaks two rules, the pair
// also fixes which check comes first: a bare "n" after the arcs is reported for its position, not
// for its missing fields.
TEST(MinCostReader, RefusesEachMalformedFile)
{
    // The text is a C string, so it would end at an embedded NUL; that case is built separately
    // after the loop.
    struct Case {
        const char* text;
        const char* message;
    };
    // Numeric limits are tested one step past the 32-bit range, such as 2147483648 and
    // -2147483649, and again with digit strings too long for 64 bits. Both must be refused for
    // their value, not as missing fields or as a wrapped number that happens to fit.
    const Case cases[] = {
        {"p min 3 1\np min 3 1\n", "more than one problem line"},
        {"p min 3\n", "wrong number of parameters in the problem line"},
        // A long type word leaves its tail in front of the numbers.
        {"p minimum 3 2\n", "wrong number of parameters in the problem line"},
        {"p\n", "wrong number of parameters in the problem line"},
        {"p max 3 2\n", "it is not a Min-cost problem line"},
        {"p MIN 3 2\n", "it is not a Min-cost problem line"},
        {"p min 0 5\n", "bad value of a parameter in the problem line"},
        {"p min 3 -1\n", "bad value of a parameter in the problem line"},
        {"p min 3000000000 2\n", "bad value of a parameter in the problem line"},
        {"p min 99999999999999999999999 2\n", "bad value of a parameter in the problem line"},
        {"p min 2147483647 1\n", "can't obtain enough memory to solve this problem"},
        {"c only a comment\na 1 2 0 1 1\n", "can't read problem name"},
        {"n 1 5\np min 3 1\n", "problem description must be before node description"},
        {"p min 3 1\na 1 2 3 2 1\n", "wrong capacity bounds"},
        {"p min 3 1\na 1 2 -1 2 1\n", "wrong capacity bounds"},
        {"p min 3 1\nn 1\n", "wrong number of parameters in the node line"},
        {"p min 3 1\nn x 1\n", "wrong number of parameters in the node line"},
        {"p min 3 1\nn 4 1\n", "wrong value of parameters in the node line"},
        {"p min 3 1\nn -1 1\n", "wrong value of parameters in the node line"},
        {"p min 3 1\nn 1 2147483648\n", "wrong value of parameters in the node line"},
        {"p min 3 1\nn 1 -99999999999999999999\n", "wrong value of parameters in the node line"},
        {"p min 3 1\nn 1 1\nn 2 -2\na 1 2 0 1 1\n", "unbalanced problem"},
        // Folded lower bounds cancel out; a supply outside the arcs' ids does not count.
        {"p min 3 1\nn 1 3\nn 2 -4\nn 3 1\na 1 2 2 4 1\nc\n", "unbalanced problem"},
        {"p min 3 1\na 1 2 0 1 1\nn 1 1\n", "node descriptions must be before arc descriptions"},
        {"p min 3 2\na 1 2 0 1 1\na 1 2 0 1 1\nn\n", "node descriptions must be before arc descriptions"},
        {"p min 3 1\na 1 2 0 1 1\na 1 2 0 1 1\n", "too many arcs in the input"},
        // Counted before the line is parsed.
        {"p min 3 1\na 1 2 0 1 1\na garbage\n", "too many arcs in the input"},
        {"p min 3 1\na 1 2 0 1\n", "wrong number of parameters in the arc line"},
        {"p min 3 1\na 1 2 0 1 -\n", "wrong number of parameters in the arc line"},
        {"p min 3 1\na 1 4 0 1 1\n", "wrong value of parameters in the arc line"},
        {"p min 3 1\na -1 2 0 1 1\n", "wrong value of parameters in the arc line"},
        {"p min 3 1\na 1 2 0 2147483648 1\n", "wrong value of parameters in the arc line"},
        {"p min 3 1\na 1 2 0 -2147483649 1\n", "wrong value of parameters in the arc line"},
        {"p min 3 1\na 1 2 0 1 -2147483649\n", "wrong value of parameters in the arc line"},
        {"p min 3 1\na 1 2 99999999999999999999 1 1\n", "wrong value of parameters in the arc line"},
        {"p min 3 1\n a 1 2 0 1 1\n", "unknown line type in the input"},
        {"p min 3 1\n\ta 1 2 0 1 1\n", "unknown line type in the input"},
        {"p min 3 1\nA 1 2 0 1 1\n", "unknown line type in the input"},
        {"p min 3 1\n\r\n", "unknown line type in the input"},
        {"p min 3 2\na 1 2 0 1 1\n", "not enough arcs in the input"},
        {"", "can't read anything from the input file"},
        {"c nothing but comments\n\n", "can't read anything from the input file"},
    };
    for (const Case& c : cases) {
        // Failures inside the helper carry the helper's own location, so the trace is what tells
        // which text went wrong.
        SCOPED_TRACE(c.text);
        expect_refused(c.text, c.message);
    }
    // The scan of a line stops at a NUL inside it.
    const char with_nul[] = "p min 3 1\na 1 2 0\0 1 1\n";
    // The explicit length keeps the bytes after the inner NUL, and the - 1 drops only the
    // literal's terminator. The scan then sees "a 1 2 0", three fields instead of five.
    expect_refused(std::string(with_nul, sizeof with_nul - 1), "wrong number of parameters in the arc line");
}

// One text triggers both streams: capacity -1 on the arc line gives the warning, then the line "x"
// ends the read with a refusal. The warning must therefore be out before the refusal is known.
TEST(MinCostReader, StandardOutputTakesReportsAndStderrWarnings)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    EXPECT_THROW(parse_min_cost("p min 2 1\na 1 2 0 -1 1\nx\n", ReaderOutput::standard()), flowlink::BadFile);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "unknown line type in the input");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), INFINITE_WARNING);
}

// A file that cannot be opened must give the same report as empty text, so callers have a single
// failure to handle.
TEST(MinCostReader, MissingFileIsAFailedRead)
{
    Captured captured;
    EXPECT_THROW(read_min_cost_file("no-such-file.txt", captured.output()), flowlink::BadFile);
    ASSERT_EQ(captured.reports.size(), 1u);
    EXPECT_EQ(captured.reports[0], "can't read anything from the input file");
}

TEST(MinCostReader, ReadsAFile)
{
    const char* name = "mincost_reader_test.txt";
    std::FILE* f = std::fopen(name, "w");
    // Stops here if the file could not be created, since writing through a null FILE pointer is
    // undefined.
    ASSERT_NE(f, nullptr);
    std::fputs("c test\np min 2 1\nn 1 3\nn 2 -3\na 1 2 0 3 4\n", f);
    std::fclose(f);
    Captured captured;
    const MinCostNetwork net = read_min_cost_file(name, captured.output());
    EXPECT_EQ(net.n, 2);
    EXPECT_EQ(net.m, 1);
    EXPECT_EQ(net.min_id, 1);
    EXPECT_EQ(net.supplies[0], 3);
    std::remove(name);
}

TEST(MinCostReader, ReadsAFileWhoseNameIsNotAscii)
{
    // On Windows such a name reaches the file system only as wide characters.
    const std::filesystem::path name(u8"r\u00e9seau \u7db2.txt");
    // The stream is a temporary, destroyed at the end of this statement, so the file is flushed
    // and closed before the read. Binary mode writes the \r\n pairs unchanged on every platform,
    // which also checks that a carriage return after the last field is tolerated.
    std::ofstream(name, std::ios::binary) << "p min 2 1\r\nn 1 3\r\nn 2 -3\r\na 1 2 0 3 4\r\n";
    Captured captured;
    const MinCostNetwork net = read_min_cost_file(name, captured.output());
    EXPECT_EQ(net.n, 2);
    EXPECT_EQ(net.m, 1);
    EXPECT_EQ(net.supplies[0], 3);
    EXPECT_TRUE(captured.reports.empty());
    std::filesystem::remove(name);
}

// Checks the whole layout on three arcs listed out of tail order. Each line yields two records,
// one leaving its tail and one reverse leaving its head, and the records are grouped by the node
// they leave. The exact position of each record is fixed, so a different order within a node's
// group fails as well.
TEST(MinCostReader, GroupsTheExampleArcsInPlace)
{
    Captured captured;
    const MinCostNetwork net = accept(
        "p min 3 3\nn 1 5\nn 3 -5\na 2 3 0 4 1\na 1 2 0 5 2\na 1 3 1 2 7\n", captured);
    EXPECT_TRUE(captured.warnings.empty());
    EXPECT_EQ(net.min_id, 1);
    EXPECT_EQ(net.n, 3);
    EXPECT_EQ(net.m, 3);
    EXPECT_EQ(net.max_cost, 7);
    ASSERT_EQ(net.first_arc.size(), 4u);
    // Here each node has two records: id 1 has two forward ones, id 2 one forward and one reverse,
    // id 3 two reverses. The extra last entry is the end of the last group.
    const std::int64_t starts[] = {0, 2, 4, 6};
    for (int k = 0; k < 4; ++k) EXPECT_EQ(net.first_arc[k], starts[k]) << k;
    // The lower bound 1 on arc 1 -> 3 is treated as already sent: id 1 drops from 5 to 4 and id 3
    // rises from -5 to -4.
    const std::int64_t supply[] = {4, 0, -4};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(net.supplies[k], supply[k]) << k;

    struct Record {
        int tail, head, residual;
        std::int64_t cost;
        std::int32_t reverse;
        int capacity;
        std::int32_t line;  // 2 * line index, + 1 for a reverse
    };
    // Arc 1 -> 3 keeps capacity 2 but starts with residual 2 - 1 = 1, as its lower bound is
    // already used. Its reverse, the last record, has residual 0, cost -7 and capacity 0. It comes
    // from the third line, index 2, hence the line values 4 and 5.
    const Record expected[] = {
        {1, 2, 5, 2, 3, 5, 2}, {1, 3, 1, 7, 5, 2, 4}, {2, 3, 4, 1, 4, 4, 0},
        {2, 1, 0, -2, 0, 0, 3}, {3, 2, 0, -1, 2, 0, 1}, {3, 1, 0, -7, 1, 0, 5},
    };
    ASSERT_EQ(net.arcs.size(), 6u);
    ASSERT_EQ(net.capacities.size(), 6u);
    ASSERT_EQ(net.reverses.size(), 6u);
    ASSERT_EQ(net.line_of_arc.size(), 6u);
    for (int p = 0; p < 6; ++p) {
        SCOPED_TRACE(p);
        const int tail = p / 2 + net.min_id;  // two records per block here
        EXPECT_EQ(tail, expected[p].tail);
        EXPECT_EQ(net.arcs[p].head + net.min_id, expected[p].head);
        EXPECT_EQ(net.arcs[p].residual, expected[p].residual);
        EXPECT_EQ(net.arcs[p].cost, expected[p].cost);
        EXPECT_EQ(net.reverses[p], expected[p].reverse);
        EXPECT_EQ(net.capacities[p], expected[p].capacity);
        EXPECT_EQ(net.line_of_arc[p], expected[p].line);
    }
}

TEST(MinCostReader, GroupingKeepsPairsOnLargerInput)
{
    // Arcs in scrambled order over many tails, with self-loops and parallels.
    std::string text = "p min 50 400\n";
    // Endpoints by line index, kept so that each record found later can be checked against the
    // line it came from.
    std::vector<std::array<int, 2>> lines;
    unsigned seed = 7;
    // A fixed generator, so the arcs are the same on every run. Unsigned arithmetic wraps by
    // definition, and the shift takes the higher bits, which vary better than the low ones in this
    // kind of generator. The result lies in 1..50, the ids the problem line allows.
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) % 50 + 1; };
    for (int k = 0; k < 400; ++k) {
        const int t = static_cast<int>(next());
        const int h = k % 37 == 0 ? t : static_cast<int>(next());
        lines.push_back({t, h});
        text += "a " + std::to_string(t) + " " + std::to_string(h) + " 0 " + std::to_string(k + 1) + " " +
                std::to_string(k) + "\n";
    }
    Captured captured;
    const MinCostNetwork net = accept(text, captured);
    ASSERT_EQ(net.arcs.size(), 800u);
    std::vector<int> seen(400, 0);
    for (int v = 0; v < net.n; ++v) {
        for (std::int64_t p = net.first_arc[v]; p < net.first_arc[v + 1]; ++p) {
            const CostArc& a = net.arcs[p];
            const std::int32_t reverse = net.reverses[p];
            const CostArc& r = net.arcs[reverse];
            ASSERT_EQ(net.reverses[reverse], p);
            ASSERT_EQ(r.head, v);  // the reverse enters this arc's tail
            if (net.capacities[p] > 0) {
                // Capacity k + 1 and cost k identify the line.
                const int k = net.capacities[p] - 1;
                EXPECT_EQ(a.cost, k);
                EXPECT_EQ(v + net.min_id, lines[k][0]);
                EXPECT_EQ(a.head + net.min_id, lines[k][1]);
                EXPECT_EQ(net.capacities[reverse], 0);
                EXPECT_EQ(net.line_of_arc[p], 2 * k);  // the line's number too
                EXPECT_EQ(net.line_of_arc[reverse], 2 * k + 1);
                ++seen[k];
            }
        }
    }
    // Exactly one forward record per line: 0 would mean a lost arc, 2 a duplicated one.
    for (int k = 0; k < 400; ++k) EXPECT_EQ(seen[k], 1) << k;
}

TEST(MinCostReader, IdsRangeOverTheArcEndpointsOnly)
{
    Captured captured;
    // Arc endpoints 4 and 6 give n = 6 - 4 + 1 = 3 although the problem line says 10. Index 1
    // stands for id 5, which keeps an empty group between its neighbours.
    const MinCostNetwork net = accept("p min 10 1\nn 4 3\nn 6 -3\na 4 6 0 9 1\n", captured);
    EXPECT_EQ(net.n, 3);
    EXPECT_EQ(net.min_id, 4);
    EXPECT_EQ(net.first_arc[1], net.first_arc[2]);  // id 5: no arcs
    EXPECT_EQ(net.supplies[0], 3);
    EXPECT_EQ(net.supplies[2], -3);

    // Ids 0 and N are accepted; supplies outside the arcs' range are dropped,
    // and a later node line replaces an earlier one.
    Captured second;
    // Supplies 9, 2 and -7 belong to ids inside 0..5 and add up to 4, and this read is still
    // expected to succeed. The totals of -1 in the refusal table are not.
    const MinCostNetwork edge = accept("p min 5 1\nn 5 9\nn 0 1\nn 0 2\nn 3 -7\na 0 5 0 2 1\n", second);
    EXPECT_EQ(edge.n, 6);
    EXPECT_EQ(edge.min_id, 0);
    EXPECT_EQ(edge.supplies[0], 2);
    EXPECT_EQ(edge.supplies[5], 9);
    Captured third;
    // Both node lines name ids outside 2..3, so their sum of -5 is not held against the problem.
    const MinCostNetwork inner = accept("p min 5 1\nn 1 4\nn 5 -9\na 2 3 0 2 1\n", third);
    EXPECT_EQ(inner.n, 2);
    EXPECT_EQ(inner.supplies[0], 0);
    EXPECT_EQ(inner.supplies[1], 0);
    EXPECT_EQ(inner.supplies.size(), 2u);
}

// A lower bound counts as flow already sent: it leaves the tail's supply, is added to the head's,
// and is taken off the forward residual. The stored capacity stays the full upper bound.
TEST(MinCostReader, FoldsLowerBoundsIntoSupplies)
{
    Captured captured;
    const MinCostNetwork net = accept("p min 2 2\nn 1 2\nn 2 -2\na 1 2 2 2 3\na 2 1 1 -1 4\n", captured);
    // Id 2 may send 1 + 1000000000: both warnings.
    ASSERT_EQ(captured.warnings.size(), 2u);
    EXPECT_EQ(captured.warnings[0], INFINITE_WARNING);
    EXPECT_EQ(captured.warnings[1], CAPACITY_WARNING);
    // Id 1: 2 - 2 + 1; id 2: -2 + 2 - 1.
    EXPECT_EQ(net.supplies[0], 1);
    EXPECT_EQ(net.supplies[1], -1);
    for (int v = 0; v < 2; ++v) {
        for (std::int64_t p = net.first_arc[v]; p < net.first_arc[v + 1]; ++p) {
            if (net.capacities[p] == 2) {
                EXPECT_EQ(net.arcs[p].residual, 0);  // lower bound = capacity
            }
            // The infinite arc 2 -> 1 has its capacity replaced first, and only then is its lower
            // bound of 1 taken off the residual.
            if (net.capacities[p] == 1000000000) {
                EXPECT_EQ(net.arcs[p].residual, 1000000000 - 1);
            }
        }
    }
}

TEST(MinCostReader, InfiniteCapacityWarnsOncePerRead)
{
    // Supplies keep every node's bounds at 1000000000: no capacity warning.
    const std::string text = "p min 3 2\nn 1 5\nn 2 -5\na 1 2 5 -1 1\na 2 3 0 -7 1\n";
    // Read twice because a "warned already" flag surviving the first read would silence the
    // second. Within one read, the two arcs with capacities -1 and -7 must still share a single
    // warning.
    for (int read = 0; read < 2; ++read) {
        Captured captured;
        const MinCostNetwork net = accept(text, captured);
        ASSERT_EQ(captured.warnings.size(), 1u);
        EXPECT_EQ(captured.warnings[0], INFINITE_WARNING);
        int replaced = 0;
        // Any negative capacity counts as infinite, so both arcs are expected to hold the
        // replacement value. Reverse records have capacity 0 and add nothing.
        for (int cap : net.capacities) replaced += cap == 1000000000;
        EXPECT_EQ(replaced, 2);
    }
}

TEST(MinCostReader, CapacityWarningThresholds)
{
    {
        // Inflow bound exactly 1000000000, outflow bound -1000000000 + 5.
        Captured captured;
        accept("p min 2 1\nn 1 1000000000\na 1 2 0 5 1\n", captured);
        EXPECT_TRUE(captured.warnings.empty());
    }
    {
        Captured captured;
        // One unit more than the case above, which shows that the limit itself is still allowed.
        accept("p min 2 1\nn 1 1000000001\na 1 2 0 5 1\n", captured);
        ASSERT_EQ(captured.warnings.size(), 1u);
        EXPECT_EQ(captured.warnings[0], CAPACITY_WARNING);
    }
    {
        // Outflow over two arcs and inflow at another node: still one warning,
        // after the infinite-capacity one.
        Captured captured;
        // Id 1 may send 600000000 + 600000000 = 1200000000, and id 3 may receive 600000000 +
        // 1000000000 = 1600000000. Each is past the limit on its own.
        accept("p min 3 3\na 1 2 0 600000000 1\na 1 3 0 600000000 1\na 2 3 0 -1 1\n", captured);
        ASSERT_EQ(captured.warnings.size(), 2u);
        EXPECT_EQ(captured.warnings[0], INFINITE_WARNING);
        EXPECT_EQ(captured.warnings[1], CAPACITY_WARNING);
    }
}

// The largest cost is taken by magnitude, so -7 counts as 7, but an arc of capacity 0 can carry
// nothing and is left out. With no usable arc the result is 0.
TEST(MinCostReader, LargestCostCountsArcsWithCapacityOnly)
{
    Captured a;
    EXPECT_EQ(accept("p min 2 2\na 1 2 0 0 -7\na 1 2 0 3 2\n", a).max_cost, 2);
    Captured b;
    EXPECT_EQ(accept("p min 2 2\na 1 2 0 1 -7\na 1 2 0 3 2\n", b).max_cost, 7);
    Captured c;
    EXPECT_EQ(accept("p min 2 1\na 1 2 0 0 5\n", c).max_cost, 0);
}

TEST(MinCostReader, ScansFieldsLikeTheCFormats)
{
    // Signs, no space after the line letter, tabs, trailing text, a type
    // word glued to the node count.
    Captured captured;
    // In "a+2 3-0 +5" a sign starts a new number even without a space, so the fields read as tail
    // 2, head 3, lower bound -0, which is 0, and capacity 5. Words after the last expected field
    // are ignored.
    const MinCostNetwork net =
        accept("p min3\t1 trailing\nn2 +4\nn\t3 -4 extra\na+2 3-0 +5\t-2147483648 junk\n", captured);
    EXPECT_EQ(net.m, 1);
    EXPECT_EQ(net.n, 2);
    EXPECT_EQ(net.min_id, 2);
    EXPECT_EQ(net.supplies[0], 4);
    EXPECT_EQ(net.capacities[0], 5);
    EXPECT_EQ(net.arcs[0].cost, -2147483648.0);
    // The magnitude of the smallest 32-bit cost does not fit a signed 32-bit integer, so it must
    // be taken in a wider type.
    EXPECT_EQ(net.max_cost, 2147483648.0);
}

// Lines are consumed in pieces of up to 99 characters, and each further piece is judged by its own
// first character as if it were a new line. The texts place a chosen character exactly at that
// border.
TEST(MinCostReader, ReadsAtMost99CharactersAtATime)
{
    const std::string head = "p min 2 1\n";
    const std::string arc = "a 1 2 0 1 1\n";
    // A comment of 120 characters: the second read starts at its 100th.
    std::string long_comment = "c" + std::string(98, '-') + "x" + std::string(20, '-') + "\n";
    ASSERT_EQ(long_comment.size(), 121u);
    expect_refused(head + long_comment + arc, "unknown line type in the input");
    // Index 99 is the 100th character, the first of the second piece. As "c" it makes that piece a
    // comment, so the same line is now accepted.
    long_comment[99] = 'c';
    Captured a;
    accept(head + long_comment + arc, a);
    // 99 characters and the newline: the newline is a read of its own.
    Captured b;
    // The second piece is then just a newline, which must pass as an empty line.
    accept(head + "c" + std::string(98, '-') + "\n" + arc, b);
    // The rest of a long arc line is a read of its own.
    const std::string padded = "a 1 2 0 1 1" + std::string(88, ' ');
    // The arc text has 11 characters and the padding 88, so what is appended next begins exactly
    // at the border.
    ASSERT_EQ(padded.size(), 99u);
    expect_refused(head + padded + "tail\n", "unknown line type in the input");
    Captured c;
    accept(head + padded + "c rest\n", c);
    // Fields past the 99th character are not part of the line.
    expect_refused(head + "a 1 2 0" + std::string(94, ' ') + "1 1\n", "wrong number of parameters in the arc line");
}

TEST(MinCostReader, AcceptsTheBoundsEdgeCases)
{
    Captured captured;
    // The first arc has its lower bound equal to its capacity, which is allowed; only a larger one
    // is refused. Id 1 gets four records, two from the parallel arcs and two from its self-loop,
    // and id 2 gets the two reverses.
    const MinCostNetwork net = accept("p min 3 3\na 1 2 2 2 1\na 1 1 0 4 -3\na 1 2 0 4 1\n", captured);
    // Self-loop: both records leave id 1.
    EXPECT_EQ(net.first_arc[0], 0);
    EXPECT_EQ(net.first_arc[1], 4);
    EXPECT_EQ(net.first_arc[2], 6);
    // Comes from the self-loop's cost of -3, so self-loops with capacity count too.
    EXPECT_EQ(net.max_cost, 3);
}

// ---- the network from arrays

namespace {

// Everything one read produced, in comparable form. The network is empty exactly when the read was
// refused, and then the refusal text is set.
struct ArraysRead {
    std::optional<MinCostNetwork> net;
    std::string printed, warned, refused;
};

// Runs one problem through either entry point with the same recording callbacks. Only BadFile
// becomes a result; other exceptions go on to the test.
ArraysRead read_both(const mincost_test::Problem& p, bool from_arrays)
{
    ArraysRead r;
    const ReaderOutput output{[&](std::string_view t) { r.printed += t; }, [&](std::string_view t) { r.warned += t; }};
    try {
        if (from_arrays) {
            std::vector<SupplyLine> supplies;
            for (std::size_t id = 0; id < p.supply.size(); ++id) {
                // Zero supplies are left out because to_dimacs writes no node line for them, so
                // both routes receive the same list.
                if (p.supply[id] != 0) supplies.push_back({static_cast<std::int64_t>(id), p.supply[id]});
            }
            std::vector<ArcLine> arcs;
            // The problem's arcs are of mincost_test's own type, so they are copied field by field
            // into the reader's ArcLine. A capacity of -1 is passed on as it is, leaving the
            // replacement and its warning to the code under test.
            for (const auto& a : p.arcs) arcs.push_back({a.tail, a.head, a.low, a.cap, a.cost});
            r.net = min_cost_network(p.nodes, supplies, arcs, output);
        } else {
            r.net = parse_min_cost(mincost_test::to_dimacs(p), output);
        }
    } catch (const flowlink::BadFile& e) {
        r.refused = e.what();
    }
    return r;
}

}  // namespace

// The arrays of a problem give the network, warnings and refusals of its
// file, on random problems and on edited ones that the checks refuse.
TEST(MinCostArrays, SameNetworkAsTheFile)
{
    std::mt19937_64 rng(17);
    // Some edits leave a valid problem, others break a rule. The supply edits depend on the draw:
    // id 1 may lie below the lowest arc endpoint, and then its supply is ignored.
    const std::vector<std::function<void(mincost_test::Problem&)>> edits{
        [](mincost_test::Problem&) {},
        [](mincost_test::Problem& p) { p.arcs[0].head = p.nodes + 1; },
        [](mincost_test::Problem& p) { p.arcs[0].tail = -1; },
        [](mincost_test::Problem& p) { p.arcs[0].low = p.arcs[0].upper() + 1; },
        [](mincost_test::Problem& p) { p.arcs[0].cost = 2147483648LL; },
        [](mincost_test::Problem& p) { p.arcs[0].cap = -1; },
        [](mincost_test::Problem& p) { p.supply[1] -= 1000; },
        [](mincost_test::Problem& p) { p.supply[1] += 1000000001; },
        [](mincost_test::Problem& p) { p.arcs.clear(); },
        [](mincost_test::Problem& p) { p.nodes = 0; },
    };
    int built = 0;
    for (int round = 0; round < 200; ++round) {
        // At least one arc and two nodes are drawn, so arcs[0] and supply[1] exist for every edit.
        mincost_test::Problem p = mincost_test::random_general(rng, static_cast<int>(mincost_test::uniform(rng, 2, 40)),
                                                               static_cast<int>(mincost_test::uniform(rng, 1, 200)), 1000);
        // Each of the ten edits is applied in 20 of the 200 rounds.
        edits[static_cast<std::size_t>(round) % edits.size()](p);
        SCOPED_TRACE(round);
        const ArraysRead file = read_both(p, false);
        const ArraysRead arrays = read_both(p, true);
        EXPECT_EQ(arrays.refused, file.refused);
        EXPECT_EQ(arrays.printed, file.printed);
        EXPECT_EQ(arrays.warned, file.warned);
        // Fatal on a mismatch, so that past this point a network from the file means there is one
        // from the arrays, and both can be dereferenced.
        ASSERT_EQ(arrays.net.has_value(), file.net.has_value());
        if (file.net) {
            ++built;
            EXPECT_TRUE(*arrays.net == *file.net);
        }
    }
    // Both outcomes are met often.
    EXPECT_GT(built, 50);
    EXPECT_LT(built, 170);
}
