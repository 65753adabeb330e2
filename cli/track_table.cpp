#include "cli/track_table.hpp"

#include <algorithm>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <system_error>

#include "common/errors.hpp"

namespace flowlink::cli {
namespace {

// The tracker's limit, checked here to name the line and column.
constexpr double COORDINATE_LIMIT = 1e300;
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

std::string place(std::size_t line) { return "line " + std::to_string(line) + ": "; }

std::string place(std::size_t line, std::size_t column)
{
    return "line " + std::to_string(line) + ", column " + std::to_string(column) + ": ";
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string_view trim(std::string_view field)
{
    while (!field.empty() && is_blank(field.front())) field.remove_prefix(1);
    while (!field.empty() && is_blank(field.back())) field.remove_suffix(1);
    return field;
}

// A field's value: blanks around it dropped, and the quotes of a quoted
// field (a doubled quote inside stays doubled: no number has one).
std::string_view value_of(std::string_view field)
{
    field = trim(field);
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') field = trim(field.substr(1, field.size() - 2));
    return field;
}

// A header field's name: its value with each doubled quote read as one.
std::string name_of(std::string_view field)
{
    const std::string_view value = value_of(field);
    std::string name;
    for (std::size_t i = 0; i < value.size(); ++i) {
        name += value[i];
        if (value[i] == '"' && i + 1 < value.size() && value[i + 1] == '"') ++i;
    }
    return name;
}

bool same_name(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) {
               return lower(x) == lower(y);
           });
}

// A field as messages show it: quoted, cut at `limit` bytes, with control
// bytes escaped ('\r', '\0', '\x1b'), so that a stray carriage return or NUL
// byte shows instead of acting on the terminal.
std::string shown(std::string_view text, std::size_t limit = 40)
{
    std::string out = "'";
    for (const char c : text.substr(0, limit)) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte != 0x7F) {
            out += c;
            continue;
        }
        out += '\\';
        switch (c) {
        case '\r': out += 'r'; break;
        case '\n': out += 'n'; break;
        case '\t': out += 't'; break;
        case '\0': out += '0'; break;
        default:
            out += 'x';
            out += "0123456789abcdef"[byte >> 4];
            out += "0123456789abcdef"[byte & 15];
        }
    }
    if (text.size() > limit) out += "...";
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
    if (error != std::errc{} || end != text.data() + text.size()) {
        // A spreadsheet of a locale that writes 0,5 for 0.5.
        std::string pointed(text);
        std::replace(pointed.begin(), pointed.end(), ',', '.');
        const auto [end2, error2] = std::from_chars(pointed.data(), pointed.data() + pointed.size(), value);
        const bool decimal_comma = pointed != text && error2 == std::errc{} && end2 == pointed.data() + pointed.size();
        throw BadInput(place(line, column) + shown(value_of(field)) + " is not a number" +
                       (decimal_comma ? " (numbers take a decimal point, not a comma)." : "."));
    }
    if (!std::isfinite(value)) throw BadInput(place(line, column) + shown(value_of(field)) + " is not a finite number.");
    return value;
}

// A frame's decimal text read exactly (a double would round
// 9007199254740993 to ...992 and 1.0000000000000001 to 1): whole numbers
// however written (3, 3.0, 3e0, 30e-1), up to 2^53 in size.
enum class FrameText { whole, fraction, too_large };
struct Frame {
    FrameText kind = FrameText::whole;
    double value = 0;
};

