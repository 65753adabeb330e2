// flowtrack's arguments and results through a fake host call: the matrix
// and the cell forms give the same detections, every bad argument a
// message naming it, and the results their documented layouts.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "common/errors.hpp"
#include "tests/unit/host/fake_call.hpp"
#include "tools/flowtrack/flowtrack_call.hpp"

using namespace host_test;
using flowlink::BadInput;
namespace ft = flowlink::tools::flowtrack;
namespace track = flowlink::track;

namespace {

std::string message_of(const std::vector<Value>& inputs, int outputs = 1)
{
    try {
        const FakeCall call(inputs, outputs);
        ft::read_arguments(call);
    } catch (const BadInput& e) {
        return e.what();
    }
    return "no error";
}

std::vector<double> coords_of(const track::Detections& d)
{
    return {d.coords, d.coords + d.count * static_cast<std::size_t>(d.dims)};
}

std::vector<double> frames_of(const track::Detections& d)
{
    return {d.frames, d.frames + d.count};
}

// Three detections in 2-D over frames 1, 1 and 3.
const Value X = matrix(3, 2, {0, 5, 1, 0, 5, 1});
const Value frame = matrix(3, 1, {1, 1, 3});

}  // namespace

TEST(FlowtrackCall, MatrixArgumentsAreViewedAsTheyAre)
{
    const FakeCall call({X, frame, num(2)}, 1);
    const ft::Arguments a = ft::read_arguments(call);
    const track::Detections d = a.movie.detections();
    EXPECT_EQ(d.count, 3u);
    EXPECT_EQ(d.dims, 2);
    EXPECT_EQ(coords_of(d), X.data);
    EXPECT_EQ(frames_of(d), frame.data);
    EXPECT_EQ(a.options.max_distance, 2);
    // Defaults are the core's own.
    const track::TrackOptions defaults;
    EXPECT_EQ(a.options.max_gap, defaults.max_gap);
    EXPECT_EQ(a.options.end_cost, defaults.end_cost);
    EXPECT_EQ(a.options.gap_cost, defaults.gap_cost);
    EXPECT_EQ(a.options.motion, defaults.motion);
    EXPECT_EQ(a.options.max_candidates, 0u);
}

TEST(FlowtrackCall, TheCellFormGathersRowsInFrameOrder)
{
    // Frame 2 is empty in three ways: [] (0 x 0), unset, zeros(0, 2).
    const FakeCall call({cell({matrix(2, 2, {0, 5, 1, 0}), matrix(0, 0, {}), std::nullopt, matrix(0, 2, {}),
                               matrix(1, 2, {5, 1})}),
                         num(2)},
                        1);
    const ft::Arguments a = ft::read_arguments(call);  // owns the gathered rows
    const track::Detections d = a.movie.detections();
    EXPECT_EQ(d.count, 3u);
    EXPECT_EQ(d.dims, 2);
    EXPECT_EQ(coords_of(d), (std::vector<double>{0, 5, 5, 1, 0, 1}));
    EXPECT_EQ(frames_of(d), (std::vector<double>{1, 1, 5}));
}

TEST(FlowtrackCall, MovieInfoGathersTheFirstColumnsInFrameOrder)
{
    // u-track's per-frame detections: [value, uncertainty] columns; frame 2
    // has none, amp is not read.
    const auto frame_of = [](Value x, Value y) {
        return std::map<std::string, Value>{{"xCoord", x}, {"yCoord", y}, {"amp", matrix(0, 0, {})}};
    };
    const FakeCall call({records({frame_of(matrix(2, 2, {0, 5, 0.1, 0.1}), matrix(2, 2, {1, 0, 0.2, 0.2})),
                                  frame_of(matrix(0, 0, {}), matrix(0, 0, {})),
                                  frame_of(matrix(1, 1, {5}), matrix(1, 2, {1, 0.3}))}),
                         num(2), str("MaxGap"), num(1)},
                        1);
    const ft::Arguments a = ft::read_arguments(call);
    const track::Detections d = a.movie.detections();
    EXPECT_EQ(d.count, 3u);
    EXPECT_EQ(d.dims, 2);
    EXPECT_EQ(coords_of(d), (std::vector<double>{0, 5, 5, 1, 0, 1}));
    EXPECT_EQ(frames_of(d), (std::vector<double>{1, 1, 3}));
    EXPECT_EQ(a.options.max_gap, 1);

    // zCoord with rows makes the movie 3-D.
    const FakeCall call3({records({{{"xCoord", num(1)}, {"yCoord", num(2)}, {"zCoord", matrix(1, 2, {3, 0})}}}), num(2)},
                         1);
    const ft::Arguments b = ft::read_arguments(call3);
    EXPECT_EQ(b.movie.detections().dims, 3);
    EXPECT_EQ(coords_of(b.movie.detections()), (std::vector<double>{1, 2, 3}));
}

