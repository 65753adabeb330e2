// The DIMACS text layer: the plain-line fast path reads the same fields as
// the general path on generated and edited lines, the engines' readers build
// the same networks either way, and files fed in pieces give the reads of
// the whole text (long lines across piece ends, carriage returns).
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "dimacs/field_scanner.hpp"
#include "dimacs/plain_fields.hpp"
#include "dimacs/reads.hpp"
#include "dimacs/text_file.hpp"
#include "maxflow/maxflow.hpp"
#include "mincost/mincost.hpp"

namespace fs = std::filesystem;
using namespace flowlink::dimacs;

namespace {

std::int64_t draw(std::mt19937_64& rng, std::int64_t lo, std::int64_t hi)
{
    const std::uint64_t span = static_cast<std::uint64_t>(hi) - static_cast<std::uint64_t>(lo) + 1;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(lo) + rng() % span);
}

// A number as the writers print it, of any size up to 19 digits.
std::int64_t random_value(std::mt19937_64& rng, bool may_be_negative)
{
    static const std::int64_t tops[] = {9, 99, 2147483647, 999999999999999999LL, 9223372036854775807LL};
    const std::int64_t top = tops[draw(rng, 0, 4)];
    const std::int64_t v = draw(rng, 0, top);
    return may_be_negative && draw(rng, 0, 2) == 0 ? -v : v;
}

using Edit = std::function<void(std::string&, std::mt19937_64&)>;

// A position of one of the line's spaces, or 1.
std::size_t some_space(const std::string& line, std::mt19937_64& rng)
{
    std::vector<std::size_t> spaces;
    for (std::size_t k = 0; k < line.size(); ++k)
        if (line[k] == ' ') spaces.push_back(k);
    return spaces.empty() ? 1 : spaces[static_cast<std::size_t>(draw(rng, 0, static_cast<std::int64_t>(spaces.size()) - 1))];
}

const std::vector<std::pair<const char*, Edit>>& edits()
{
    static const std::vector<std::pair<const char*, Edit>> table{
        {"none", [](std::string&, std::mt19937_64&) {}},
        {"double space", [](std::string& l, std::mt19937_64& r) { l.insert(some_space(l, r), " "); }},
        {"tab", [](std::string& l, std::mt19937_64& r) { l[some_space(l, r)] = '\t'; }},
        {"plus sign", [](std::string& l, std::mt19937_64& r) { l.insert(some_space(l, r) + 1, "+"); }},
        {"minus sign", [](std::string& l, std::mt19937_64& r) { l.insert(some_space(l, r) + 1, "-"); }},
        {"lone minus", [](std::string& l, std::mt19937_64& r) { l.insert(some_space(l, r) + 1, "- "); }},
        {"leading zeros", [](std::string& l, std::mt19937_64& r) { l.insert(some_space(l, r) + 1, "000"); }},
        {"long digits", [](std::string& l, std::mt19937_64& r) { l.insert(some_space(l, r) + 1, "12345678901"); }},
        {"trailing text", [](std::string& l, std::mt19937_64&) { l.insert(l.size() - 1, " 7"); }},
        {"trailing space", [](std::string& l, std::mt19937_64&) { l.insert(l.size() - 1, " "); }},
        {"no newline", [](std::string& l, std::mt19937_64&) { l.pop_back(); }},
        {"carriage return", [](std::string& l, std::mt19937_64&) { l.insert(l.size() - 1, "\r"); }},
        {"NUL", [](std::string& l, std::mt19937_64& r) { l.insert(static_cast<std::size_t>(draw(r, 1, static_cast<std::int64_t>(l.size()) - 1)), std::string(1, '\0')); }},
        {"field cut", [](std::string& l, std::mt19937_64&) { l = l.substr(0, l.rfind(' ')) + "\n"; }},
        {"glued letter", [](std::string& l, std::mt19937_64&) { l.erase(1, 1); }},
        {"padded to 97..101", [](std::string& l, std::mt19937_64& r) {
             const auto target = static_cast<std::size_t>(draw(r, 97, 101));
             if (l.size() < target) l.insert(some_space(l, r), std::string(target - l.size(), ' '));
         }},
        {"zeros to 97..101", [](std::string& l, std::mt19937_64& r) {
             const auto target = static_cast<std::size_t>(draw(r, 97, 101));
             if (l.size() < target) l.insert(some_space(l, r) + 1, std::string(target - l.size(), '0'));
         }},
    };
    return table;
}

// The general path: the read the line starts with, scanned field by field.
template <std::size_t N>
bool general_fields(std::string_view text, std::size_t& length, std::int64_t (&values)[N])
{
    const std::string_view read = next_read(text, 0);
    length = read.size();
    FieldScanner scan(c_string(read));
    scan.skip_char();
    for (auto& v : values) {
        scan.space();
        scan.integer(v);
    }
    return scan.fields() == static_cast<int>(N);
}