// `text` is a decimal number that from_chars has read: [-] digits [. digits]
// [e [+-] digits], one of the digit runs possibly empty.
Frame exact_frame(std::string_view text)
{
    constexpr std::int64_t LARGEST = std::int64_t{1} << 53;
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) text.remove_prefix(1);
    const std::size_t cut = text.find_first_of("eE");
    const std::string_view mantissa = text.substr(0, cut);
    const std::size_t point = std::min(mantissa.find('.'), mantissa.size());
    const std::string_view whole_digits = mantissa.substr(0, point);
    const std::string_view fraction_digits = mantissa.substr(std::min(point + 1, mantissa.size()));
    // The exponent saturates far beyond any digit count that matters.
    constexpr std::int64_t SATURATED = std::int64_t{1} << 40;
    std::int64_t exponent = 0;
    if (cut != std::string_view::npos) {
        std::string_view digits = text.substr(cut + 1);
        const bool down = !digits.empty() && digits.front() == '-';
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) digits.remove_prefix(1);
        for (const char c : digits) exponent = std::min(exponent * 10 + (c - '0'), SATURATED);
        if (down) exponent = -exponent;
    }
    // The digits d[0..n) stand for N(d) x 10^(exponent - fraction digits);
    // only the span from the first to the last nonzero digit counts.
    const std::size_t n = whole_digits.size() + fraction_digits.size();
    const auto digit = [&](std::size_t i) {
        return i < whole_digits.size() ? whole_digits[i] : fraction_digits[i - whole_digits.size()];
    };
    std::size_t first = 0;
    while (first < n && digit(first) == '0') ++first;
    if (first == n) return {FrameText::whole, 0.0};
    std::size_t last = n - 1;
    while (digit(last) == '0') --last;
    const std::int64_t scale =
        exponent - static_cast<std::int64_t>(fraction_digits.size()) + static_cast<std::int64_t>(n - 1 - last);
    if (scale < 0) return {FrameText::fraction, 0.0};
    // 2^53 has 16 digits.
    if (static_cast<std::int64_t>(last - first + 1) + scale > 16) return {FrameText::too_large, 0.0};
    std::int64_t value = 0;
    for (std::size_t i = first; i <= last; ++i) value = value * 10 + (digit(i) - '0');
    for (std::int64_t k = 0; k < scale; ++k) value *= 10;
    if (value > LARGEST) return {FrameText::too_large, 0.0};
    return {FrameText::whole, static_cast<double>(negative ? -value : value)};
}

// The frame of a field: a number (as parse_number checks it) read exactly.
double parse_frame(std::string_view field, std::size_t line, std::size_t column)
{
    std::string_view text = value_of(field);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    // Beyond a double's range (1e400, 1e-400) the exact reading tells
    // which: too large, or no whole number.
    double ignored = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), ignored);
    if (error != std::errc::result_out_of_range || end != text.data() + text.size()) parse_number(field, line, column);
    const Frame frame = exact_frame(text);
    if (frame.kind == FrameText::fraction)
        throw BadInput(place(line, column) + "the frame " + shown(value_of(field)) + " is not a whole number.");
    if (frame.kind == FrameText::too_large)
        throw BadInput(place(line, column) + "the frame " + shown(value_of(field)) + " is beyond 2^53.");
    return frame.value;
}

// One record of the text: a line, or several where a quoted field holds
// line ends.
struct Record {
    std::string_view raw;       // without its line end
    std::string_view line_end;  // "\n", "\r\n", "\r", or empty at the end of the text
    std::size_t line = 0;       // the line it starts on, from 1
    std::vector<std::string_view> fields;  // as written, blanks and quotes included
};

// Cuts a text into records at line ends outside quotes, skipping blank
// lines and comment lines, and each record into fields at a separator
// (' ': a run of spaces and tabs, none at either end of a record). A field
// whose first character after blanks is a quote runs to the closing quote,
// with "" for a quote inside (RFC 4180).
// A record that runs past the end of a partial text: more of the text is
// needed before it can be read.
struct Incomplete {};

class Scanner {
public:
    // `partial`: the text is a piece that more may follow; a record that
    // reaches its end throws Incomplete instead of ending there.
    Scanner(std::string_view text, std::size_t line, bool partial = false)
        : text_(text), line_(line), partial_(partial) {}

    std::size_t offset() const { return at_; }
    std::size_t line() const { return line_; }