TEST(FlowtrackCall, BadMovieInfoIsNamed)
{
    using Fields = std::map<std::string, Value>;
    const Value r = num(2);
    const std::vector<std::pair<std::vector<Value>, std::string>> cases = {
        {{records({Fields{{"xCoord", num(1)}}})},
         "the movieInfo form needs two inputs before the options: movieInfo and MaxDistance."},
        {{records({Fields{{"xCoord", num(1)}}}), r},
         "movieInfo must have the fields xCoord and yCoord (and zCoord in 3-D), one struct per frame."},
        {{records({Fields{{"xCoord", num(1)}, {"yCoord", num(1)}}, Fields{{"xCoord", matrix(2, 1, {1, 2})}, {"yCoord", num(1)}}}), r},
         "movieInfo(2).yCoord must have one row per detection of movieInfo(2).xCoord (2), not 1."},
        {{records({Fields{{"xCoord", matrix(1, 2, {NAN, 0})}, {"yCoord", num(1)}}}), r},
         "movieInfo(1).xCoord must hold finite coordinates of magnitude at most 1e300: row 1 holds NaN."},
        {{records({Fields{{"xCoord", str("a")}, {"yCoord", num(1)}}}), r}, "movieInfo(1).xCoord must be a real, full double matrix."},
        {{records({Fields{{"xCoord", num(1)}, {"yCoord", num(1)}, {"zCoord", num(1)}},
                   Fields{{"xCoord", num(1)}, {"yCoord", num(1)}, {"zCoord", matrix(0, 0, {})}}}), r},
         "movieInfo(2).zCoord must have one row per detection of movieInfo(2).xCoord (1), not 0."},
    };
    for (const auto& [inputs, message] : cases) EXPECT_EQ(message_of(inputs), message);
}

TEST(FlowtrackCall, OptionsReachTheCore)
{
    const FakeCall call({X, frame, num(2), str("maxgap"), num(3), str("Motion"), str("DRIFT"), str("EndCost"),
                         num(0.5), str("GapCost"), num(0), str("Divisions"), of_kind(Value::Kind::logical, 1),
                         str("DivisionCost"), num(2), str("merges"), num(1), str("MergeCost"), num(3),
                         str("MaxCandidates"), num(1e6), str("Threads"), num(1), str("Verbose"), num(1)},
                        3);
    const track::TrackOptions o = ft::read_arguments(call).options;
    EXPECT_EQ(o.max_gap, 3);
    EXPECT_EQ(o.motion, track::Motion::drift);
    EXPECT_EQ(o.end_cost, 0.5);
    EXPECT_EQ(o.gap_cost, 0);
    EXPECT_TRUE(o.divisions);
    EXPECT_EQ(o.division_cost, 2);
    EXPECT_TRUE(o.merges);
    EXPECT_EQ(o.merge_cost, 3);
    EXPECT_EQ(o.max_candidates, 1000000u);
    EXPECT_EQ(o.threads, 1u);
    EXPECT_TRUE(o.verbose);
}

