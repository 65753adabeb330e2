#include "cli/track_arguments.hpp"

#include <array>
#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/failure.hpp"
#include "common/errors.hpp"
#include "track/options.hpp"

namespace flowlink::cli {
namespace {

using track::OptionKind;
using track::OptionSpec;
using track::Spelling;

constexpr std::string_view USAGE = R"(Usage: flowlink-track IN.csv OUT.csv --max-distance R [options]
       flowlink-track - - --max-distance R ...   standard input and output

Links the detections of a whole movie into tracks by one exact minimum-cost
flow: every detection gets a track number, with gaps closed over up to
--max-gap missing frames and, if asked, divisions and merges.

IN is a table of detections, one a row, with a header line naming a column
frame (whole numbers however written, 3, 3.0 or 3e0, read exactly, at most
2^53) and x, and optionally y and z (names in any case and order; other
columns are kept; --frame-column and --position-columns name others).
Fields are separated by commas, tabs, semicolons or runs of spaces: the
first of these that splits off the frame column in the header, or
--separator. Quoted fields may hold separators, line ends and doubled
quotes (RFC 4180). Lines end in LF, CRLF or CR; blank lines and lines
starting with # are skipped. A last line without its line end is read as
complete: a file still being written may be read cut short. A header
without rows is an empty movie. UTF-16 is refused: save the table as UTF-8.

OUT is IN's header and rows as read (a UTF-8 byte-order mark kept, skipped
lines left out), each with a column track appended (1..K, numbered by each
track's first detection, by frame then row), and parent1, parent2 with
--divisions or --merges (the tracks a track starts from, 0 where none), in
IN's separator and the header line's line end.

OUT is replaced whole once the table is complete (written beside it and
renamed, keeping its mode; a read-only OUT is refused, and in a folder
where no file can be created a writable OUT is rewritten in place). -,
/dev/stdout and /dev/fd/N write to the stream as the shell opened it (>>
appends); devices and named pipes are written in place.

With --window W, IN is read and OUT written as a stream, a window of W
frames at a time, so a table larger than memory links in memory bounded by
a window; IN must then be in order of frame (sort it first: a row whose
frame is below the one before is refused by its line). With an
--output-format other than csv the windows are linked in memory. With
measured costs the model is measured once, on the first 100 frames (or
fewer, up to a million detections), and every window is solved with it.

Options (a value after the flag or as --flag=VALUE):
)";

constexpr std::string_view TAIL = R"(  --output-format F    what OUT is: csv (the table above; the default),
                       trackmate (TrackMate's XML: spots, tracks and their
                       edges, divisions and merges included) or ctc (the Cell
                       Tracking Challenge's track table, res_track.txt: a line
                       "L B E P" per track; frames from 0, no merges)
  --help               this text

A link from frame f to f+g costs d^2/(g R^2) (brownian; d^2/(g^2 R^2) for
linear) + C (g - 1); the tracks minimise the links' costs plus the starts',
ends', divisions' and merges' costs, exactly (costs at a resolution of
1e-6 R^2).

Exit status: 0 done; 1 the input cannot be read or is malformed (the message
gives its line and column), or the output cannot be written; 2 wrong
arguments; 4 out of memory, or more candidate links than memory allows.
)";

std::string_view placeholder(const OptionSpec& spec)
{
    switch (spec.kind) {
    case OptionKind::distance: return "R";
    case OptionKind::number: return "C";
    case OptionKind::whole: return "N";
    case OptionKind::choice: return "M";
    case OptionKind::weights: return "W,...";
    case OptionKind::flag: return "";
    }
    return "";
}

// `text` in lines of at most 78 columns, each indented to column 23.
void append_wrapped(std::string& out, std::string_view text, std::size_t column)
{
    constexpr std::size_t WIDTH = 78;
    constexpr std::size_t INDENT = 23;
    while (!text.empty()) {
        const std::size_t room = WIDTH - column;
        std::size_t cut = text.size();
        if (cut > room) {
            cut = text.rfind(' ', room);
            if (cut == std::string_view::npos || cut == 0) cut = text.find(' ');
            if (cut == std::string_view::npos) cut = text.size();
        }
        out += text.substr(0, cut);
        out += '\n';
        text.remove_prefix(cut);
        while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
        if (!text.empty()) out.append(INDENT, ' ');
        column = INDENT;
    }
}