    // The next record that is neither blank nor a comment; false at the
    // end of the text.
    bool next(char separator, Record& record)
    {
        if (!skip_to_record()) return false;
        record.fields.clear();
        record.line = line_;
        const bool spaces = separator == ' ';
        const std::size_t start = at_;
        std::size_t p = at_;
        const auto in_field_blank = [&](std::size_t q) {
            return q < text_.size() && (text_[q] == ' ' || (text_[q] == '\t' && separator != '\t'));
        };
        while (spaces && in_field_blank(p)) ++p;
        for (;;) {
            const std::size_t field_start = p;
            std::size_t q = p;
            while (!spaces && in_field_blank(q)) ++q;
            if (q < text_.size() && text_[q] == '"') {
                q = closing_quote(q, record.line);
                while (!spaces && in_field_blank(q)) ++q;
                if (q < text_.size() && text_[q] != separator && end_size(q) == 0 && !(spaces && is_blank(text_[q])))
                    throw BadInput(place(line_, record.fields.size() + 1) +
                                   "text after the closing quote of a field (a quote inside a quoted field is "
                                   "written twice).");
            } else {
                while (q < text_.size() && text_[q] != separator && end_size(q) == 0 && !(spaces && is_blank(text_[q])))
                    ++q;
            }
            p = q;
            record.fields.push_back(text_.substr(field_start, p - field_start));
            if (spaces) {
                while (in_field_blank(p)) ++p;
                if (p == text_.size() || end_size(p) != 0) break;
                continue;
            }
            if (p < text_.size() && text_[p] == separator) {
                ++p;
                continue;
            }
            break;
        }
        record.raw = text_.substr(start, p - start);
        const std::size_t end = end_size(p);
        if (partial_ && (end == 0 || at_last_return(p))) throw Incomplete{};
        record.line_end = text_.substr(p, end);
        at_ = p + end;
        if (end != 0) ++line_;
        return true;
    }

private:
    // The size of the line end at `p`: 0 where there is none.
    std::size_t end_size(std::size_t p) const
    {
        if (p >= text_.size()) return 0;
        if (text_[p] == '\n') return 1;
        if (text_[p] != '\r') return 0;
        return p + 1 < text_.size() && text_[p + 1] == '\n' ? 2 : 1;
    }

    // A carriage return that ends the piece may be the first half of CRLF.
    bool at_last_return(std::size_t p) const { return p + 1 == text_.size() && text_[p] == '\r'; }

    // Past the quoted field that opens at `p`, counting the line ends in it.
    std::size_t closing_quote(std::size_t p, std::size_t record_line)
    {
        for (++p;; ++p) {
            if (p >= text_.size() && partial_) throw Incomplete{};
            if (p >= text_.size()) throw BadInput(place(record_line) + "a quote is not closed.");
            if (text_[p] == '"') {
                if (p + 1 < text_.size() && text_[p + 1] == '"') {
                    ++p;
                    continue;
                }
                return p + 1;
            }
            if (const std::size_t end = end_size(p); end != 0) {
                p += end - 1;
                ++line_;
            }
        }
    }

    bool skip_to_record()
    {
        while (at_ < text_.size()) {
            std::size_t p = at_;
            while (p < text_.size() && is_blank(text_[p])) ++p;
            if (p == text_.size()) {
                if (partial_) throw Incomplete{};
                at_ = p;
                return false;
            }
            if (end_size(p) == 0 && text_[p] != '#') return true;
            // A blank line, or a comment: no quotes are read in it.
            while (p < text_.size() && end_size(p) == 0) ++p;
            if (partial_ && (p == text_.size() || at_last_return(p))) throw Incomplete{};
            at_ = p + end_size(p);
            ++line_;
        }
        if (partial_) throw Incomplete{};
        return false;
    }

    std::string_view text_;
    std::size_t at_ = 0;
    std::size_t line_;
    bool partial_;
};