TEST(FlowtrackCall, BadArgumentsAreNamed)
{
    const Value r = num(2);
    const std::vector<std::pair<std::vector<Value>, std::string>> cases = {
        {{}, "the function needs X, frame and MaxDistance (or a cell array C and MaxDistance)."},
        {{X, frame}, "the function needs X, frame and MaxDistance (or a cell array C and MaxDistance)."},
        {{cell({})}, "the cell form needs two inputs before the options: C and MaxDistance."},
        {{str("X"), frame, r}, "X must be a real, full double matrix. Convert integer, single or logical data with double(X)."},
        {{X, of_kind(Value::Kind::integer, 1), r}, "frame must be a real, full double matrix. Convert integer, single or logical data with double(frame)."},
        {{matrix(2, 4, std::vector<double>(8)), matrix(2, 1, {1, 2}), r},
         "X must have 1, 2 or 3 columns (one per dimension), not 4."},
        {{matrix(2, 0, {}), matrix(2, 1, {1, 2}), r}, "X must have 1, 2 or 3 columns (one per dimension), not 0."},
        {{array3(2, 2, 2), matrix(2, 1, {1, 2}), r}, "X must be an N x d matrix, not an array of 3 dimensions."},
        {{matrix(2, 4, std::vector<double>(8)), matrix(1, 4, {1, 2, 3, 4}), r},
         "X must have one row per detection: it is 2 x 4, with a column per element of frame (use X')."},
        {{cell({matrix(1, 2, {0, 0}), array3(1, 2, 2)}), r},
         "C{2} must be an N_k x d matrix, not an array of 3 dimensions."},
        {{X, matrix(2, 1, {1, 2}), r}, "frame must be a vector with one element per row of X (3)."},
        {{matrix(4, 1, {0, 1, 2, 3}), matrix(2, 2, {1, 2, 3, 4}), r},
         "frame must be a vector with one element per row of X (4)."},
        {{matrix(3, 2, {0, 5, 1, 0, NAN, 1}), frame, r}, "X must hold finite coordinates of magnitude at most 1e300: row 2 holds NaN."},
        {{matrix(3, 2, {0, 5, -INFINITY, 0, 5, 1}), frame, r}, "X must hold finite coordinates of magnitude at most 1e300: row 3 holds -Inf."},
        {{X, matrix(3, 1, {1, 1.5, 3}), r},
         "frame must hold whole numbers (of magnitude at most 2^53): element 2 is 1.5."},
        {{X, matrix(3, 1, {1, 2, NAN}), r},
         "frame must hold whole numbers (of magnitude at most 2^53): element 3 is NaN."},
        {{X, matrix(3, 1, {1e300, 2, 3}), r},
         "frame must hold whole numbers (of magnitude at most 2^53): element 1 is 1e+300."},
        {{X, frame, num(0)}, "MaxDistance must be a positive number of at most 1e300, or one per axis."},
        {{X, frame, num(-1)}, "MaxDistance must be a positive number of at most 1e300, or one per axis."},
        {{X, frame, num(INFINITY)}, "MaxDistance must be a positive number of at most 1e300, or one per axis."},
        {{X, frame, num(NAN)}, "MaxDistance must be a positive number of at most 1e300, or one per axis."},
        {{X, frame, of_kind(Value::Kind::logical, 1)}, "MaxDistance must be a positive number of at most 1e300, or one per axis."},
        {{X, frame, matrix(1, 4, {1, 2, 3, 4})}, "MaxDistance must be a positive number of at most 1e300, or one per axis."},
        {{X, frame, str("2")}, "MaxDistance must be a positive number of at most 1e300, or one per axis."},
        {{X, frame, matrix(0, 0, {})}, "MaxDistance must be a positive number of at most 1e300, or one per axis."},
        {{X, frame, r, num(1)}, "argument 4 must be an option name (text, such as 'MaxGap')."},
        {{X, frame, r, str("MaxGap")}, "option 'MaxGap' has no value."},
        {{X, frame, r, str("Motion"), str("still")}, "Motion must be 'brownian', 'linear', 'drift' or 'auto'."},
        {{X, frame, r, str("MaxCandidates"), num(0)}, "MaxCandidates must be a whole number from 1 to 9007199254740992."},
        {{X, frame, r, str("MaxGap"), num(3e9)}, "MaxGap must be a whole number from 0 to 2147483647."},
        // every value given is checked, not only the last one
        {{X, frame, r, str("MaxGap"), num(-1), str("maxgap"), num(2)}, "MaxGap must be a whole number from 0 to 2147483647."},
        {{X, frame, r, str("EndCost"), of_kind(Value::Kind::logical, 1)}, "EndCost must be a positive number of at most 1000."},
        {{X, frame, r, str("Divisions"), str("yes")}, "Divisions must be true or false (1 or 0, 'on' or 'off')."},
        {{cell({matrix(1, 2, {0, 0})}), matrix(4, 1, {1, 2, 3, 4}), r},
         "argument 3 must be an option name (text, such as 'MaxGap'); the cell form takes MaxDistance second: "
         "flowtrack(C, MaxDistance, ...)."},
        {{cell({matrix(1, 2, {0, 0})}), matrix(4, 1, {1, 2, 3, 4})},
         "MaxDistance must be a positive number of at most 1e300, or one per axis. The cell form takes MaxDistance "
         "second: flowtrack(C, MaxDistance, ...)."},
        {{cell({matrix(1, 2, {0, 0}), matrix(1, 3, {0, 0, 0})}), r},
         "C{2} has 3 columns where C{1} has 2: every frame needs the same dimensions."},
        {{cell({matrix(0, 0, {}), matrix(1, 4, {0, 0, 0, 0})}), r},
         "C{2} must have 1, 2 or 3 columns (one per dimension), not 4."},
        {{cell({matrix(1, 2, {0, 0}), str("ab")}), r}, "C{2} must be a real, full double matrix. Convert integer, single or logical data with double(C{2})."},
        {{cell({matrix(2, 1, {0, INFINITY})}), r}, "C{1} must hold finite coordinates of magnitude at most 1e300: row 2 holds Inf."},
        {{cell({matrix(1, 1, {0})}), num(0)}, "MaxDistance must be a positive number of at most 1e300, or one per axis."},
        {{cell({matrix(1, 1, {0})}), r, str("Foo"), num(1)},
         "unknown option 'Foo' (the options are MaxGap, Motion, Costs, StrictGate, EndCost, GapCost, Divisions, DivisionCost, "
         "Merges, MergeCost, FeatureWeights, MaxCandidates, Threads, Window, Verbose, Features)."},
    };
    for (const auto& [inputs, message] : cases) EXPECT_EQ(message_of(inputs), message);

    Value table = cell({num(1), num(2), num(3), num(4)});
    table.rows = 2;
    table.cols = 2;
    EXPECT_EQ(message_of({table, r}), "C must be a vector cell array, one N_k x d matrix per frame.");
    EXPECT_EQ(message_of({X, frame, r}, 4), "at most three results: ids, links and info.");
}

