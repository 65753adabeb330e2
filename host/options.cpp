#include "host/options.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "common/errors.hpp"

namespace flowlink::host {
namespace {

std::string joined(const std::vector<std::string>& names)
{
    std::string text;
    for (const std::string& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
}

std::string quoted_choices(std::initializer_list<std::string_view> choices)
{
    std::string text;
    std::size_t k = 0;
    for (const std::string_view c : choices) {
        if (k > 0) text += k + 1 == choices.size() ? " or " : ", ";
        // piece by piece: GCC 12 at -O3 warns wrongly (-Wrestrict) on "'" + std::string(c)
        text += '\'';
        text += c;
        text += '\'';
        ++k;
    }
    return text;
}

// Character arrays of one row, and string scalars.
bool is_text_value(const Call& call, int i)
{
    return (call.is_text(i) && call.rows(i) <= 1) || call.is_string_scalar(i);
}

}  // namespace

std::string number_text(double v)
{
    char text[32];
    // Whole numbers in full (2147483647, not 2.147483647e+09), others shortest.
    const auto end = std::fabs(v) < 1e15 && std::floor(v) == v
                         ? std::to_chars(text, text + sizeof text, v, std::chars_format::fixed, 0).ptr
                         : std::to_chars(text, text + sizeof text, v).ptr;
    return std::string(text, end);
}

std::string lower_case(std::string_view text)
{
    std::string s(text);
    std::transform(s.begin(), s.end(), s.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return s;
}

Options::Options(const Call& call, int first, std::initializer_list<std::string_view> known) : call_(call)
{
    for (const std::string_view k : known) known_.emplace_back(k);
    for (int i = first; i < call.input_count(); i += 2) {
        // Argument positions in messages count from 1, as the user does.
        if (!is_text_value(call, i))
            throw BadInput("argument " + std::to_string(i + 1) +
                           " must be an option name (text, such as 'MaxGap').");
        const std::string name = call.text(i);
        const std::string key = lower_case(name);
        const auto found = std::find_if(known_.begin(), known_.end(),
                                        [&](const std::string& k) { return lower_case(k) == key; });
        if (found == known_.end())
            throw BadInput("unknown option '" + name + "' (the options are " + joined(known_) + ").");
        if (i + 1 >= call.input_count()) throw BadInput("option '" + *found + "' has no value.");
        const auto index = static_cast<std::size_t>(found - known_.begin());
        std::erase_if(given_, [&](const auto& g) { return g.first == index; });
        given_.emplace_back(index, i + 1);
    }
}

int Options::value_index(std::string_view name) const
{
    for (const auto& [index, value] : given_)
        if (known_[index] == name) return value;
    return -1;
}

double Options::number_of(int i, std::string_view name, std::string_view must_be) const
{
    const std::string message = std::string(name) + " must be " + std::string(must_be) + ".";
    if (call_.is_text(i) || call_.is_cell(i) || call_.rows(i) * call_.cols(i) != 1) throw BadInput(message);
    try {
        return call_.scalar(i, name);
    } catch (const BadInput&) {
        // Complex, sparse or not numeric at all: one message for all.
        throw BadInput(message);
    }
}

double Options::number_from(std::string_view name, double absent, double low, double high) const
{
    const int i = value_index(name);
    if (i < 0) return absent;
    const std::string must_be = "a number from " + number_text(low) + " to " + number_text(high);
    const double v = number_of(i, name, must_be);
    if (!(v >= low && v <= high)) throw BadInput(std::string(name) + " must be " + must_be + ".");
    return v;
}

double Options::positive_number(std::string_view name, double absent, double high) const
{
    const int i = value_index(name);
    if (i < 0) return absent;
    const std::string must_be = "a positive number of at most " + number_text(high);
    const double v = number_of(i, name, must_be);
    if (!(v > 0 && v <= high)) throw BadInput(std::string(name) + " must be " + must_be + ".");
    return v;
}

double Options::whole_number(std::string_view name, double absent, double low, double high) const
{
    const int i = value_index(name);
    if (i < 0) return absent;
    const std::string must_be = low == 0 ? "a non-negative whole number" : low == 1 ? "a positive whole number"
                                                                              : "a whole number";
    const double v = number_of(i, name, must_be);
    if (!std::isfinite(v) || v < low || std::floor(v) != v) throw BadInput(std::string(name) + " must be " + must_be + ".");
    if (v > high) throw BadInput(std::string(name) + " must be " + must_be + " no larger than " + number_text(high) + ".");
    return v;
}

bool Options::flag(std::string_view name, bool absent) const
{
    const int i = value_index(name);
    if (i < 0) return absent;
    const char* must_be = "true or false (or 1 or 0)";
    const double v = number_of(i, name, must_be);
    if (v != 0 && v != 1) throw BadInput(std::string(name) + " must be " + must_be + ".");
    return v == 1;
}

std::string Options::choice(std::string_view name, std::string_view absent,
                            std::initializer_list<std::string_view> choices) const
{
    const int i = value_index(name);
    if (i < 0) return std::string(absent);
    const std::string message = std::string(name) + " must be " + quoted_choices(choices) + ".";
    if (!is_text_value(call_, i)) throw BadInput(message);
    const std::string value = lower_case(call_.text(i));
    for (const std::string_view c : choices)
        if (value == c) return value;
    throw BadInput(message);
}

}  // namespace flowlink::host