std::string separator_name(char separator)
{
    switch (separator) {
    case ',': return "commas";
    case '\t': return "tabs";
    case ';': return "semicolons";
    case ' ': return "spaces";
    }
    return shown(std::string_view(&separator, 1)) + "s";
}

// A UTF-16 (or UTF-32) text is refused by name: read as bytes it would make
// a header of odd names, or one field.
void refuse_wide_text(std::string_view text)
{
    const auto starts = [&](std::string_view mark) { return text.substr(0, mark.size()) == mark; };
    using namespace std::string_view_literals;
    const bool utf32_mark = starts("\xFF\xFE\0\0"sv) || starts("\0\0\xFE\xFF"sv);
    const bool utf16_mark = starts("\xFF\xFE"sv) || starts("\xFE\xFF"sv);
    // Without a mark: ASCII characters as UTF-16, a 0 byte beside each.
    const auto one_zero = [&](std::size_t i) { return (text[i] == '\0') != (text[i + 1] == '\0'); };
    const bool alternating = text.size() >= 4 && one_zero(0) && one_zero(2) && (text[0] == '\0') == (text[2] == '\0');
    if (utf32_mark)
        throw BadInput("line 1: the input is UTF-32 text (it starts with a UTF-32 byte-order mark); save it as UTF-8.");
    if (utf16_mark || alternating)
        throw BadInput(std::string("line 1: the input is UTF-16 text (") +
                       (utf16_mark ? "it starts with a UTF-16 byte-order mark" : "every other byte is 0") +
                       "); save it as UTF-8.");
}

// The header: its record, the separator it was split at and its names.
struct Header {
    Record record;
    char separator = ',';
    std::vector<std::string> names;
};

constexpr std::size_t HEADER_SHOWN = 120;

// Where the header's fault is, and the header itself.
std::string header_place(const Header& header)
{
    return place(header.record.line) + "the header " + shown(header.record.raw, HEADER_SHOWN);
}

// The column named `name` in the header, or the width; a name twice is
// refused with `fix`, what the user can do about it.
std::size_t column_of(const Header& header, std::string_view name, std::string_view fix)
{
    const std::size_t width = header.names.size();
    std::size_t found = width;
    for (std::size_t c = 0; c < width; ++c) {
        if (!same_name(header.names[c], name)) continue;
        if (found != width)
            throw BadInput(header_place(header) + " has two columns " + std::string(name) + " (" +
                           std::to_string(found + 1) + " and " + std::to_string(c + 1) + "); rename one, or " +
                           std::string(fix) + ".");
        found = c;
    }
    return found;
}

constexpr std::string_view POSITION_FIX = "name the position columns with --position-columns x,y[,z]";
constexpr std::string_view FRAME_FIX = "name the frame column with --frame-column NAME";

// The header line: the first record that is neither blank nor a comment,
// split at the given separator, or at the first of DETECTED_SEPARATORS
// that splits off a frame column.
Header read_header(Scanner& scanner, const TableFormat& format)
{
    const std::string_view candidates = format.separator != 0 ? std::string_view(&format.separator, 1)
                                                              : DETECTED_SEPARATORS;
    Header header;
    // A header that one separator cannot split (a quote closed before
    // another separator) may split at the next.
    std::exception_ptr first_fault;
    for (const char separator : candidates) {
        try {
            Scanner trial = scanner;
            if (!trial.next(separator, header.record)) throw BadInput("line 1: the input has no header.");
            header.separator = separator;
            header.names.clear();
            for (const std::string_view field : header.record.fields) header.names.push_back(name_of(field));
            if (column_of(header, format.frame_column, FRAME_FIX) != header.names.size()) {
                scanner = trial;
                return header;
            }
        } catch (const BadInput&) {
            if (!first_fault) first_fault = std::current_exception();
        }
    }
    if (first_fault) std::rethrow_exception(first_fault);
    // No split names the frame column: the message shows the header as
    // the first separator splits it.
    Scanner trial = scanner;
    trial.next(candidates.front(), header.record);
    const std::string how = format.separator != 0
                                ? "fields separated by " + separator_name(format.separator) + ", as --separator says"
                                : std::string("fields separated by commas, tabs, semicolons or spaces");
    throw BadInput(header_place(header) + " names no column " + format.frame_column + " (" + how + "); " +
                   std::string(FRAME_FIX) + ".");
}

