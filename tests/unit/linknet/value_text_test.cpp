/*
 * Checks the conversion of doubles to fixed-form text and to int32. The text must be the same for
 * values that agree in ten significant digits and different for those that do not, across signs,
 * exponents and infinities. The integer conversion must give a defined result for any double,
 * including those a plain cast cannot represent.
 */
#include "linknet/value_text.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using flowlink::linknet::to_int32;
using flowlink::linknet::value_text;

namespace {

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();
constexpr std::int32_t i32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t i32_min = std::numeric_limits<std::int32_t>::min();

}  // namespace

// Ten significant digits are kept, so 1.23456789049 rounds down to ...890 and 1.23456789051 up to
// ...891. Zero and NaN lose their sign, while infinity keeps it.
TEST(ValueText, TableOfTexts)
{
    const struct {
        double x;
        const char* text;
    } cases[] = {
        {1, "1.000000000e+00"},
        {10, "1.000000000e+01"},
        {12.5, "1.250000000e+01"},
        {-3, "-3.000000000e+00"},
        {2.0 / 3, "6.666666667e-01"},  // rounded, not cut
        {0.1 + 0.2, "3.000000000e-01"},
        {9.99999999995001, "1.000000000e+01"},  // rounding carries into the exponent
        {1.23456789049, "1.234567890e+00"},
        {1.23456789051, "1.234567891e+00"},
        {1e-300, "1.000000000e-300"},
        {-1.5e300, "-1.500000000e+300"},
        {0.0, "0.000000000e+00"},
        {-0.0, "0.000000000e+00"},
        {not_a_number, "nan"},
        {-not_a_number, "nan"},
        {inf, "inf"},
        {-inf, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(value_text(c.x), c.text) << c.x;
}

TEST(ValueText, KeepsApartWhatTenDigitsAloneWouldMerge)
{
    // 1 and 10 have the same ten digits, 1000000000; just the exponent tells them apart, as the
    // sign does for 3 and -3.
    EXPECT_NE(value_text(1), value_text(10));
    EXPECT_NE(value_text(2), value_text(20));
    EXPECT_NE(value_text(3), value_text(-3));
    EXPECT_NE(value_text(inf), value_text(-inf));
    // Values that agree in ten significant digits share a text.
    EXPECT_EQ(value_text(4), value_text(4.00000000001));
}

TEST(ValueText, NeverHoldsSeparatorCharacters)
{
    std::mt19937_64 rng(7);
    // Fixed extremes come first because random bit patterns are unlikely to hit zeros, infinities
    // or the smallest subnormal.
    std::vector<double> values = {0.0, -0.0, not_a_number, inf, -inf, std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::max(), -std::numeric_limits<double>::max()};
    for (int i = 0; i < 2000; ++i) {
        double x;
        const std::uint64_t bits = rng();
        std::memcpy(&x, &bits, sizeof x);  // any bit pattern, NaNs included
        values.push_back(x);
    }
    for (const double x : values) {
        const auto t = value_text(x);
        ASSERT_FALSE(t.empty());
        EXPECT_EQ(t.find('&'), std::string::npos) << t;
        EXPECT_NE(t.front(), 'd') << t;
    }
}

// The fraction is cut towards zero before the range matters: 2147483646.9 still fits, and
// -2147483648.9 becomes exactly the minimum. Anything beyond sticks to the nearer limit, and NaN
// gives 0.
TEST(ToInt32, TruncatesAndSaturates)
{
    const struct {
        double v;
        std::int32_t expected;
    } cases[] = {
        {3.9, 3},
        {-3.9, -3},
        {-0.5, 0},
        {2147483646.9, 2147483646},
        {2147483647.5, i32_max},
        {3e9, i32_max},
        {inf, i32_max},
        {-2147483648.0, i32_min},
        {-2147483648.9, i32_min},
        {-3e9, i32_min},
        {-inf, i32_min},
        {not_a_number, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(to_int32(c.v), c.expected) << c.v;
}
