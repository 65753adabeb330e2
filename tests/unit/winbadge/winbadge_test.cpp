// winbadge's logic on a recording window system: reading the call, the
// steps of each mode, matching, the window limits.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/unit/winbadge/fakes.hpp"
#include "tools/winbadge/winbadge.hpp"

namespace {

using namespace flowlink::winbadge;
using namespace winbadge_test;
using Log = std::vector<std::string>;
using Windows = std::vector<WindowHandle>;

// NaN compares unequal to itself, so the tables below use it to check that a flag, a mode and an
// id each have a defined result for it.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// One call as the MEX file makes it: read the inputs, then run the steps.
void call_winbadge(FakeWindowSystem& windows, std::vector<Input> inputs)
{
    // The named call stays alive until the steps have run; a temporary passed straight to
    // read_request would be gone before run_winbadge returned if the request were stored first.
    const FakeCall call(std::move(inputs));
    run_winbadge(read_request(call), windows);
}

// Turns a refusal into a comparable string: the text of the BadInput, or "accepted" when
// read_request returns. An exception of another type passes through and fails the test. The output
// count defaults to 0 because a call with one output is itself refused.
std::string refusal(std::vector<Input> inputs, int outputs = 0)
{
    try {
        read_request(FakeCall(std::move(inputs), outputs));
    } catch (const flowlink::BadInput& e) {
        return e.what();
    }
    return "accepted";
}

// What one step logs on the given windows: a fresh enumeration, then a small
// and a big load and set per window.
Log step_log(const std::string& source, const Windows& found)
{
    // The result has one "enumerate" and four entries per window, so step_log("id 7", {1}) is
    // enumerate, load id 7 small, set 1 small id 7, load id 7 big, set 1 big id 7. With no windows
    // it is the lone "enumerate".
    Log log{"enumerate"};
    for (const WindowHandle w : found) {
        // Small comes before big, and each load is followed at once by its set. The logs are
        // compared entry by entry, so this order is part of what the tests demand.
        for (const std::string size : {"small", "big"}) {
            log.push_back("load " + source + " " + size);
            log.push_back("set " + std::to_string(w) + " " + size + " " + source);
        }
    }
    return log;
}

Log joined(std::initializer_list<Log> parts)
{
    // Keeps the order of the parts, which matters for mode -2, where several steps follow each
    // other in one log.
    Log all;
    for (const Log& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

TEST(WinbadgeArguments, RefusedCallsAndTheirMessages)
{
    // Nine inputs are used together with one output, so the expected message also shows that the
    // input count is checked before the outputs. The eight inputs below form a complete mode -2
    // call, which leaves the output as the one reason to refuse it.
    const std::vector<Input> nine(9, num(0));
    const std::vector<Input> eight{str("t"), num(0), num(0), num(0), num(-2), str("f"), str("n"), num(1)};
    struct Case {
        std::vector<Input> inputs;
        int outputs;
        std::string message;
    };
    // The mode is truncated before the number of inputs is judged: 0.7 counts as mode 0 and needs
    // six, -1.7 counts as mode -1 and needs seven. A string such as "1" is refused where a number
    // is expected, even though it spells one.
    const std::vector<Case> cases{
        {nine, 1, "This function supports at most eight input arguments."},
        {eight, 1, "This function should have no output arguments."},
        {{}, 0, "This function needs at least five input arguments."},
        {{str("t"), num(0), num(0), num(0)}, 0, "This function needs at least five input arguments."},
        {{str("t"), num(0), num(0), num(0), num(0)}, 0, "Icon mode 0 needs at least six input arguments."},
        {{str("t"), num(0), num(0), num(0), num(0.7)}, 0, "Icon mode 0 needs at least six input arguments."},
        {{str("t"), num(0), num(0), num(0), num(-1.7), str("f")}, 0,
         "Icon mode -1 needs at least seven input arguments."},
        {{str("t"), num(0), num(0), num(0), num(-2), str("f"), str("n")}, 0,
         "Icon mode -2 needs at least eight input arguments."},
        {{str("t"), str("1"), num(0), num(0), num(1)}, 0,
         "substring flag must be a real, non-sparse numeric or logical value."},
        {{str("t"), num(0), other(), num(0), num(1)}, 0,
         "case flag must be a real, non-sparse numeric or logical value."},
        {{str("t"), num(0), num(0), other(), num(1)}, 0,
         "all-windows flag must be a real, non-sparse numeric or logical value."},
        {{str("t"), num(0), num(0), num(0), str("1")}, 0,
         "icon mode must be a real, non-sparse numeric or logical value."},
        {{str("t"), num(0), num(0), num(0), num(-2), str("f"), str("n"), str("7")}, 0,
         "icon id must be a real, non-sparse numeric or logical value."},
    };
    // A read of an input that was not given fails the test (FakeCall).
    for (const Case& c : cases)
        EXPECT_EQ(refusal(c.inputs, c.outputs), c.message) << c.inputs.size() << " inputs";

    // Each mode is content with the inputs it reads.
    EXPECT_EQ(refusal({str("t"), num(0), num(0), num(0), num(1)}), "accepted");
    // Mode 9 is outside the known range but is still accepted here; the run then does nothing, as
    // the StockModes test checks with modes such as 6 and 100.
    EXPECT_EQ(refusal({str("t"), num(0), num(0), num(0), num(9)}), "accepted");
    // Input 6 has to be present in mode 0 but need not be text. A number there is no error and
    // leaves the request without a file.
    EXPECT_EQ(refusal({str("t"), num(0), num(0), num(0), num(0), num(0)}), "accepted");
    EXPECT_EQ(refusal({str("t"), num(0), num(0), num(0), num(-1), num(0), other()}), "accepted");
}

TEST(WinbadgeArguments, InputsAreReadOnlyByTheModesThatUseThem)
{
    // Inputs 6 to 8 are of no class the tool reads: a read would show.
    struct Case {
        double mode;
        // Zero-based positions, so index 5 is the file, 6 the name and 7 the icon id.
        std::set<int> read;
    };
    // Modes 1 and 9 stop after the five common inputs, mode 0 goes on to the file, and mode -1 to
    // the file and the name.
    for (const Case& c : std::vector<Case>{{1, {0, 1, 2, 3, 4}},
                                           {9, {0, 1, 2, 3, 4}},
                                           {0, {0, 1, 2, 3, 4, 5}},
                                           {-1, {0, 1, 2, 3, 4, 5, 6}}}) {
        // All eight inputs are present in every round, so the number of inputs given cannot be
        // what holds the reading back.
        const FakeCall call({str("t"), num(0), num(0), num(0), num(c.mode), other(), other(), other()});
        const Request request = read_request(call);
        EXPECT_EQ(call.touched(), c.read) << "mode " << c.mode;
        // In modes 0 and -1 the file input is read and found not to be text. The optional then
        // stays empty instead of an error being raised.
        EXPECT_FALSE(request.icon_file);
        EXPECT_FALSE(request.icon_name);
    }
    const FakeCall call({str("t"), num(0), num(0), num(0), num(-2), str("f"), str("n"), num(-1)});
    const Request request = read_request(call);
    EXPECT_EQ(call.touched().size(), 8u);
    EXPECT_EQ(request.icon_file, "f");
    EXPECT_EQ(request.icon_name, "n");
    // The id keeps its low 16 bits: -1 + 65536 = 65535.
    EXPECT_EQ(request.icon_id, 65535);
}

TEST(WinbadgeArguments, ValuesAreTruncatedTowardZero)
{
    // A flag is set when its truncated value is above zero, not when it is merely nonzero: 1.9
    // becomes 1 and is set, 0.5 becomes 0 and is not, and -2 is not set either. NaN counts as
    // unset and infinity as set.
    for (const auto& [value, set] : std::vector<std::pair<double, bool>>{
             {1, true}, {1.9, true}, {0.5, false}, {0, false}, {-0.5, false}, {-2, false}, {nan, false}, {inf, true}})
        EXPECT_EQ(flag_value(value), set) << value;

    // Valid modes run from -2 to 5 after truncation, so -2.9 is still -2 while -3 is no_mode, and
    // 5.99 is 5 while 6 is no_mode. Converting 1e300, an infinity or NaN to int is undefined in
    // C++, so the range has to be settled on the double before any cast.
    for (const auto& [value, mode] : std::vector<std::pair<double, int>>{{1.9, 1},
                                                                          {0.5, 0},
                                                                          {-0.5, 0},
                                                                          {-1.9, -1},
                                                                          {-2.9, -2},
                                                                          {5.99, 5},
                                                                          {6, no_mode},
                                                                          {-3, no_mode},
                                                                          {1e300, no_mode},
                                                                          {-inf, no_mode},
                                                                          {nan, no_mode}})
        EXPECT_EQ(mode_value(value), mode) << value;

    // The value is truncated and then reduced modulo 65536: 65543.5 becomes 65543 and then 7, and
    // -65538 + 2 * 65536 = 65534. 1e18 is a multiple of 65536 and so gives 0; NaN and infinity
    // give 0 by rule.
    for (const auto& [value, id] : std::vector<std::pair<double, int>>{{32514.9, 32514},
                                                                        {65536 + 7.5, 7},
                                                                        {-1, 65535},
                                                                        {-0.9, 0},
                                                                        {-65536 - 2, 65534},
                                                                        {1e18, 0},
                                                                        {nan, 0},
                                                                        {inf, 0}})
        EXPECT_EQ(icon_id_value(value), id) << value;
}

TEST(WinbadgeMatching, ExactOrSubstringWithOrWithoutCase)
{
    struct Case {
        // text is the title a window has, title the one being looked for. Swapping them changes
        // the result of a substring search.
        std::string text, title;
        bool substring, case_sensitive, matches;
    };
    // The sought title must lie inside the window's text, so "Report 2024" is not found in
    // "Report". An empty title is contained in "x" but does not equal it. In "[Caf\xc3\xa9]" the C
    // is folded while the two bytes of the accented letter have to agree as they are.
    const std::vector<Case> cases{
        {"Report 2024", "Report 2024", false, true, true},
        {"Report 2024", "report 2024", false, true, false},
        {"Report 2024", "rEPORT 2024", false, false, true},
        {"Report 2024", "Report", false, false, false},
        {"Report", "Report 2024", true, false, false},
        {"Annual Report", "Report", true, true, true},   // at the last position
        {"Annual Report", "REPORT", true, true, false},
        {"Annual Report", "REPORT", true, false, true},
        {"Annual Report", "nnual", true, true, true},
        {"Annual Report", "Reports", true, false, false},
        {"x", "", true, true, true},
        {"x", "", false, false, false},
        {"[Caf\xc3\xa9]", "caf\xc3\xa9", true, false, true},
        {"Caf\xc3\xa9", "CAF\xc3\x89", false, false, false},  // only ASCII letters fold
    };
    for (const Case& c : cases)
        EXPECT_EQ(title_matches(c.text, c.title, c.substring, c.case_sensitive), c.matches)
            << '"' << c.text << "\" / \"" << c.title << "\" substring " << c.substring << " case "
            << c.case_sensitive;
}

TEST(WinbadgeRun, StockModes)
{
    // The ids do not simply count up with the modes: mode 4 gives 32517 and mode 5 gives 32512.
    // The fractions 1.9 and 5.5 are truncated to modes 1 and 5.
    for (const auto& [mode, id] : std::vector<std::pair<double, int>>{
             {1, 32513}, {1.9, 32513}, {2, 32514}, {3, 32515}, {4, 32517}, {5, 32512}, {5.5, 32512}}) {
        // A new fake for each mode keeps the log to one call. Handles count from 1, so "Alpha" is
        // window 1.
        FakeWindowSystem windows({"Alpha"});
        call_winbadge(windows, {str("Alpha"), num(0), num(1), num(0), num(mode)});
        EXPECT_EQ(windows.log, step_log("stock " + std::to_string(id), {1})) << "mode " << mode;
    }
    // With a matching title and all eight inputs given, the empty log can only come from the mode.
    // Not even an enumeration takes place.
    for (const double mode : {6.0, -3.0, 100.0, nan}) {
        FakeWindowSystem windows({"Alpha"});
        call_winbadge(windows, {str("Alpha"), num(0), num(1), num(1), num(mode), str("f"), str("n"), num(1)});
        EXPECT_TRUE(windows.log.empty()) << "mode " << mode;
    }
}

TEST(WinbadgeRun, TitleThatIsNotTextChangesNothing)
{
    // Both calls share one log, which has to stay empty throughout. The second call is a full mode
    // -2 call, so id, name and file steps would have something to do if the title were text.
    FakeWindowSystem windows({"Alpha", "Beta"});
    call_winbadge(windows, {num(5), num(1), num(0), num(1), num(1)});
    call_winbadge(windows, {other(), num(1), num(0), num(1), num(-2), str("f"), str("n"), num(1)});
    EXPECT_TRUE(windows.log.empty());
}

TEST(WinbadgeRun, FirstMatchingWindowOrAll)
{
    // The handles expected below are one-based positions in this list: "Report A" is 2, "report b"
    // is 3 and "Report C" is 4.
    const std::vector<std::string> titles{"Other", "Report A", "report b", "Report C"};
    struct Case {
        std::vector<Input> inputs;
        Windows changed;
        // How many windows the enumeration handed out, which tells an early stop from a walk
        // through the whole list.
        std::size_t visited;
    };
    // The inputs are title, substring flag, case flag, all-windows flag and mode. In the fourth
    // row the all-windows flag 0.9 truncates to 0, so the search ends at window 2 after two
    // visits. "Report" with case finds 2 and 4, because "report b" differs in its first letter.
    const std::vector<Case> cases{
        // The first match ends the enumeration.
        {{str("Report"), num(1), num(1), num(0), num(1)}, {2}, 2},
        {{str("Report"), num(1), num(1), num(1), num(1)}, {2, 4}, 4},
        {{str("Report"), num(1), num(0), num(1), num(1)}, {2, 3, 4}, 4},
        {{str("report"), num(1), num(0), num(0.9), num(1)}, {2}, 2},
        {{str("report b"), num(0), num(1), num(1), num(1)}, {3}, 4},
        {{str("REPORT B"), num(0), num(0), num(1), num(1)}, {3}, 4},
        // 0.5 is 0: exact match.
        {{str("Report"), num(0.5), num(1), num(1), num(1)}, {}, 4},
        {{str("Report"), num(1.5), num(0.5), num(1), num(1)}, {2, 3, 4}, 4},
    };
    for (const Case& c : cases) {
        FakeWindowSystem windows(titles);
        // The inputs are copied for the call, which moves from its own copy; c.inputs is therefore
        // still whole for the messages below.
        call_winbadge(windows, c.inputs);
        EXPECT_EQ(windows.changed(), c.changed) << c.inputs[0].text;
        EXPECT_EQ(windows.visited, c.visited) << c.inputs[0].text;
    }
}

TEST(WinbadgeRun, EmptyTitleMatchesEveryTitledWindowAsSubstringOnly)
{
    // Window 3 is built with an explicit length to keep its leading NUL. Its title ends there and
    // so counts as empty, like that of window 1.
    const std::vector<std::string> titles{"", "A", std::string("\0B", 2), "B"};
    struct Case {
        double substring, all;
        Windows changed;
    };
    // Searching for one window gives 2, as the untitled window 1 is passed over without using up
    // the match. An exact search for the empty title changes nothing, not even the untitled
    // windows.
    for (const Case& c : std::vector<Case>{{1, 1, {2, 4}}, {1, 0, {2}}, {0, 1, {}}}) {
        FakeWindowSystem windows(titles);
        call_winbadge(windows, {str(""), num(c.substring), num(1), num(c.all), num(5)});
        EXPECT_EQ(windows.changed(), c.changed) << c.substring << " " << c.all;
        // An empty title is still text, so the windows are enumerated even when none matches,
        // unlike with a title that is not text.
        EXPECT_EQ(windows.log.front(), "enumerate");
    }
}

TEST(WinbadgeRun, AtMost1024WindowsPerStep)
{
    // All 1100 windows match, so the limit alone leaves the last 76 untouched.
    FakeWindowSystem windows(std::vector<std::string>(1100, "w"));
    call_winbadge(windows, {str("w"), num(0), num(1), num(1), num(2)});
    const Windows changed = windows.changed();
    // A fatal check, because front() and back() below are undefined on an empty vector.
    ASSERT_EQ(changed.size(), 1024u);
    EXPECT_EQ(changed.front(), 1u);
    EXPECT_EQ(changed.back(), 1024u);
    EXPECT_EQ(windows.visited, 1024u);  // the enumeration stopped there
    // One enumeration plus load and set in two sizes for each window: 1 + 4 * 1024 = 4097 entries.
    EXPECT_EQ(windows.log.size(), 1 + 4 * 1024u);
}

TEST(WinbadgeRun, TitlesAreComparedByTheirFirst1023Characters)
{
    const std::string head(1023, 'a');
    // The first title has 1026 characters, three past the limit. The length 11 keeps the text
    // after the NUL in the third: 4 + 1 + 6 characters.
    const std::vector<std::string> titles{head + "bcd", "a", std::string("Name\0hidden", 11)};
    struct Case {
        std::string title;
        double substring;
        Windows changed;
    };
    // The window's title is cut to 1023 characters but the sought one is not: head equals the cut
    // title, while head + "b" has 1024 characters and cannot. "ab" would need the b just behind
    // the cut.
    const std::vector<Case> cases{
        {head, 0, {1}},
        {head + "b", 0, {}},
        {"ab", 1, {}},
        {"aaa", 1, {1}},
        {"Name", 0, {3}},  // a title ends at its first NUL
        {"hidden", 1, {}},
    };
    for (const Case& c : cases) {
        FakeWindowSystem windows(titles);
        call_winbadge(windows, {str(c.title), num(c.substring), num(1), num(1), num(1)});
        EXPECT_EQ(windows.changed(), c.changed) << c.title.size() << " characters, substring " << c.substring;
    }
}

TEST(WinbadgeRun, NameStep)
{
    // A name and a numeric input 6: the named icon, no file step.
    FakeWindowSystem named({"T"});
    call_winbadge(named, {str("T"), num(0), num(1), num(0), num(-1), num(0), str("IDI_ERROR")});
    EXPECT_EQ(named.log, step_log("name IDI_ERROR", {1}));

    // No name: neither the name step nor the file step does anything.
    FakeWindowSystem unnamed({"T"});
    call_winbadge(unnamed, {str("T"), num(0), num(1), num(0), num(-1), str("icon.ico"), num(3)});
    EXPECT_TRUE(unnamed.log.empty());

    // In mode -2 the id step has run before.
    FakeWindowSystem numbered({"T"});
    call_winbadge(numbered, {str("T"), num(0), num(1), num(0), num(-2), str("icon.ico"), other(), num(32515)});
    // The file input is text, yet the log ends after the id step: without a name the file step is
    // left out too.
    EXPECT_EQ(numbered.log, step_log("id 32515", {1}));
}

TEST(WinbadgeRun, FileStep)
{
    FakeWindowSystem windows({"T", "U", "T"});
    call_winbadge(windows, {str("T"), num(0), num(1), num(1), num(0), str("icon.ico")});
    // Window 2 lies between the matches and appears nowhere in the log.
    EXPECT_EQ(windows.log, step_log("file icon.ico", {1, 3}));

    // Both calls write to the same log. The first, mode 0 with a number as file, adds nothing, so
    // the name step of the second is all there is.
    FakeWindowSystem no_file({"T"});
    call_winbadge(no_file, {str("T"), num(0), num(1), num(1), num(0), num(1)});
    call_winbadge(no_file, {str("T"), num(0), num(1), num(1), num(-1), other(), str("IDI_ERROR")});
    EXPECT_EQ(no_file.log, step_log("name IDI_ERROR", {1}));
}

TEST(WinbadgeRun, ModeMinus2RunsIdNameAndFileStepsSoTheFileIconRemains)
{
    FakeWindowSystem windows({"T", "x", "T"});
    call_winbadge(windows, {str("T"), num(0), num(1), num(1), num(-2.5), str("a.ico"), str("IDI_WARNING"),
                            num(32514.6)});
    // Each step enumerates anew and finishes with both windows before the next one begins. -2.5 is
    // truncated to mode -2 and 32514.6 to id 32514.
    EXPECT_EQ(windows.log, joined({step_log("id 32514", {1, 3}), step_log("name IDI_WARNING", {1, 3}),
                                   step_log("file a.ico", {1, 3})}));
    for (const WindowHandle w : {1u, 3u}) {
        EXPECT_EQ(windows.small_icon(w), "file a.ico");
        EXPECT_EQ(windows.big_icon(w), "file a.ico");
    }
    // An icon that was never set reads as an empty string, unlike "none", which stands for a
    // failed load that was set.
    EXPECT_EQ(windows.small_icon(2), "");
}

TEST(WinbadgeRun, FailedLoadsAreSetAsWell)
{
    FakeWindowSystem windows({"T"});
    // Entries use the source text of the log, so the failure applies to both sizes of that source.
    windows.failing = {"file missing.ico", "id 7"};
    call_winbadge(windows, {str("T"), num(0), num(1), num(0), num(0), str("missing.ico")});
    // The set follows a failed load as it would a good one, and so takes away the icon the window
    // had.
    EXPECT_EQ(windows.log, (Log{"enumerate", "load file missing.ico small", "set 1 small none",
                                "load file missing.ico big", "set 1 big none"}));

    // The last step's failure replaces the icons of the earlier steps.
    windows.log.clear();
    call_winbadge(windows, {str("T"), num(0), num(1), num(0), num(-2), str("missing.ico"), str("n"), num(7)});
    // Each step on one window takes five entries: id at 0 to 4, name at 5 to 9, file at 10 to 14.
    // Entries 2 and 7 are thus the small sets of the id and the name step.
    EXPECT_EQ(windows.log[2], "set 1 small none");
    EXPECT_EQ(windows.log[7], "set 1 small name n");
    EXPECT_EQ(windows.small_icon(1), "none");
    EXPECT_EQ(windows.big_icon(1), "none");
}

}  // namespace