// The columns of frame and positions; the added columns refused where the
// header has them already.
struct Columns {
    std::size_t frame = 0;
    std::vector<std::size_t> positions;
    std::vector<std::size_t> features;
};

Columns find_columns(const Header& header, const TableFormat& format, const std::vector<std::string>& added)
{
    const std::size_t width = header.names.size();
    for (const std::string& name : added) {
        const std::size_t c = column_of(header, name, "name the output's column with --track-column NAME");
        if (c != width)
            throw BadInput(place(header.record.line, c + 1) + "the header " + shown(header.record.raw, HEADER_SHOWN) +
                           " has a column " + name +
                           " already, which the output adds; name the output's column with --track-column NAME.");
    }
    Columns columns;
    columns.frame = column_of(header, format.frame_column, FRAME_FIX);
    for (const std::string& name : format.feature_columns) {
        const std::size_t c = column_of(header, name, "name others with --features");
        if (c == width) throw BadInput(header_place(header) + " names no column " + name + " (of --features).");
        columns.features.push_back(c);
    }
    if (!format.position_columns.empty()) {
        for (const std::string& name : format.position_columns) {
            const std::size_t c = column_of(header, name, "name others with --position-columns");
            if (c == width)
                throw BadInput(header_place(header) + " names no column " + name + " (of --position-columns).");
            columns.positions.push_back(c);
        }
        return columns;
    }
    const std::size_t x = column_of(header, "x", POSITION_FIX);
    const std::size_t y = column_of(header, "y", POSITION_FIX);
    const std::size_t z = column_of(header, "z", POSITION_FIX);
    if (x == width) throw BadInput(header_place(header) + " names no column x; " + std::string(POSITION_FIX) + ".");
    if (z != width && y == width)
        throw BadInput(header_place(header) + " has a column z but no y; " + std::string(POSITION_FIX) + ".");
    columns.positions.push_back(x);
    if (y != width) columns.positions.push_back(y);
    if (z != width) columns.positions.push_back(z);
    return columns;
}

// Each column read once: as the frame or as one axis.
void check_distinct(const Header& header, const Columns& columns)
{
    std::vector<std::size_t> read = columns.positions;
    read.push_back(columns.frame);
    for (std::size_t i = 0; i < read.size(); ++i)
        for (std::size_t j = 0; j < i; ++j)
            if (read[i] == read[j])
                throw BadInput(header_place(header) + ": column " + std::to_string(read[i] + 1) + " (" +
                               shown(header.names[read[i]]) + ") is named twice by --frame-column and --position-columns.");
}

// A name as a field of the output: quoted where it holds what would split
// or end it.
std::string field_text(std::string_view name, char separator)
{
    const bool plain = !name.empty() && name.find_first_of("\"\r\n") == std::string_view::npos &&
                       name.find(separator) == std::string_view::npos &&
                       !(separator == ' ' && name.find('\t') != std::string_view::npos) && !is_blank(name.front()) &&
                       !is_blank(name.back());
    if (plain) return std::string(name);
    std::string out = "\"";
    for (const char c : name) {
        out += c;
        if (c == '"') out += '"';
    }
    return out + '"';
}

// What the header says: its record, the columns read and the width.
struct Head {
    Header header;
    Columns columns;
    std::size_t width = 0;
};

