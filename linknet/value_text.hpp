// Key texts of table values and the one conversion of table values to int32.
#pragma once

#include <cstdint>
#include <string>

namespace flowlink::linknet {

// The node key text of a double: ten significant digits rounded to nearest,
// with sign and decimal exponent ("1.250000000e+01", "-3.000000000e+00").
// 0 and -0 give one text; NaN and the infinities have texts of their own
// ("nan", "inf", "-inf"). The text never contains '&' and never starts with
// 'd', so joined keys stay unambiguous.
std::string value_text(double x);

// Appends value_text(x) to out (no allocation once out has room).
void append_value_text(std::string& out, double x);

// Truncation toward zero, saturating at the int32 limits (infinities
// included); NaN becomes 0.
std::int32_t to_int32(double v);

}  // namespace flowlink::linknet
