// The detection table of flowlink-track: a CSV text with a header naming
// `frame`, `x` and optionally `y`, `z` (any order, any other columns), read
// into plain columns, and written back field for field with the track
// columns appended.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "track/flowtrack.hpp"

namespace flowlink::cli {

struct DetectionTable {
    std::vector<std::string_view> lines;  // data lines as read (into the text), without the newline
    std::string_view header;
    int dims = 0;
    std::vector<double> coords;  // column-major, N x dims
    std::vector<double> frames;
};

// Reads the table from `text` (which must outlive it). Throws BadInput with
// "line L, column C: ..." (or "line L: ...") for a malformed text; with
// `parents`, columns named parent1 and parent2 are refused as well as track.
DetectionTable read_table(std::string_view text, bool parents);

// The output text: the header and every line as read, each followed by
// ",<track>" (and ",<parent1>,<parent2>" with `parents`).
std::string write_table(const DetectionTable& table, const track::TrackResult& result, bool parents);

}  // namespace flowlink::cli
