// The detection table of flowlink-track: a delimited text (CSV as RFC 4180
// has it, or fields separated by tabs, semicolons or runs of spaces) with
// a header naming a frame column and one to three position columns (any
// order, any other columns), read into plain columns, and written back row
// for row with the track columns appended.
#pragma once

#include <cstddef>
#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "track/flowtrack.hpp"

namespace flowlink::cli {

// The columns and the separator of a table, as flowlink-track's
// --frame-column, --position-columns, --track-column and --separator set
// them. Names match in any case.
struct TableFormat {
    std::string frame_column = "frame";
    std::vector<std::string> position_columns;  // empty: x, and y and z where the header has them
    std::string track_column = "track";         // the column written
    char separator = 0;                         // 0: detected from the header line; ' ': runs of spaces
    std::vector<std::string> feature_columns;   // --features: columns read as numbers, one feature each
    bool features_given = false;                // --features, even naming none (the core refuses that)
};

// The separators tried, in this order, on a header line when none is given:
// the first that splits off a frame column is the table's.
inline constexpr std::string_view DETECTED_SEPARATORS = ",\t; ";

struct DetectionTable {
    std::vector<std::string_view> lines;  // the rows as read (into the text), without their line ends
    std::string_view header;              // the header line as read, without a byte-order mark
    std::string_view byte_order_mark;     // the UTF-8 one the text starts with, or empty
    std::string_view line_end = "\n";     // the header line's: "\n", "\r\n" or "\r"
    char separator = ',';                 // ' ': runs of spaces
    std::vector<std::string> added_columns;  // the track column's name, then the parents' with them
    int dims = 0;
    std::vector<double> coords;  // column-major, N x dims
    std::vector<double> frames;
    std::size_t feature_count = 0;  // the columns of --features
    std::vector<double> features;   // column-major, N x feature_count
};

// The names of the columns the output adds: the track column, and with
// `parents` parent1 and parent2 (NAME_parent1, NAME_parent2 for a track
// column NAME other than track, so that a table can be tracked again).
std::vector<std::string> added_columns(const TableFormat& format, bool parents);

// Reads the table from `text` (which must outlive it). Blank lines and lines
// starting with '#' are skipped; a line ends at "\n", "\r\n" or "\r" outside
// quotes; a last line without its line end is read as complete. Throws
// BadInput with "line L, column C: ..." (or "line L: ...") for a malformed
// text, quoting the header and naming the flag that fixes it for a header
// that does not fit; a header column of the name of an added column is
// refused.
DetectionTable read_table(std::string_view text, const TableFormat& format, bool parents);

// One row of a table read as a stream.
struct StreamRow {
    std::string_view raw;  // as read, without its line end; valid until the next read
    std::size_t line = 0;  // the line it starts on
    double frame = 0;
    std::array<double, 3> position{};  // dims used
    std::vector<double> features;      // the --features columns, in their order
};

// A table read from a file piece by piece, as read_table reads a whole text:
// the header first, then one row at a time, in memory bounded by a read
// block and the longest record. Throws as read_table does, and FileError
// naming `name` when the file cannot be read.
class TableStream {
public:
    TableStream(std::FILE* file, std::string name, const TableFormat& format, bool parents);
    ~TableStream();
    TableStream(const TableStream&) = delete;
    TableStream& operator=(const TableStream&) = delete;

    // The table's form: header, mark, line end, separator, added columns and
    // dimensions; no rows.
    const DetectionTable& shape() const { return shape_; }
    // The next row, or false at the end of the input.
    bool next(StreamRow& row);

private:
    struct Layout;
    bool fill();

    std::FILE* file_;
    std::string name_;
    std::string buffer_;
    std::size_t at_ = 0;    // the first byte not yet read into a row
    std::size_t line_ = 1;  // the line it is on
    bool end_ = false;      // the file has nothing more
    std::string header_;
    DetectionTable shape_;
    std::unique_ptr<Layout> layout_;
};

// The output text: the byte-order mark, the header and every row as read,
// each followed by the added columns (",<track>", ",<parent1>,<parent2>"
// with `parents`) in the table's separator and line end.
std::string write_table(const DetectionTable& table, const track::TrackResult& result, bool parents);

// The pieces of that text, for a table written as a stream: its first line
// (mark, header and added columns), and a row followed by its track (and
// its branch's parents, where given).
void append_head(std::string& out, const DetectionTable& table);
void append_row(std::string& out, const DetectionTable& table, std::string_view raw, std::uint64_t track,
                const std::array<std::uint64_t, 2>* parents);

}  // namespace flowlink::cli
