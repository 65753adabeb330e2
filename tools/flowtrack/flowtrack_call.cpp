#include "tools/flowtrack/flowtrack_call.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "common/errors.hpp"
#include "host/options.hpp"
#include "track/defaults.hpp"
#include "track/options.hpp"

namespace flowlink::tools::flowtrack {
namespace {

constexpr int max_results = 3;

std::string row_text(std::size_t row)
{
    return std::to_string(row + 1);
}

std::string value_text(double v)
{
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Inf" : "-Inf";
    return host::number_text(v);
}

// A 3 x 2 x 2 array would otherwise read as 3 x 4 and be refused for its
// "4 columns".
void check_matrix(std::size_t dimensions, const std::string& name, const char* shape)
{
    if (dimensions > 2)
        throw BadInput(name + " must be an " + shape + " matrix, not an array of " + std::to_string(dimensions) +
                       " dimensions.");
}

// The host's refusal of a matrix that is not double, with the remedy:
// integer, single and logical data convert without loss.
template <class Read>
host::MatrixView double_matrix(Read read, const std::string& name)
{
    try {
        return read();
    } catch (const BadInput& e) {
        throw BadInput(std::string(e.what()) + " Convert integer, single or logical data with double(" + name + ").");
    }
}

void check_dims(std::size_t cols, const std::string& name)
{
    if (cols < 1 || cols > 3)
        throw BadInput(name + " must have 1, 2 or 3 columns (one per dimension), not " + std::to_string(cols) +
                       ".");
}

// Every coordinate finite; `name` and the first row number name the culprit.
void check_coordinates(const host::MatrixView& m, const std::string& name)
{
    for (std::size_t j = 0; j < m.cols; ++j)
        for (std::size_t i = 0; i < m.rows; ++i)
            if (!(std::fabs(m.at(i, j)) <= track::COORDINATE_LIMIT))
                throw BadInput(name + " must hold finite coordinates of magnitude at most 1e300: row " +
                               row_text(i) + " holds " + value_text(m.at(i, j)) + ".");
}

void check_frames(const host::MatrixView& frame)
{
    for (std::size_t i = 0; i < frame.size(); ++i) {
        const double f = frame.data[i];
        if (!std::isfinite(f) || std::floor(f) != f || std::fabs(f) > track::FRAME_LIMIT)
            throw BadInput("frame must hold whole numbers (of magnitude at most 2^53): element " + row_text(i) +
                           " is " + value_text(f) + ".");
    }
}

std::string lower_text(std::string text)
{
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

bool is_text_value(const host::Call& call, int i)
{
    return (call.is_text(i) && call.rows(i) <= 1) || call.is_string_scalar(i);
}

// An option's value as the host holds it, in the form the option table
// checks; what no option could take is refused in the table's words.
track::OptionValue host_value(const host::Call& call, int i, const track::OptionSpec& spec)
{
    if (is_text_value(call, i)) return call.text(i);
    const std::size_t n = call.rows(i) * call.cols(i);
    if (call.is_cell(i) || call.is_text(i) || n == 0 || call.dimensions(i) > 2) track::refuse(spec, spec.name);
    if (n == 1) {
        double v = 0;
        try {
            v = call.scalar(i, spec.name);
        } catch (const BadInput&) {
            track::refuse(spec, spec.name);
        }
        if (call.is_logical(i)) return v != 0;
        return v;
    }
    // Several numbers: one per axis or one per feature, for the options that take them.
    if ((spec.kind != track::OptionKind::distance && spec.kind != track::OptionKind::weights) || (call.rows(i) != 1 && call.cols(i) != 1) || call.is_logical(i))
        track::refuse(spec, spec.name);
    try {
        const host::MatrixView m = call.matrix(i, spec.name);
        return std::vector<double>(m.data, m.data + m.size());
    } catch (const BadInput&) {
        track::refuse(spec, spec.name);
    }
}

std::string option_names()
{
    std::string text;
    for (const track::OptionSpec& spec : track::option_table())
        if (!spec.required) text += (text.empty() ? "" : ", ") + std::string(spec.name);
    return text + ", Features";
}

// 'Features': N x k numbers; their shape and values are the core's to check.
Features read_features(const host::Call& call, int i)
{
    const std::string name = "Features";
    if (call.is_cell(i) || call.is_text(i) || call.is_struct(i) || call.is_logical(i))
        throw BadInput(name + " must be a numeric matrix, one row per detection and one column per feature.");
    check_matrix(call.dimensions(i), name, "N x k");
    Features f;
    f.given = true;
    f.rows = call.rows(i);
    f.columns = call.cols(i);
    if (f.rows * f.columns == 0) return f;
    const host::MatrixView m = double_matrix([&] { return call.matrix(i, name); }, name);
    f.values.assign(m.data, m.data + m.size());
    return f;
}

// Name-value pairs from input `first` on, each checked as it comes, so that
// a value given twice is checked both times; the later one counts.
void read_options(const host::Call& call, int first, track::TrackOptions& options, Features& features)
{
    for (int i = first; i < call.input_count(); i += 2) {
        // Argument positions in messages count from 1, as the user does.
        if (!is_text_value(call, i))
            throw BadInput("argument " + std::to_string(i + 1) + " must be an option name (text, such as 'MaxGap').");
        const std::string name = call.text(i);
        if (lower_text(name) == "features") {
            if (i + 1 >= call.input_count()) throw BadInput("option 'Features' has no value.");
            features = read_features(call, i + 1);
            continue;
        }
        const track::OptionSpec* spec = track::find_option(name, track::Spelling::octave);
        if (spec == nullptr || spec->required)
            throw BadInput("unknown option '" + name + "' (the options are " + option_names() + ").");
        if (i + 1 >= call.input_count()) throw BadInput("option '" + std::string(spec->name) + "' has no value.");
        track::set_option(options, *spec, host_value(call, i + 1, *spec), spec->name);
    }
}

// MaxDistance, positional: in the cell form a numeric vector there is
// usually a frame vector given as in the matrix form.
void read_max_distance(const host::Call& call, int i, bool cell, track::TrackOptions& options)
{
    const track::OptionSpec& spec = track::option("MaxDistance");
    try {
        track::set_option(options, spec, host_value(call, i, spec), spec.name);
    } catch (const BadInput& e) {
        if (cell && !call.is_text(i) && call.rows(i) * call.cols(i) > 3)
            throw BadInput(std::string(e.what()) +
                           " The cell form takes MaxDistance second: flowtrack(C, MaxDistance, ...).");
        throw;
    }
}

// Without divisions and merges no branch has a parent: the table is 0 x 2
// rather than K rows of zeros.
std::size_t parent_rows(const track::TrackResult& result)
{
    return result.divisions == 0 && result.merges == 0 ? 0 : result.parents.size();
}

std::vector<double> parent_table(const track::TrackResult& result)
{
    const std::size_t k = parent_rows(result);
    std::vector<double> table(2 * k);
    for (std::size_t b = 0; b < k; ++b) {
        table[b] = result.parents[b][0];
        table[b + k] = result.parents[b][1];
    }
    return table;
}

// info.model: what the measured costs believed; only `measured` (false)
// with fixed costs.
host::StructValue model_struct(const track::TrackModel& m, std::size_t rows)
{
    host::StructValue model;
    model.add_number("measured", m.measured ? 1 : 0);
    if (!m.measured) return model;
    model.add_number("passes", m.passes);
    model.add_matrix("step_scale", 1, m.step_scale.size(), std::vector<double>(m.step_scale));
    model.add_matrix("directed_step_scale", 1, m.directed_step_scale.size(), std::vector<double>(m.directed_step_scale));
    model.add_number("directed_share", m.directed_share);
    model.add_number("speed", m.speed);
    model.add_number("speed_spread", m.speed_spread);
    model.add_number("miss_rate", m.miss_rate);
    model.add_number("gap_rate", m.gap_rate);
    model.add_number("gap_continue", m.gap_continue);
    model.add_number("end_rate", m.end_rate);
    model.add_number("clutter_rate", m.clutter_rate);
    model.add_number("near_gate_share", m.near_gate_share);
    model.add_matrix("search_range", 1, m.search_range.size(), std::vector<double>(m.search_range));
    model.add_number("end_cost", m.end_cost);
    model.add_number("gap_cost", m.gap_cost);
    model.add_number("gap_open_cost", m.gap_open_cost);
    model.add_number("log_gap_cost", m.log_gap_cost);
    model.add_matrix("velocity", rows, rows == 0 ? 0 : m.velocity.size() / rows, std::vector<double>(m.velocity));
    model.add_matrix("feature_weights", 1, m.feature_weights.size(), std::vector<double>(m.feature_weights));
    model.add_matrix("feature_step_scale", 1, m.feature_step_scale.size(), std::vector<double>(m.feature_step_scale));
    return model;
}

}  // namespace

void ConsoleLines::print(std::string_view line)
{
    if (std::this_thread::get_id() != owner_) {
        const std::lock_guard<std::mutex> lock(pending_mutex_);
        pending_ += line;
        return;
    }
    flush();
    call_.print(line);
}

void ConsoleLines::flush()
{
    std::string lines;
    {
        const std::lock_guard<std::mutex> lock(pending_mutex_);
        lines.swap(pending_);
    }
    if (!lines.empty()) call_.print(lines);
}

track::Detections Movie::detections() const
{
    track::Detections d;
    d.count = count_;
    d.dims = dims_;
    d.coords = gathered_coords_.empty() ? coords_ : gathered_coords_.data();
    d.frames = gathered_frames_.empty() ? frames_ : gathered_frames_.data();
    return d;
}

Movie Movie::from_matrices(const host::Call& call)
{
    const host::MatrixView x = double_matrix([&] { return call.matrix(0, "X"); }, "X");
    const host::MatrixView frame = double_matrix([&] { return call.matrix(1, "frame"); }, "frame");
    Movie m;
    check_matrix(call.dimensions(0), "X", "N x d");
    // Detections as columns (d x N) is a common slip: name the remedy.
    if (x.rows >= 1 && x.rows <= 3 && x.cols > 3 && frame.size() == x.cols)
        throw BadInput("X must have one row per detection: it is " + std::to_string(x.rows) + " x " +
                       std::to_string(x.cols) + ", with a column per element of frame (use X').");
    if (x.rows > 0) check_dims(x.cols, "X");
    if (frame.size() != x.rows || (frame.rows != 1 && frame.cols != 1 && x.rows > 0))
        throw BadInput("frame must be a vector with one element per row of X (" + std::to_string(x.rows) + ").");
    check_coordinates(x, "X");
    check_frames(frame);
    m.count_ = x.rows;
    m.dims_ = x.rows > 0 ? static_cast<int>(x.cols) : 2;
    m.coords_ = x.data;
    m.frames_ = frame.data;
    return m;
}

Movie Movie::from_cell(const host::Call& call)
{
    // A 1 x 2 x 2 cell has one row and "4 columns": not a vector either.
    if ((call.rows(0) > 1 && call.cols(0) > 1) || call.dimensions(0) > 2)
        throw BadInput("C must be a vector cell array, one N_k x d matrix per frame.");
    const std::size_t frames = call.cell_count(0);
    std::vector<host::MatrixView> elements;
    elements.reserve(frames);
    std::size_t count = 0;
    std::size_t dims = 0;
    std::size_t first_full = 0;
    for (std::size_t k = 0; k < frames; ++k) {
        const std::string name = "C{" + std::to_string(k + 1) + "}";
        const host::MatrixView e = double_matrix([&] { return call.cell_matrix(0, k, name); }, name);
        if (e.rows > 0) {
            check_matrix(call.cell_dimensions(0, k), name, "N_k x d");
            check_dims(e.cols, name);
            if (dims == 0) {
                dims = e.cols;
                first_full = k;
            } else if (e.cols != dims) {
                throw BadInput(name + " has " + std::to_string(e.cols) + " columns where C{" +
                               std::to_string(first_full + 1) + "} has " + std::to_string(dims) +
                               ": every frame needs the same dimensions.");
            }
            check_coordinates(e, name);
            count += e.rows;
        }
        elements.push_back(e);
    }
    Movie m;
    m.count_ = count;
    m.dims_ = dims > 0 ? static_cast<int>(dims) : 2;
    if (count == 0) return m;
    // Column-major over all rows: coordinate j of gathered row r.
    m.gathered_coords_.resize(count * dims);
    m.gathered_frames_.resize(count);
    std::size_t row = 0;
    for (std::size_t k = 0; k < frames; ++k) {
        const host::MatrixView& e = elements[k];
        for (std::size_t i = 0; i < e.rows; ++i, ++row) {
            for (std::size_t j = 0; j < dims; ++j) m.gathered_coords_[row + j * count] = e.at(i, j);
            m.gathered_frames_[row] = static_cast<double>(k + 1);
        }
    }
    return m;
}

// u-track's movieInfo: element t is frame t, its detections the rows of
// xCoord, yCoord and (3-D) zCoord, whose first column is the coordinate
// and the second its uncertainty; amp is not needed for linking.
Movie Movie::from_movie_info(const host::Call& call)
{
    if (!call.has_field(0, "xCoord") || !call.has_field(0, "yCoord"))
        throw BadInput("movieInfo must have the fields xCoord and yCoord (and zCoord in 3-D), one struct per frame.");
    const std::size_t frames = call.struct_count(0);
    const auto field = [&](std::size_t t, const char* name) {
        return call.field_matrix(0, t, name, "movieInfo(" + row_text(t) + ")." + name);
    };
    std::size_t count = 0;
    bool has_z = false;
    for (std::size_t t = 0; t < frames; ++t) {
        count += field(t, "xCoord").rows;
        has_z = has_z || (call.has_field(0, "zCoord") && field(t, "zCoord").rows > 0);
    }
    const std::vector<const char*> names = has_z ? std::vector<const char*>{"xCoord", "yCoord", "zCoord"}
                                                 : std::vector<const char*>{"xCoord", "yCoord"};
    Movie m;
    m.count_ = count;
    m.dims_ = static_cast<int>(names.size());
    m.gathered_coords_.resize(count * names.size());
    m.gathered_frames_.resize(count);
    std::size_t first = 0;
    for (std::size_t t = 0; t < frames; ++t) {
        const std::size_t rows = field(t, "xCoord").rows;
        for (std::size_t j = 0; j < names.size(); ++j) {
            const host::MatrixView c = field(t, names[j]);
            const std::string name = "movieInfo(" + row_text(t) + ")." + names[j];
            if (c.rows != rows || (rows > 0 && c.cols < 1))
                throw BadInput(name + " must have one row per detection of movieInfo(" + row_text(t) + ").xCoord (" +
                               std::to_string(rows) + "), not " + std::to_string(c.rows) + ".");
            check_coordinates({c.rows, std::min<std::size_t>(c.cols, 1), c.data}, name);
            for (std::size_t i = 0; i < rows; ++i) m.gathered_coords_[first + i + j * count] = c.at(i, 0);
        }
        for (std::size_t i = 0; i < rows; ++i) m.gathered_frames_[first + i] = static_cast<double>(t + 1);
        first += rows;
    }
    return m;
}

Arguments read_arguments(const host::Call& call)
{
    if (call.output_count() > max_results) throw BadInput("at most three results: ids, links and info.");
    const bool cell = call.input_count() >= 1 && call.is_cell(0);
    const bool movie_info = call.input_count() >= 1 && call.is_struct(0);
    const int positional = cell || movie_info ? 2 : 3;
    if (call.input_count() < positional)
        throw BadInput(cell         ? "the cell form needs two inputs before the options: C and MaxDistance."
                       : movie_info ? "the movieInfo form needs two inputs before the options: movieInfo and MaxDistance."
                                    : "the function needs X, frame and MaxDistance (or a cell array C and MaxDistance).");
    Arguments a{cell ? Movie::from_cell(call) : movie_info ? Movie::from_movie_info(call) : Movie::from_matrices(call), {}, {}};
    // Options may come as a struct first, as MATLAB users often pass them
    // (opts.MaxGap = 2), then as name-value pairs, which count last.
    int first = positional;
    std::unique_ptr<const host::Call> fields;
    if (call.input_count() > positional && call.is_struct(positional)) {
        fields = host::struct_as_options(call, positional);
        if (!fields) throw BadInput("argument " + std::to_string(positional + 1) +
                                    " must be one struct of options (opts.MaxGap = 2), not a struct array.");
        ++first;
    }
    if (cell && call.input_count() > first && !is_text_value(call, first))
        throw BadInput("argument " + std::to_string(first + 1) +
                       " must be an option name (text, such as 'MaxGap'); the cell form takes MaxDistance "
                       "second: flowtrack(C, MaxDistance, ...).");
    read_max_distance(call, positional - 1, cell, a.options);
    if (fields) read_options(*fields, 0, a.options, a.features);
    read_options(call, first, a.options, a.features);
    return a;
}

track::Detections Arguments::detections() const
{
    track::Detections d = movie.detections();
    d.features_given = features.given;
    d.features = features.values.empty() ? nullptr : features.values.data();
    d.feature_rows = features.rows;
    d.feature_count = features.columns;
    return d;
}

void write_results(host::Call& call, const track::TrackResult& result)
{
    const std::size_t n = result.ids.size();
    const host::ResultView ids = call.make_result(0, n, 1);
    for (std::size_t i = 0; i < n; ++i) ids.data[i] = result.ids[i];
    if (call.output_count() < 2) return;

    const std::size_t l = result.links.size();
    const host::ResultView links = call.make_result(1, l, 3);
    for (std::size_t k = 0; k < l; ++k) {
        const track::TrackLink& link = result.links[k];
        links.data[k] = static_cast<double>(link.from + 1);
        links.data[k + l] = static_cast<double>(link.to + 1);
        links.data[k + 2 * l] = link.cost;
    }
    if (call.output_count() < 3) return;

    host::StructValue time;
    time.add_number("candidates", result.time_candidates);
    time.add_number("solve", result.time_solve);
    time.add_number("numbering", result.time_numbering);
    time.add_number("model", result.time_model);
    host::StructValue info;
    info.add_number("tracks", static_cast<double>(result.tracks));
    info.add_number("links", static_cast<double>(l));
    info.add_number("gaps_closed", static_cast<double>(result.gaps_closed));
    info.add_number("divisions", static_cast<double>(result.divisions));
    info.add_number("merges", static_cast<double>(result.merges));
    info.add_number("total_cost", result.total_cost);
    info.add_number("candidates", static_cast<double>(result.candidates));
    info.add_number("largest_part", static_cast<double>(result.largest_part));
    info.add_matrix("parents", parent_rows(result), 2, parent_table(result));
    info.add_struct("time", std::move(time));
    info.add_struct("model", model_struct(result.model, n));
    call.make_struct_result(2, info);
}

}  // namespace flowlink::tools::flowtrack