// What the call and then the core say of the arguments.
std::string tracked_message_of(const std::vector<Value>& inputs)
{
    try {
        const FakeCall call(inputs, 1);
        const ft::Arguments a = ft::read_arguments(call);
        (void)track::track_movie(a.detections(), a.options);
    } catch (const BadInput& e) {
        return e.what();
    }
    return "no error";
}

TEST(FlowtrackCall, FeaturesComeAsAnNByKMatrixWithTheirWeights)
{
    const FakeCall call({X, frame, num(2), str("features"), matrix(3, 2, {1, 2, 3, 4, 5, 6}), str("FeatureWeights"),
                         matrix(1, 2, {0.5, 0})},
                        1);
    const ft::Arguments a = ft::read_arguments(call);
    const track::Detections d = a.detections();
    ASSERT_TRUE(d.features_given);
    EXPECT_EQ(d.feature_rows, 3u);
    EXPECT_EQ(d.feature_count, 2u);
    EXPECT_EQ(std::vector<double>(d.features, d.features + 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(a.options.feature_weights, (std::vector<double>{0.5, 0}));
    EXPECT_EQ(track::track_movie(d, a.options).ids.size(), 3u);

    const Value r = num(2);
    const std::vector<std::pair<std::vector<Value>, std::string>> cases = {
        {{X, frame, r, str("Features"), matrix(2, 1, {1, 2})}, "Features must have one row per detection (3), not 2."},
        {{X, frame, r, str("Features"), matrix(3, 0, {})}, "Features must have at least one column (one per feature)."},
        {{X, frame, r, str("Features"), matrix(3, 1, {1, NAN, 3})},
         "Features must hold finite numbers of magnitude at most 1e300 (row 2, column 1 holds NaN)."},
        {{X, frame, r, str("Features"), matrix(3, 1, {1, 2, 3}), str("FeatureWeights"), matrix(1, 2, {1, 1})},
         "FeatureWeights has 2 values, one per column of Features, but Features has 1 column."},
        {{X, frame, r, str("FeatureWeights"), num(-1)},
         "FeatureWeights must be numbers from 0 to 1000, one per feature column."},
        {{X, frame, r, str("Features"), str("mass")},
         "Features must be a numeric matrix, one row per detection and one column per feature."},
        {{X, frame, r, str("Features")}, "option 'Features' has no value."},
    };
    for (const auto& [inputs, message] : cases) EXPECT_EQ(tracked_message_of(inputs), message);
}

TEST(FlowtrackCall, EmptyMoviesAreNoError)
{
    for (const auto& inputs : std::vector<std::vector<Value>>{{matrix(0, 0, {}), matrix(0, 0, {}), num(1)},
                                                              {matrix(0, 3, {}), matrix(0, 1, {}), num(1)},
                                                              {matrix(0, 3, {}), matrix(1, 0, {}), num(1)},
                                                              {cell({}), num(1)},
                                                              {cell({matrix(0, 0, {}), std::nullopt}), num(1)}}) {
        const FakeCall call(inputs, 3);
        EXPECT_EQ(ft::read_arguments(call).movie.detections().count, 0u);
    }
}

TEST(FlowtrackCall, ResultsHaveTheirLayouts)
{
    track::TrackResult r;
    r.ids = {1, 1, 2};
    r.links = {{0, 1, 0.25}, {1, 2, 0.5}};
    r.parents = {{0, 0}, {1, 0}};
    r.tracks = 2;
    r.gaps_closed = 1;
    r.divisions = 1;
    r.candidates = 7;
    r.largest_part = 3;
    r.total_cost = 1.75;
    r.time_solve = 0.5;
    r.time_model = 0.25;

    for (int outputs : {0, 1, 2, 3}) {
        FakeCall call({}, outputs);
        ft::write_results(call, r);
        ASSERT_EQ(call.matrices().count(0), 1u);
        const auto& ids = call.matrices().at(0);
        EXPECT_EQ(ids.rows, 3u);
        EXPECT_EQ(ids.cols, 1u);
        EXPECT_EQ(ids.data, (std::vector<double>{1, 1, 2}));
        EXPECT_EQ(call.matrices().count(1), outputs >= 2 ? 1u : 0u);
        EXPECT_EQ(call.structs().count(2), outputs >= 3 ? 1u : 0u);
        if (outputs < 3) continue;
        const auto& links = call.matrices().at(1);
        EXPECT_EQ(links.rows, 2u);
        EXPECT_EQ(links.cols, 3u);
        EXPECT_EQ(links.data, (std::vector<double>{1, 2, 2, 3, 0.25, 0.5}));  // 1-based rows, column-major

        const auto& fields = call.structs().at(2).fields();
        std::vector<std::string> names;
        for (const auto& f : fields) names.push_back(f.name);
        EXPECT_EQ(names, (std::vector<std::string>{"tracks", "links", "gaps_closed", "divisions", "merges",
                                                   "total_cost", "candidates", "largest_part", "parents", "time",
                                                   "model"}));
        EXPECT_EQ(fields[0].data, std::vector<double>{2});
        EXPECT_EQ(fields[1].data, std::vector<double>{2});
        EXPECT_EQ(fields[5].data, std::vector<double>{1.75});
        EXPECT_EQ(fields[6].data, std::vector<double>{7});
        EXPECT_EQ(fields[8].rows, 2u);
        EXPECT_EQ(fields[8].cols, 2u);
        EXPECT_EQ(fields[8].data, (std::vector<double>{0, 1, 0, 0}));
        ASSERT_TRUE(fields[9].is_struct);
        ASSERT_EQ(fields[9].members.size(), 4u);
        EXPECT_EQ(fields[9].members[0].name, "candidates");
        EXPECT_EQ(fields[9].members[1].name, "solve");
        EXPECT_EQ(fields[9].members[1].data, std::vector<double>{0.5});
        EXPECT_EQ(fields[9].members[2].name, "numbering");
        EXPECT_EQ(fields[9].members[3].name, "model");
        EXPECT_EQ(fields[9].members[3].data, std::vector<double>{0.25});
        // Fixed costs: the model says only that it measured nothing.
        ASSERT_TRUE(fields[10].is_struct);
        ASSERT_EQ(fields[10].members.size(), 1u);
        EXPECT_EQ(fields[10].members[0].name, "measured");
        EXPECT_EQ(fields[10].members[0].data, std::vector<double>{0});
    }
}

TEST(FlowtrackCall, ParentsHaveNoRowsWithoutDivisionsAndMerges)
{
    track::TrackResult r;
    r.ids = {1, 2, 3};
    r.parents = {{0, 0}, {0, 0}, {0, 0}};
    r.tracks = 3;
    for (const auto& [divisions, merges, rows] :
         std::vector<std::array<std::size_t, 3>>{{0, 0, 0}, {1, 0, 3}, {0, 1, 3}}) {
        r.divisions = divisions;
        r.merges = merges;
        FakeCall call({}, 3);
        ft::write_results(call, r);
        const auto& parents = call.structs().at(2).fields()[8];
        EXPECT_EQ(parents.rows, rows);
        EXPECT_EQ(parents.cols, 2u);
        EXPECT_EQ(parents.data.size(), 2 * rows);
    }
}

TEST(FlowtrackCall, AMeasuredModelIsWrittenWithItsShapes)
{
    track::TrackResult r;
    r.ids = {1, 1, 2};
    r.model.measured = true;
    r.model.passes = 3;
    r.model.step_scale = {0.5, 0.25};
    r.model.search_range = {2, 1};
    r.model.miss_rate = 0.1;
    r.model.end_cost = 1.25;
    r.model.velocity = {1, 2, 3, 4, 5, 6};  // 3 x 2, column-major
    FakeCall call({}, 3);
    ft::write_results(call, r);
    const auto& model = call.structs().at(2).fields().back();
    ASSERT_TRUE(model.is_struct);
    std::map<std::string, const decltype(model.members)::value_type*> by_name;
    for (const auto& m : model.members) by_name[m.name] = &m;
    EXPECT_EQ(model.members.size(), 21u);
    for (const char* name : {"measured", "passes", "step_scale", "directed_step_scale", "directed_share", "speed",
                             "speed_spread", "miss_rate", "gap_rate", "gap_continue", "end_rate", "clutter_rate",
                             "near_gate_share", "search_range", "end_cost", "gap_cost", "gap_open_cost",
                             "log_gap_cost", "velocity", "feature_weights", "feature_step_scale"})
        EXPECT_EQ(by_name.count(name), 1u) << name;
    EXPECT_EQ(by_name["measured"]->data, std::vector<double>{1});
    EXPECT_EQ(by_name["passes"]->data, std::vector<double>{3});
    EXPECT_EQ(by_name["step_scale"]->rows, 1u);
    EXPECT_EQ(by_name["step_scale"]->data, (std::vector<double>{0.5, 0.25}));
    EXPECT_EQ(by_name["search_range"]->data, (std::vector<double>{2, 1}));
    EXPECT_EQ(by_name["velocity"]->rows, 3u);
    EXPECT_EQ(by_name["velocity"]->cols, 2u);
    EXPECT_EQ(by_name["velocity"]->data, (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST(FlowtrackCall, AnEmptyResultKeepsItsColumns)
{
    FakeCall call({}, 3);
    ft::write_results(call, track::TrackResult{});
    EXPECT_EQ(call.matrices().at(0).rows, 0u);
    EXPECT_EQ(call.matrices().at(0).cols, 1u);
    EXPECT_EQ(call.matrices().at(1).rows, 0u);
    EXPECT_EQ(call.matrices().at(1).cols, 3u);
    const auto& parents = call.structs().at(2).fields()[8];
    EXPECT_EQ(parents.rows, 0u);
    EXPECT_EQ(parents.cols, 2u);
}

TEST(FlowtrackCall, LinesFromOtherThreadsWaitForTheCallingThread)
{
    const FakeCall call({}, 1);
    ft::ConsoleLines console(call);
    console.print("first\n");
    std::thread([&] { console.print("from a worker\n"); }).join();
    EXPECT_EQ(call.printed(), "first\n");
    console.print("second\n");
    EXPECT_EQ(call.printed(), "first\nfrom a worker\nsecond\n");
    std::thread([&] { console.print("last\n"); }).join();
    console.flush();
    EXPECT_EQ(call.printed(), "first\nfrom a worker\nsecond\nlast\n");
}

TEST(FlowtrackCall, OptionsComeAsAStructThenAsNamesAndValues)
{
    const Value opts = structure({{"MaxGap", num(2)}, {"motion", str("linear")}, {"Divisions", str("on")}});
    const track::TrackOptions o = ft::read_arguments(FakeCall({X, frame, num(2), opts}, 1)).options;
    EXPECT_EQ(o.max_gap, 2);
    EXPECT_EQ(o.motion, track::Motion::linear);
    EXPECT_TRUE(o.divisions);
    // Names and values after the struct count last.
    const track::TrackOptions later =
        ft::read_arguments(FakeCall({X, frame, num(2), opts, str("MaxGap"), num(4)}, 1)).options;
    EXPECT_EQ(later.max_gap, 4);
    EXPECT_EQ(message_of({X, frame, num(2), structure({{"Gap", num(1)}})}),
              "unknown option 'Gap' (the options are MaxGap, Motion, Costs, StrictGate, EndCost, GapCost, Divisions, DivisionCost, "
              "Merges, MergeCost, FeatureWeights, MaxCandidates, Threads, Window, Verbose, Features).");
    EXPECT_EQ(message_of({X, frame, num(2), structure({{"MaxGap", num(-1)}})}),
              "MaxGap must be a whole number from 0 to 2147483647.");
    EXPECT_EQ(message_of({X, frame, num(2), records({{{"MaxGap", num(1)}}, {{"MaxGap", num(2)}}})}),
              "argument 4 must be one struct of options (opts.MaxGap = 2), not a struct array.");
}