// Reads the header line from `scanner` into the table's form (line end,
// separator, added columns, dimensions).
Head read_head(Scanner& scanner, const TableFormat& format, bool parents, DetectionTable& table)
{
    Head head;
    head.header = read_header(scanner, format);
    // A NUL byte has no place in a header of names, and a table written
    // with it would start as UTF-16 text does.
    if (head.header.record.raw.find('\0') != std::string_view::npos)
        throw BadInput(header_place(head.header) + " holds a NUL byte; save the table as UTF-8 text.");
    const std::string_view end = head.header.record.line_end;
    if (!end.empty()) table.line_end = end == "\r\n" ? "\r\n" : end == "\r" ? "\r" : "\n";
    table.separator = head.header.separator;
    table.added_columns = added_columns(format, parents);
    head.columns = find_columns(head.header, format, table.added_columns);
    check_distinct(head.header, head.columns);
    table.dims = static_cast<int>(head.columns.positions.size());
    head.width = head.header.names.size();
    return head;
}

// The frame of a record, and its position into `point`.
double read_row(const Record& record, const Columns& columns, std::size_t width, std::array<double, 3>& point)
{
    const std::size_t line = record.line;
    if (record.fields.size() != width)
        throw BadInput(place(line) + std::to_string(record.fields.size()) + " fields where the header has " +
                       std::to_string(width) + ".");
    const double frame = parse_frame(record.fields[columns.frame], line, columns.frame + 1);
    std::size_t d = 0;
    for (const std::size_t c : columns.positions) {
        const double x = parse_number(record.fields[c], line, c + 1);
        if (std::fabs(x) > COORDINATE_LIMIT)
            throw BadInput(place(line, c + 1) + shown(value_of(record.fields[c])) + " is beyond 1e300.");
        point[d++] = x;
    }
    return frame;
}

// The features of a record, appended to `features` (row-major).
void read_features(const Record& record, const Columns& columns, std::vector<double>& features)
{
    for (const std::size_t c : columns.features) {
        const double v = parse_number(record.fields[c], record.line, c + 1);
        if (std::fabs(v) > COORDINATE_LIMIT)
            throw BadInput(place(record.line, c + 1) + shown(value_of(record.fields[c])) + " is beyond 1e300.");
        features.push_back(v);
    }
}

}  // namespace

std::vector<std::string> added_columns(const TableFormat& format, bool parents)
{
    std::vector<std::string> names{format.track_column};
    if (parents) {
        const std::string prefix = format.track_column == TableFormat{}.track_column ? "" : format.track_column + "_";
        names.push_back(prefix + "parent1");
        names.push_back(prefix + "parent2");
    }
    return names;
}

DetectionTable read_table(std::string_view text, const TableFormat& format, bool parents)
{
    refuse_wide_text(text);
    DetectionTable table;
    // A byte-order mark (spreadsheets write one) is no part of the first name.
    if (text.starts_with(UTF8_BOM)) {
        table.byte_order_mark = UTF8_BOM;
        text.remove_prefix(UTF8_BOM.size());
    }
    if (text.empty()) throw BadInput("line 1: the input has no header.");
    Scanner scanner(text, 1);
    const Head head = read_head(scanner, format, parents, table);
    table.header = head.header.record.raw;

    std::vector<double> coords;  // row-major while the row count is unknown
    std::vector<double> features;
    Record record;
    std::array<double, 3> point{};
    while (scanner.next(table.separator, record)) {
        table.frames.push_back(read_row(record, head.columns, head.width, point));
        coords.insert(coords.end(), point.begin(), point.begin() + table.dims);
        read_features(record, head.columns, features);
        table.lines.push_back(record.raw);
    }
    const std::size_t n = table.frames.size();
    const auto dims = static_cast<std::size_t>(table.dims);
    table.coords.resize(n * dims);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t d = 0; d < dims; ++d) table.coords[i + d * n] = coords[i * dims + d];
    const std::size_t k = head.columns.features.size();
    table.feature_count = k;
    table.features.resize(n * k);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t c = 0; c < k; ++c) table.features[i + c * n] = features[i * k + c];
    return table;
}

struct TableStream::Layout {
    Columns columns;
    std::size_t width = 0;
    Record record;
};

