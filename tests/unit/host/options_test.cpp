// The name-value option reader: names without regard to case, the later of
// two values, and one clear message per kind of bad name or value.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "common/errors.hpp"
#include "host/options.hpp"
#include "tests/unit/host/fake_call.hpp"

using namespace host_test;
using flowlink::BadInput;
using flowlink::host::Options;
using Kind = Value::Kind;

namespace {

// Reading starts at index 1, so the first input of a call is never taken for an option name. The
// tests share these five names.
Options read(const FakeCall& call)
{
    // The refusal of an unknown name lists the names in this order, so adding or moving one also
    // changes the text expected by the bad-name test.
    return Options(call, 1, {"MaxGap", "EndCost", "Motion", "Divisions", "Count"});
}

// Turns the outcome of f into text, so a case that fails to throw shows up as a mismatch against
// "no error". Only BadInput is caught; an exception of another type escapes and fails the test.
std::string message_of(const std::function<void()>& f)
{
    try {
        f();
    } catch (const BadInput& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace

TEST(Options, NamesMatchWithoutCaseAndTheLaterValueCounts)
{
    const FakeCall call({num(0), str("maxgap"), num(2), str("MOTION"), str("Linear"), str("MaxGap"), num(3)}, 1);
    const Options o = read(call);
    EXPECT_TRUE(o.given("MaxGap"));
    EXPECT_FALSE(o.given("EndCost"));
    EXPECT_EQ(o.whole_number("MaxGap", 0, 0, 10), 3);
    // The answer comes back in the spelling of the allowed list, not the caller's: "Linear" goes
    // in and "linear" comes out.
    EXPECT_EQ(o.choice("Motion", "brownian", {"brownian", "linear"}), "linear");
    // Options that were not given yield the fallback passed in, here 1.5 and true.
    EXPECT_EQ(o.number_from("EndCost", 1.5, 0, 10), 1.5);
    EXPECT_EQ(o.flag("Divisions", true), true);
}

TEST(Options, FlagsTakeLogicalsAndTheNumbersOneAndZero)
{
    for (const auto& [value, expected] : std::vector<std::pair<Value, bool>>{
             {of_kind(Kind::logical, 1), true}, {of_kind(Kind::logical, 0), false}, {num(1), true},
             {of_kind(Kind::integer, 0), false}}) {
        const FakeCall call({num(0), str("Divisions"), value}, 1);
        // The fallback is the opposite of the expected value, so a reader that ignored the input
        // would fail.
        EXPECT_EQ(read(call).flag("Divisions", !expected), expected);
    }
}

TEST(Options, BadNamesAreRefusedAsTheyAreRead)
{
    const std::string known = "(the options are MaxGap, EndCost, Motion, Divisions, Count).";
    // Arguments are counted from 1, so a bad name at index 1 is "argument 2". "Max" begins MaxGap
    // and is still unknown: abbreviations do not match. Empty text counts as a name and gets the
    // unknown-option message, while an empty cell is not text at all.
    const std::vector<std::pair<std::vector<Value>, std::string>> cases = {
        {{num(0), str("Foo"), num(1)}, "unknown option 'Foo' " + known},
        {{num(0), str("MaxGap")}, "option 'MaxGap' has no value."},
        {{num(0), str("maxgap"), num(1), str("EndCost")}, "option 'EndCost' has no value."},
        {{num(0), num(3), num(1)}, "argument 2 must be an option name (text, such as 'MaxGap')."},
        {{num(0), cell({}), num(1)}, "argument 2 must be an option name (text, such as 'MaxGap')."},
        {{num(0), str(""), num(1)}, "unknown option '' " + known},
        {{num(0), str("Max"), num(1)}, "unknown option 'Max' " + known},
    };
    for (const auto& [inputs, message] : cases) {
        const FakeCall call(inputs, 1);
        // Nothing is asked of the options here; construction alone must throw.
        EXPECT_EQ(message_of([&] { read(call); }), message);
    }
}

TEST(Options, BadValuesNameTheOptionAndWhatItMustBe)
{
    struct Case {
        std::string name;
        Value value;
        std::string message;
    };
    const std::string gap = "MaxGap must be a non-negative whole number.";
    const std::string cost = "EndCost must be a number from 0 to 1000.";
    const std::string motion = "Motion must be 'brownian', 'linear' or 'drift'.";
    const std::string flag = "Divisions must be true or false (or 1 or 0).";
    // 11 is whole and non-negative but past 10, so its message states the bound; infinity also
    // exceeds 10, yet is refused as no whole number. Count has the lower limit 1, which turns
    // "non-negative" into "positive".
    const std::vector<Case> cases = {
        {"MaxGap", num(-1), gap},
        {"MaxGap", num(1.5), gap},
        {"MaxGap", num(NAN), gap},
        {"MaxGap", num(INFINITY), gap + ""},
        {"MaxGap", str("2"), gap},
        {"MaxGap", matrix(1, 2, {1, 2}), gap},
        {"MaxGap", matrix(0, 0, {}), gap},
        {"MaxGap", of_kind(Kind::complex, 1), gap},
        {"MaxGap", cell({num(1)}), gap},
        {"MaxGap", num(11), "MaxGap must be a non-negative whole number no larger than 10."},
        {"Count", num(0), "Count must be a positive whole number."},
        {"EndCost", num(1000.5), cost},
        {"EndCost", num(-0.5), cost},
        {"EndCost", num(NAN), cost},
        {"EndCost", num(-INFINITY), cost},
        {"EndCost", of_kind(Kind::other, 1), cost},
        {"Motion", str("random"), motion},
        {"Motion", num(1), motion},
        {"Motion", str(""), motion},
        {"Divisions", num(2), flag},
        {"Divisions", str("true"), flag},
    };
    for (const Case& c : cases) {
        const FakeCall call({num(0), str(c.name), c.value}, 1);
        // Built outside message_of because reading must accept bad values; they are checked only
        // when a getter asks for them.
        const Options o = read(call);
        // All five getters run for each case. Those whose option was not given return their
        // fallback, so only the one named in the case can throw.
        EXPECT_EQ(message_of([&] {
                      o.whole_number("MaxGap", 0, 0, 10);
                      o.whole_number("Count", 1, 1, 10);
                      o.number_from("EndCost", 1, 0, 1000);
                      o.choice("Motion", "brownian", {"brownian", "linear", "drift"});
                      o.flag("Divisions", false);
                  }),
                  c.message)
            << c.name;
    }
}

TEST(Options, InfinityIsNoWholeNumberEvenWithoutAnUpperBound)
{
    const FakeCall call({num(0), str("MaxGap"), num(INFINITY)}, 1);
    // With INFINITY as the upper bound, a range check alone would let infinity through, so it has
    // to be refused for not being finite.
    EXPECT_EQ(message_of([&] { read(call).whole_number("MaxGap", 0, 0, INFINITY); }),
              "MaxGap must be a non-negative whole number.");
}

TEST(Options, PositiveNumbersRefuseZeroAndWhatIsPastTheirBound)
{
    for (const Value& v : {num(0), num(-1), num(5.5), num(NAN), num(INFINITY), str("1")}) {
        const FakeCall call({num(0), str("EndCost"), v}, 1);
        EXPECT_EQ(message_of([&] { read(call).positive_number("EndCost", 1, 5); }),
                  "EndCost must be a positive number of at most 5.");
    }
    const FakeCall call({num(0), str("EndCost"), num(5)}, 1);
    // The bound itself is allowed: 5 passes where 5.5 was refused.
    EXPECT_EQ(read(call).positive_number("EndCost", 1, 5), 5);
    // All ten digits must appear; formatting to six significant digits would give 2.14748e+09.
    EXPECT_EQ(flowlink::host::number_text(2147483647), "2147483647");
    EXPECT_EQ(flowlink::host::number_text(0.25), "0.25");
    EXPECT_EQ(flowlink::host::number_text(1e300), "1e+300");
}

TEST(Options, StringScalarsAreTextLikeCharacterArrays)
{
    const FakeCall call({num(0), string_scalar("MaxGap"), num(2), string_scalar("motion"), string_scalar("DRIFT")},
                        1);
    const Options o = read(call);
    EXPECT_EQ(o.whole_number("MaxGap", 0, 0, 10), 2);
    EXPECT_EQ(o.choice("Motion", "brownian", {"brownian", "drift"}), "drift");
    // A string scalar is text for numbers too: "2" is not converted.
    const FakeCall number({num(0), str("MaxGap"), string_scalar("2")}, 1);
    EXPECT_EQ(message_of([&] { read(number).whole_number("MaxGap", 0, 0, 10); }),
              "MaxGap must be a non-negative whole number.");
}
