// value_code must agree with value_text: two doubles share a code exactly
// when they share a text. Checked against codes read back from the texts on
// values of every kind the fast path and the fallback meet.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "linknet/value_text.hpp"

using flowlink::linknet::value_code;
using flowlink::linknet::value_text;

namespace {

// The text's sign, ten digits and exponent, or the text itself for the
// special values, as one comparable string.
std::string parts_of(const std::string& text)
{
    if (text == "nan" || text == "inf" || text == "-inf") return text;
    std::size_t k = 0;
    std::string sign;
    if (text[k] == '-') sign = "-", ++k;
    // Appended piece by piece: GCC 12 warns wrongly (-Wrestrict) on the sum
    // of two temporaries.
    std::string digits = text.substr(k, 1);
    digits.append(text, k + 2, 9);
    const int exponent = std::stoi(text.substr(text.find('e') + 1));
    if (digits == "0000000000") return "0";
    return sign + digits + "e" + std::to_string(exponent);
}

// Equal codes exactly when equal texts: the code is a function of the text
// and the text a function of the code, over all the values.
void expect_agreement(const std::vector<double>& values)
{
    std::map<std::uint64_t, std::string> text_of;
    std::map<std::string, std::uint64_t> code_of;
    for (const double x : values) {
        const std::uint64_t code = value_code(x);
        const std::string text = parts_of(value_text(x));
        const auto [t, new_code] = text_of.emplace(code, text);
        ASSERT_EQ(t->second, text) << x << " (" << value_text(x) << ") shares a code with another text";
        const auto [c, new_text] = code_of.emplace(text, code);
        ASSERT_EQ(c->second, code) << x << " (" << value_text(x) << ") has another code than its text had";
    }
}

}  // namespace

TEST(ValueCode, AgreesWithTheTextOnEveryKindOfValue)
{
    std::mt19937_64 random(20240611);
    std::vector<double> values{0.0,     -0.0,    1.0,     10.0,      12.5,     -3.0,    2.0 / 3.0,  0.1 + 0.2,
                               0.3,     123.45,  9999999999.0, 9999999999.5, 1e10, 12345678905.0, 12345678915.0,
                               1e-320, -1e-320, 5e-324, std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::min(), 1e22, 1e23, 9.9999999995, 9.999999999,
                               std::nan(""), -std::nan(""), std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity()};
    // Short decimals and their neighbours, which round to the same text or
    // to the next one.
    for (int k = 0; k < 4000; ++k) {
        const int decimals = static_cast<int>(random() % 10);
        const auto n = static_cast<std::int64_t>(random() % 20000000000ULL) - 10000000000LL;
        const double x = static_cast<double>(n) / std::pow(10.0, decimals);
        values.push_back(x);
        values.push_back(std::nextafter(x, 1e300));
        values.push_back(std::nextafter(x, -1e300));
        values.push_back(x * (1 + 4e-10));  // about half a step of the tenth digit
        values.push_back(x + static_cast<double>(random() % 3) * 1e-9);
    }
    // Arbitrary bit patterns.
    for (int k = 0; k < 4000; ++k) values.push_back(std::bit_cast<double>(random()));
    expect_agreement(values);
    EXPECT_EQ(value_code(std::nan("")), value_code(-std::nan("")));
    EXPECT_EQ(value_code(0.0), value_code(-0.0));
    EXPECT_EQ(value_code(0.1 + 0.2), value_code(0.3));
}