TableStream::TableStream(std::FILE* file, std::string name, const TableFormat& format, bool parents)
    : file_(file), name_(std::move(name)), layout_(std::make_unique<Layout>())
{
    while (buffer_.size() < 4 && fill()) {
    }
    refuse_wide_text(buffer_);
    if (std::string_view(buffer_).starts_with(UTF8_BOM)) {
        shape_.byte_order_mark = UTF8_BOM;
        at_ = UTF8_BOM.size();
    }
    if (buffer_.size() == at_) throw BadInput("line 1: the input has no header.");
    for (;;) {
        Scanner scanner(std::string_view(buffer_).substr(at_), 1, !end_);
        try {
            const Head head = read_head(scanner, format, parents, shape_);
            header_ = head.header.record.raw;
            layout_->columns = head.columns;
            layout_->width = head.width;
            shape_.feature_count = head.columns.features.size();
            at_ += scanner.offset();
            line_ = scanner.line();
            break;
        } catch (const Incomplete&) {
            fill();
        }
    }
    shape_.header = header_;
}

TableStream::~TableStream() = default;

bool TableStream::next(StreamRow& row)
{
    for (;;) {
        Scanner scanner(std::string_view(buffer_).substr(at_), line_, !end_);
        try {
            Record& record = layout_->record;
            if (!scanner.next(shape_.separator, record)) return false;
            row.frame = read_row(record, layout_->columns, layout_->width, row.position);
            row.features.clear();
            read_features(record, layout_->columns, row.features);
            row.raw = record.raw;
            row.line = record.line;
            at_ += scanner.offset();
            line_ = scanner.line();
            return true;
        } catch (const Incomplete&) {
            fill();
        }
    }
}

bool TableStream::fill()
{
    // A block at a time; the rows already handed out are dropped first.
    constexpr std::size_t BLOCK = std::size_t{1} << 20;
    buffer_.erase(0, at_);
    at_ = 0;
    const std::size_t had = buffer_.size();
    buffer_.resize(had + BLOCK);
    const std::size_t got = std::fread(buffer_.data() + had, 1, BLOCK, file_);
    buffer_.resize(had + got);
    if (got == 0) {
        if (std::ferror(file_)) throw FileError("cannot read " + name_ + ": " + std::strerror(errno));
        end_ = true;
    }
    return got != 0;
}

void append_head(std::string& out, const DetectionTable& table)
{
    out += table.byte_order_mark;
    out += table.header;
    for (const std::string& name : table.added_columns) {
        out += table.separator;
        out += field_text(name, table.separator);
    }
    out += table.line_end;
}

void append_row(std::string& out, const DetectionTable& table, std::string_view raw, std::uint64_t track,
                const std::array<std::uint64_t, 2>* parents)
{
    char number[24];
    const auto append = [&](std::uint64_t value) {
        const auto [last, error] = std::to_chars(number, number + sizeof number, value);
        (void)error;
        out += table.separator;
        out.append(number, last);
    };
    out += raw;
    append(track);
    if (parents != nullptr) {
        append((*parents)[0]);
        append((*parents)[1]);
    }
    out += table.line_end;
}

std::string write_table(const DetectionTable& table, const track::TrackResult& result, bool parents)
{
    std::string out;
    std::size_t size = table.byte_order_mark.size() + table.header.size() + 64;
    for (const auto line : table.lines) size += line.size() + 24;
    out.reserve(size);
    append_head(out, table);
    for (std::size_t i = 0; i < table.lines.size(); ++i) {
        const std::uint32_t id = result.ids[i];
        const std::array<std::uint64_t, 2> branch_parents = {parents ? result.parents[id - 1][0] : 0u,
                                                             parents ? result.parents[id - 1][1] : 0u};
        append_row(out, table, table.lines[i], id, parents ? &branch_parents : nullptr);
    }
    return out;
}

}  // namespace flowlink::cli
