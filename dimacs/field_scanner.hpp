// The fields of one read, scanned as the C library's formatted input scans
// a string: a white-space directive skips any run of white space, %s and %ld
// skip white space first, %c does not, and the first conversion that fails
// stops the scan (later conversions assign nothing). fields() counts the
// assigned conversions, like the library's return value (whose EOF is below
// every count a grammar asks for).
#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <system_error>

namespace flowlink::dimacs {

// White space as the C library's formatted input sees it.
constexpr bool is_space(char c) noexcept
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

constexpr bool is_digit(char c) noexcept { return c >= '0' && c <= '9'; }

class FieldScanner {
public:
    // `read` is a C string: the caller ends it at its first NUL (c_string()).
    explicit FieldScanner(std::string_view read) noexcept : rest_(read) {}

    int fields() const noexcept { return fields_; }

    // " "
    void space() noexcept
    {
        while (!rest_.empty() && is_space(rest_.front())) rest_.remove_prefix(1);
    }

    // "%*c": one character, white space included; assigns nothing.
    void skip_char() noexcept
    {
        if (failed_ || rest_.empty()) {
            failed_ = true;
            return;
        }
        rest_.remove_prefix(1);
    }

    // "%<width>s"
    void word(std::size_t width, std::string_view& out) noexcept
    {
        space();
        if (failed_ || rest_.empty()) {
            failed_ = true;
            return;
        }
        std::size_t length = 0;
        while (length < width && length < rest_.size() && !is_space(rest_[length])) ++length;
        out = rest_.substr(0, length);
        rest_.remove_prefix(length);
        ++fields_;
    }

    // "%ld" into 64 bits: an optional sign and decimal digits; a value past
    // the 64-bit range gives the nearest limit, as the library does.
    void integer(std::int64_t& out) noexcept
    {
        space();
        if (failed_ || rest_.empty()) {
            failed_ = true;
            return;
        }
        const char* const start = rest_.data();
        const char* const end = start + rest_.size();
        const bool negative = *start == '-';
        const char* digits = (*start == '+' || negative) ? start + 1 : start;
        if (digits == end || !is_digit(*digits)) {
            failed_ = true;
            return;
        }
        // from_chars takes a minus sign but no plus sign.
        const auto [stop, error] = std::from_chars(negative ? start : digits, end, out);
        if (error == std::errc::result_out_of_range) {
            out = negative ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
        }
        rest_.remove_prefix(static_cast<std::size_t>(stop - start));
        ++fields_;
    }

    // "%c"
    void character(char& out) noexcept
    {
        if (failed_ || rest_.empty()) {
            failed_ = true;
            return;
        }
        out = rest_.front();
        rest_.remove_prefix(1);
        ++fields_;
    }

private:
    std::string_view rest_;
    int fields_ = 0;
    bool failed_ = false;
};

}  // namespace flowlink::dimacs