// One number of a flag's value ('+' allowed in front), or nothing.
std::optional<double> number_of(std::string_view text)
{
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// A flag's text value as the option table takes it: numbers as numbers
// (comma-separated for one per axis), words as words.
track::OptionValue value_of(const OptionSpec& spec, std::string_view text, std::string_view flag)
{
    switch (spec.kind) {
    case OptionKind::distance:
    case OptionKind::weights: {
        std::vector<double> axes;
        for (std::size_t start = 0;;) {
            const std::size_t comma = text.find(',', start);
            const auto v = number_of(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
            if (!v) track::refuse(spec, flag);
            axes.push_back(*v);
            if (comma == std::string_view::npos) break;
            start = comma + 1;
        }
        if (axes.size() == 1 && spec.kind == OptionKind::distance) return axes.front();
        return axes;
    }
    case OptionKind::number:
    case OptionKind::whole: {
        const auto v = number_of(text);
        if (!v) track::refuse(spec, flag);
        return *v;
    }
    case OptionKind::flag:
    case OptionKind::choice: return std::string(text);
    }
    return std::string(text);
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

// A column's name as a flag gives it: not empty, on one line.
std::string column_name(std::string_view text, std::string_view flag)
{
    text = trimmed(text);
    if (text.empty() || text.find_first_of("\r\n") != std::string_view::npos)
        throw UsageError(std::string(flag) + " needs a column name");
    return std::string(text);
}

void set_frame_column(TableFormat& table, std::string_view text, std::string_view flag)
{
    table.frame_column = column_name(text, flag);
}

void set_position_columns(TableFormat& table, std::string_view text, std::string_view flag)
{
    std::vector<std::string> names;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view name = trimmed(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (name.empty() || names.size() == 3)
            throw UsageError(std::string(flag) + " must name 1 to 3 columns, separated by commas (x,y or x,y,z)");
        names.push_back(column_name(name, flag));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    table.position_columns = std::move(names);
}

void set_feature_columns(TableFormat& table, std::string_view text, std::string_view flag)
{
    table.features_given = true;
    std::vector<std::string> names;
    for (std::size_t start = 0; !trimmed(text).empty();) {
        const std::size_t comma = text.find(',', start);
        const std::string_view name = trimmed(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (name.empty()) throw UsageError(std::string(flag) + " must name one or more columns, separated by commas (mass,size)");
        names.push_back(column_name(name, flag));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    table.feature_columns = std::move(names);
}

void set_track_column(TableFormat& table, std::string_view text, std::string_view flag)
{
    table.track_column = column_name(text, flag);
}

void set_separator(TableFormat& table, std::string_view text, std::string_view flag)
{
    constexpr std::array<std::pair<std::string_view, char>, 7> NAMED{{{"comma", ','},
                                                                      {"semicolon", ';'},
                                                                      {"tab", '\t'},
                                                                      {"\\t", '\t'},
                                                                      {"space", ' '},
                                                                      {"spaces", ' '},
                                                                      {"auto", 0}}};
    for (const auto& [name, separator] : NAMED) {
        if (text != name) continue;
        table.separator = separator;
        return;
    }
    // One character of its own, other than what quotes, ends or comments a line.
    if (text.size() == 1 && std::string_view("\"\r\n#").find(text.front()) == std::string_view::npos) {
        table.separator = text.front();
        return;
    }
    throw UsageError(std::string(flag) +
                     " must be comma, semicolon, tab, space (runs of spaces), auto or one character other than a quote");
}

// flowlink-track's own flags, for the table it reads and writes: the
// parser and --help read them from here.
struct TableFlag {
    std::string_view name;
    std::string_view value;  // its placeholder in --help
    std::string_view help;
    void (*set)(TableFormat&, std::string_view text, std::string_view flag);
};

constexpr std::array<TableFlag, 5> TABLE_FLAGS{{
    {"--frame-column", "NAME", "the column of frame numbers (default frame)", set_frame_column},
    {"--position-columns", "X,Y[,Z]", "the 1 to 3 columns of positions, in axis order (default x, and y and z where "
                                    "the header has them)", set_position_columns},
    {"--features", "NAME,...", "columns of per-detection features (intensity, size...), read as numbers: a link "
                               "adds each feature's weighted squared change to its cost (see --feature-weights)",
     set_feature_columns},
    {"--track-column", "NAME", "the column written (default track; with --divisions or --merges also "
                               "NAME_parent1 and NAME_parent2, parent1 and parent2 for track)", set_track_column},
    {"--separator", "S", "comma, semicolon, tab, space (runs of spaces), auto (detected from the header, as "
                         "above) or one character (default auto)",
     set_separator},
}};

const TableFlag* find_table_flag(std::string_view flag)
{
    for (const TableFlag& entry : TABLE_FLAGS)
        if (entry.name == flag) return &entry;
    return nullptr;
}

track::TrackFormat output_format(std::string_view text)
{
    const auto format = track::format_named(text);
    if (!format) throw UsageError("--output-format must be csv, trackmate or ctc");
    return *format;
}

void check_all(track::TrackOptions& options)
{
    try {
        track::check_options(options, Spelling::cli);
    } catch (const BadInput& e) {
        throw UsageError(e.what());
    }
}

}  // namespace

std::string track_help()
{
    const track::TrackOptions defaults;
    std::string text(USAGE);
    for (const OptionSpec& spec : track::option_table()) {
        std::string head = "  " + track::spelled(spec.name, Spelling::cli);
        if (spec.kind != OptionKind::flag) (head += ' ') += placeholder(spec);
        head.resize(std::max<std::size_t>(head.size() + 1, 23), ' ');
        text += head;
        std::string help(spec.help);
        if (spec.required)
            help += " (required)";
        else if (!spec.default_text.empty())
            help += " (default: " + track::value_text(spec, defaults) + ")";
        else if (spec.kind != OptionKind::flag)
            help += " (default " + track::value_text(spec, defaults) + ")";
        append_wrapped(text, help, head.size());
    }
    for (const TableFlag& flag : TABLE_FLAGS) {
        std::string head = "  " + std::string(flag.name) + ' ' + std::string(flag.value);
        // A head too long for its column puts the help on the next line.
        if (head.size() >= 23) head += '\n';
        head.resize(head.size() < 23 ? 23 : head.size() + 23, ' ');
        text += head;
        append_wrapped(text, flag.help, 23);
    }
    text += TAIL;
    return text;
}

TrackArguments parse_track_arguments(int argc, const char* const argv[])
{
    TrackArguments args;
    std::vector<std::string_view> files;
    std::optional<std::string_view> after_flag;  // a word right after a flag that takes none
    bool have_distance = false;
    bool options_end = false;
    try {
        for (int i = 1; i < argc; ++i) {
            const std::string_view arg = argv[i];
            if (options_end || arg == "-" || arg.size() < 2 || arg.front() != '-') {
                if (!options_end && i > 1 && !after_flag) {
                    const OptionSpec* before = track::find_option(argv[i - 1], Spelling::cli);
                    if (before != nullptr && before->kind == OptionKind::flag) after_flag = argv[i - 1];
                }
                files.push_back(arg);
                continue;
            }
            if (arg == "--") {
                options_end = true;
                continue;
            }
            if (arg == "--help" || arg == "-h") {
                args.help = true;
                return args;
            }
            std::string_view flag = arg;
            std::optional<std::string_view> inline_value;
            if (const auto equals = arg.find('='); equals != std::string_view::npos) {
                flag = arg.substr(0, equals);
                inline_value = arg.substr(equals + 1);
            }
            if (const TableFlag* table_flag = find_table_flag(flag)) {
                std::string_view text;
                if (inline_value)
                    text = *inline_value;
                else if (i + 1 < argc)
                    text = argv[++i];
                else
                    throw UsageError(std::string(flag) + " needs a value");
                table_flag->set(args.table, text, flag);
                continue;
            }
            if (flag == "--output-format") {
                if (!inline_value && i + 1 >= argc) throw UsageError("--output-format needs a value");
                args.output_format = output_format(inline_value ? *inline_value : std::string_view(argv[++i]));
                continue;
            }
            const OptionSpec* spec = track::find_option(flag, Spelling::cli);
            if (spec == nullptr) throw UsageError("unknown option " + std::string(flag));
            std::string_view text;
            if (spec->kind == OptionKind::flag)
                text = inline_value.value_or("true");
            else if (inline_value)
                text = *inline_value;
            else if (i + 1 < argc)
                text = argv[++i];
            else
                throw UsageError(std::string(flag) + " needs a value");
            track::set_option(args.options, *spec, value_of(*spec, text, flag), flag);
            if (spec->required) have_distance = true;
        }
    } catch (const BadInput& e) {
        std::string text = e.what();
        throw UsageError(text);
    }
    if (files.size() > 2 && after_flag)
        throw UsageError(std::string(*after_flag) + " takes no value (the word after it is read as a file name); write " +
                         std::string(*after_flag) + " or " + std::string(*after_flag) + "=off");
    if (files.size() < 2) throw UsageError(files.empty() ? "no input and output files" : "no output file");
    if (files.size() > 2) throw UsageError("more than one input and one output file");
    if (!have_distance) throw UsageError("--max-distance is required");
    check_all(args.options);
    args.input = files[0];
    args.output = files[1];
    return args;
}

}  // namespace flowlink::cli