template <std::size_t N>
void fast_path_agrees(std::size_t signed_from, std::uint64_t seed)
{
    std::mt19937_64 rng(seed);
    std::size_t fast = 0, general = 0;
    for (int round = 0; round < 20000; ++round) {
        std::int64_t written[N];
        std::string line = "a";
        for (std::size_t f = 0; f < N; ++f) {
            written[f] = random_value(rng, f >= signed_from);
            line += ' ';  // piece by piece: GCC 12 at -O3 warns wrongly (-Wrestrict) on " " + string
            line += std::to_string(written[f]);
        }
        line += "\n";
        const auto& [name, edit] = edits()[static_cast<std::size_t>(draw(rng, 0, static_cast<std::int64_t>(edits().size()) - 1))];
        edit(line, rng);
        const std::string text = line + "a 1 2 3 4 5\n";  // the next line must not count
        SCOPED_TRACE(std::string(name) + ": " + line);

        std::int64_t plain[N];
        const std::size_t taken = plain_fields(text, READ_LIMIT, signed_from, plain);
        if (taken == 0) {
            ++general;
            continue;
        }
        ++fast;
        std::size_t length = 0;
        std::int64_t scanned[N];
        ASSERT_TRUE(general_fields(text, length, scanned));
        EXPECT_EQ(taken, length);
        for (std::size_t f = 0; f < N; ++f) EXPECT_EQ(plain[f], scanned[f]) << "field " << f;
        if (std::string_view(name) == "none") {
            for (std::size_t f = 0; f < N; ++f) EXPECT_EQ(plain[f], written[f]);
        }
        if (::testing::Test::HasFailure()) return;
    }
    // Both paths are met often.
    EXPECT_GT(fast, 1000u);
    EXPECT_GT(general, 2000u);
}

}  // namespace

TEST(PlainFields, ReadTheFieldsOfTheGeneralPath)
{
    fast_path_agrees<3>(2, 1);  // max-flow arc lines: the capacity may be negative
    fast_path_agrees<5>(0, 2);  // min-cost arc lines: any field
    fast_path_agrees<2>(1, 3);
}

// ---- the readers, each line the fast way or the general way

namespace {

// The arc lines of text with every other one spaced out of the plain form.
std::string off_the_fast_path(const std::string& text)
{
    std::string out;
    std::size_t start = 0;
    int arcs = 0;
    while (start < text.size()) {
        const std::size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start + 1);
        start = end + 1;
        if (line[0] == 'a' && arcs++ % 2 == 0) line.insert(1, " ");
        out += line;
    }
    return out;
}

std::string max_flow_text(std::mt19937_64& rng, int nodes, int arcs)
{
    std::string text = "c random\np max " + std::to_string(nodes) + " " + std::to_string(arcs) + "\nn 1 s\nn " +
                       std::to_string(nodes) + " t\n";
    for (int k = 0; k < arcs; ++k) {
        text += "a " + std::to_string(draw(rng, 1, nodes)) + " " + std::to_string(draw(rng, 1, nodes)) + " " +
                std::to_string(draw(rng, 0, 50)) + "\n";
    }
    return text;
}

std::string min_cost_text(std::mt19937_64& rng, int nodes, int arcs)
{
    std::string text = "c random\np min " + std::to_string(nodes) + " " + std::to_string(arcs) + "\nn 1 3\nn " +
                       std::to_string(nodes) + " -3\n";
    for (int k = 0; k < arcs; ++k) {
        const std::int64_t low = draw(rng, 0, 2);
        text += "a " + std::to_string(draw(rng, 1, nodes)) + " " + std::to_string(draw(rng, 1, nodes)) + " " +
                std::to_string(low) + " " + std::to_string(draw(rng, 0, 1) ? low + draw(rng, 0, 9) : -1) + " " +
                std::to_string(draw(rng, -1000, 1000)) + "\n";
    }
    return text;
}

}  // namespace

TEST(PlainFields, ReadersBuildTheSameNetworkEitherWay)
{
    std::mt19937_64 rng(7);
    const flowlink::mincost::ReaderOutput quiet{[](std::string_view) {}, [](std::string_view) {}};
    for (int round = 0; round < 40; ++round) {
        const int nodes = static_cast<int>(draw(rng, 2, 60));
        const int arcs = static_cast<int>(draw(rng, 1, 300));
        const std::string max_text = max_flow_text(rng, nodes, arcs);
        const std::string min_text = min_cost_text(rng, nodes, arcs);
        SCOPED_TRACE(round);
        try {
            const auto a = flowlink::maxflow::parse_max_flow(max_text, nullptr);
            EXPECT_TRUE(a == flowlink::maxflow::parse_max_flow(off_the_fast_path(max_text), nullptr));
        } catch (const flowlink::BadFile&) {
            EXPECT_THROW(flowlink::maxflow::parse_max_flow(off_the_fast_path(max_text), nullptr), flowlink::BadFile);
        }
        const auto a = flowlink::mincost::parse_min_cost(min_text, quiet);
        EXPECT_TRUE(a == flowlink::mincost::parse_min_cost(off_the_fast_path(min_text), quiet));
    }
}

