#include "linknet/value_text.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace flowlink::linknet {

void append_value_text(std::string& out, double x)
{
    if (std::isnan(x)) {
        out += "nan";  // every NaN, whatever its sign and payload
        return;
    }
    if (std::isinf(x)) {
        out += x > 0 ? "inf" : "-inf";
        return;
    }
    if (x == 0) x = 0.0;  // -0 shares the text of 0
    // "-d.ddddddddde-ddd" is the longest finite text: 17 characters.
    char buf[32];
    const auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 9);
    out.append(buf, res.ptr);
}

std::string value_text(double x)
{
    std::string out;
    append_value_text(out, x);
    return out;
}

std::int32_t to_int32(double v)
{
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(hi)) return hi;
    if (v <= static_cast<double>(lo)) return lo;
    return static_cast<std::int32_t>(v);  // truncates toward zero
}

}  // namespace flowlink::linknet
