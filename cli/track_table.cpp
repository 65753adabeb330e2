#include "cli/track_table.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "common/errors.hpp"

namespace flowlink::cli {
namespace {

// The tracker's limits, checked here to name the line and column.
constexpr double FRAME_LIMIT = 9007199254740992.0;  // 2^53
constexpr double COORDINATE_LIMIT = 1e300;

std::string place(std::size_t line, std::size_t column)
{
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

std::string_view trim(std::string_view field)
{
    while (!field.empty() && (field.front() == ' ' || field.front() == '\t')) field.remove_prefix(1);
    while (!field.empty() && (field.back() == ' ' || field.back() == '\t')) field.remove_suffix(1);
    return field;
}

// The value of a field: trimmed, outer quotes dropped.
std::string_view value_of(std::string_view field)
{
    field = trim(field);
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = trim(field.substr(1, field.size() - 2));
    return field;
}

// Splits a line at commas outside double quotes. Returns false for an
// unclosed quote.
bool split_fields(std::string_view line, std::vector<std::string_view>& fields)
{
    fields.clear();
    std::size_t start = 0;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (c == '"')
            quoted = !quoted;  // a doubled quote inside a quoted field toggles twice
        else if (c == ',' && !quoted) {
            fields.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    fields.push_back(line.substr(start));
    return !quoted;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string shown(std::string_view text)
{
    constexpr std::size_t LIMIT = 40;
    std::string out = "'" + std::string(text.substr(0, LIMIT));
    if (text.size() > LIMIT) out += "...";
    return out + "'";
}

double parse_number(std::string_view field, std::size_t line, std::size_t column)
{
    std::string_view text = value_of(field);
    if (text.empty()) throw BadInput(place(line, column) + "an empty field where a number is expected.");
    if (text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range)
        throw BadInput(place(line, column) + shown(value_of(field)) + " is out of the range of numbers.");
    if (error != std::errc{} || end != text.data() + text.size())
        throw BadInput(place(line, column) + shown(value_of(field)) + " is not a number.");
    if (!std::isfinite(value)) throw BadInput(place(line, column) + shown(value_of(field)) + " is not a finite number.");
    return value;
}

}  // namespace

DetectionTable read_table(std::string_view text, bool parents)
{
    DetectionTable table;
    std::vector<std::string_view> all;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        all.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // Empty lines at the end are the file's last newlines.
    while (!all.empty() && all.back().empty()) all.pop_back();
    if (all.empty()) throw BadInput("line 1: the input has no header.");

    std::vector<std::string_view> fields;
    table.header = all[0];
    if (!split_fields(table.header, fields)) throw BadInput("line 1: a quote is not closed.");
    // A byte-order mark (spreadsheets write one) is no part of the first name.
    constexpr std::string_view BOM = "\xEF\xBB\xBF";
    if (fields[0].substr(0, BOM.size()) == BOM) fields[0].remove_prefix(BOM.size());
    const std::size_t width = fields.size();
    // Column of frame, x, y, z; width where absent.
    std::array<std::size_t, 4> column{width, width, width, width};
    constexpr std::array<std::string_view, 4> NAMES{"frame", "x", "y", "z"};
    for (std::size_t c = 0; c < width; ++c) {
        const std::string name = lower(value_of(fields[c]));
        if (name == "track" || (parents && (name == "parent1" || name == "parent2")))
            throw BadInput(place(1, c + 1) + "the input has a column named " + name +
                           " already (the output adds one).");
        for (std::size_t k = 0; k < NAMES.size(); ++k) {
            if (name != NAMES[k]) continue;
            if (column[k] != width)
                throw BadInput(place(1, c + 1) + "a second column named " + std::string(NAMES[k]) + ".");
            column[k] = c;
        }
    }
    if (column[0] == width) {
        // Spreadsheets of some locales separate fields by semicolons, and
        // tab-separated tables are common: say why no name was found.
        const std::string_view one = width == 1 ? table.header : std::string_view{};
        const char* other = one.find(';') != std::string_view::npos    ? "semicolons"
                            : one.find('\t') != std::string_view::npos ? "tabs"
                                                                       : nullptr;
        if (other != nullptr)
            throw BadInput(std::string("line 1: the header names no frame column (fields are separated by commas: "
                                       "this header has ") +
                           other + " and no comma).");
        throw BadInput("line 1: the header names no frame column.");
    }
    if (column[1] == width) throw BadInput("line 1: the header names no x column.");
    if (column[3] != width && column[2] == width) throw BadInput("line 1: a z column needs a y column.");
    table.dims = column[2] == width ? 1 : column[3] == width ? 2 : 3;

    const std::size_t n = all.size() - 1;
    table.lines.assign(all.begin() + 1, all.end());
    table.frames.resize(n);
    table.coords.resize(n * static_cast<std::size_t>(table.dims));
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t line = i + 2;
        if (table.lines[i].empty()) throw BadInput("line " + std::to_string(line) + ": an empty line.");
        if (!split_fields(table.lines[i], fields))
            throw BadInput("line " + std::to_string(line) + ": a quote is not closed.");
        if (fields.size() != width)
            throw BadInput("line " + std::to_string(line) + ": " + std::to_string(fields.size()) +
                           " fields where the header has " + std::to_string(width) + ".");
        const double frame = parse_number(fields[column[0]], line, column[0] + 1);
        if (std::trunc(frame) != frame)
            throw BadInput(place(line, column[0] + 1) + "the frame " + shown(value_of(fields[column[0]])) +
                           " is not a whole number.");
        if (std::fabs(frame) > FRAME_LIMIT)
            throw BadInput(place(line, column[0] + 1) + "the frame " + shown(value_of(fields[column[0]])) +
                           " is beyond 2^53.");
        table.frames[i] = frame;
        for (int d = 0; d < table.dims; ++d) {
            const std::size_t c = column[static_cast<std::size_t>(d) + 1];
            const double x = parse_number(fields[c], line, c + 1);
            if (std::fabs(x) > COORDINATE_LIMIT)
                throw BadInput(place(line, c + 1) + shown(value_of(fields[c])) + " is beyond 1e300.");
            table.coords[i + static_cast<std::size_t>(d) * n] = x;
        }
    }
    return table;
}

std::string write_table(const DetectionTable& table, const track::TrackResult& result, bool parents)
{
    std::string out;
    std::size_t size = table.header.size() + 32;
    for (const auto line : table.lines) size += line.size() + 24;
    out.reserve(size);
    out += table.header;
    out += parents ? ",track,parent1,parent2\n" : ",track\n";
    char number[16];
    const auto append = [&](std::uint32_t value) {
        const auto [end, error] = std::to_chars(number, number + sizeof number, value);
        (void)error;
        out += ',';
        out.append(number, end);
    };
    for (std::size_t i = 0; i < table.lines.size(); ++i) {
        out += table.lines[i];
        const std::uint32_t id = result.ids[i];
        append(id);
        if (parents) {
            append(result.parents[id - 1][0]);
            append(result.parents[id - 1][1]);
        }
        out += '\n';
    }
    return out;
}

}  // namespace flowlink::cli