// ---- carriage returns

TEST(CarriageReturns, OnlyThoseBeforeANewlineGo)
{
    const std::pair<std::string, std::string> cases[] = {
        {"a 1 2\r\n", "a 1 2\n"}, {"\r\r\n", "\r\n"}, {"\r", "\r"},   {"x\ry\n", "x\ry\n"},
        {"\r\n\r\n", "\n\n"},     {"", ""},           {"\n\r", "\n\r"}, {"c\r\r", "c\r\r"},
    };
    for (const auto& [in, out] : cases) {
        std::string text = in;
        text.resize(drop_carriage_returns(text.data(), text.size()));
        EXPECT_EQ(text, out) << in;
    }
}

// ---- files fed in pieces

namespace {

// The reads of a text, as a reader takes them.
struct ReadLog {
    std::vector<std::string> reads;
    std::size_t take(std::string_view text, bool last)
    {
        std::size_t position = 0;
        while (position < text.size()) {
            if (!last && text.size() - position < READ_LIMIT) break;
            const std::string_view read = next_read(text, position);
            reads.emplace_back(read);
            position += read.size();
        }
        return position;
    }
};

std::vector<std::string> reads_of(std::string_view text)
{
    ReadLog log;
    log.take(text, true);
    return log.reads;
}

}  // namespace

TEST(FeedFile, PiecesGiveTheReadsOfTheWholeText)
{
    // Long lines (several reads each), CR LF and lone CR line ends, NUL
    // bytes, and no newline at the end.
    std::mt19937_64 rng(5);
    std::string text;
    for (int line = 0; line < 300; ++line) {
        const auto length = static_cast<std::size_t>(draw(rng, 0, 260));
        std::string s = "a";
        for (std::size_t k = 1; k < length; ++k) s += " 0123456789\t\0\r"[draw(rng, 0, 13)];
        const std::int64_t end = draw(rng, 0, 3);
        text += s + (end == 0 ? "\n" : end == 1 ? "\r\n" : end == 2 ? "\r\r\n" : "\r");
    }
    text += "a 1 2 3";
    const fs::path path = fs::current_path() / "pieces.txt";
    std::ofstream(path, std::ios::binary) << text;

    std::string stripped = text;
    stripped.resize(drop_carriage_returns(stripped.data(), stripped.size()));
    for (const bool drop : {false, true}) {
        const auto expected = reads_of(drop ? stripped : text);
        for (const std::size_t piece : {1, 2, 7, 98, 99, 100, 101, 4096, 1 << 20}) {
            SCOPED_TRACE(std::to_string(piece) + (drop ? " dropping returns" : ""));
            const File file = open_for_reading(path);
            ASSERT_TRUE(file);
            ReadLog log;
            EXPECT_TRUE(feed_file(file.get(), [&](std::string_view t, bool last) { return log.take(t, last); },
                                  {.drop_returns = drop, .piece = piece}));
            EXPECT_TRUE(log.reads == expected);
        }
    }
    fs::remove(path);
}

TEST(FeedFile, ReadersTakeAFileAsTheyTakeItsText)
{
    std::mt19937_64 rng(9);
    const flowlink::mincost::ReaderOutput quiet{[](std::string_view) {}, [](std::string_view) {}};
    // Several megabytes, with comments of two reads each (the second one a
    // comment too) among the arc lines, so that reads and lines cross the
    // ends of the pieces.
    const std::string comment = "c" + std::string(98, 'x') + "c" + std::string(98, 'y') + "\n";
    const auto with_comments = [&](const std::string& text) {
        std::string out;
        std::size_t start = 0;
        for (int line = 0; start < text.size(); ++line) {
            const std::size_t end = text.find('\n', start);
            out += text.substr(start, end - start + 1);
            start = end + 1;
            if (line > 4 && line % 97 == 0) out += comment;
        }
        return out;
    };
    const std::string max_text = with_comments(max_flow_text(rng, 5000, 200000));
    const std::string min_text = with_comments(min_cost_text(rng, 5000, 200000));
    ASSERT_GT(min_text.size(), std::size_t{3} << 20);
    const fs::path max_path = fs::current_path() / "max.txt";
    const fs::path min_path = fs::current_path() / "min.txt";
    std::ofstream(max_path, std::ios::binary) << max_text;
    std::ofstream(min_path, std::ios::binary) << min_text;
    EXPECT_TRUE(flowlink::maxflow::read_max_flow_file(max_path, nullptr) ==
                flowlink::maxflow::parse_max_flow(max_text, nullptr));
    EXPECT_TRUE(flowlink::mincost::read_min_cost_file(min_path, quiet) ==
                flowlink::mincost::parse_min_cost(min_text, quiet));
    fs::remove(max_path);
    fs::remove(min_path);
}
