// The short way through a DIMACS line as the project's own writers make it:
// one letter, then single spaces before plain decimal numbers (up to 18
// digits, so they cannot overflow), then a newline within the read. Any
// other text returns 0 and goes the readers' general way; for a line taken
// here both ways read the same fields.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace flowlink::dimacs {

// Reads N numbers from rest (at most `limit` characters of it); fields from
// `signed_from` on may carry a minus sign. Returns the characters taken, or
// 0 when the line is not of that plain form.
template <std::size_t N>
std::size_t plain_fields(std::string_view rest, std::size_t limit, std::size_t signed_from,
                         std::int64_t (&values)[N])
{
    limit = std::min(rest.size(), limit);
    std::size_t k = 1;
    for (std::size_t field = 0; field < N; ++field) {
        if (k >= limit || rest[k] != ' ') return 0;
        ++k;
        const bool negative = field >= signed_from && k < limit && rest[k] == '-';
        if (negative) ++k;
        const std::size_t first = k;
        std::int64_t v = 0;
        while (k < limit && rest[k] >= '0' && rest[k] <= '9' && k - first < 18) v = v * 10 + (rest[k++] - '0');
        if (k == first) return 0;
        values[field] = negative ? -v : v;
    }
    if (k >= limit || rest[k] != '\n') return 0;
    return k + 1;
}

}  // namespace flowlink::dimacs
