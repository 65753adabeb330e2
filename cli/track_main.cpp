// flowlink-track: a CSV table of detections of a whole movie in, the same
// table with a track number per detection out.
#include <cstdio>
#include <deque>
#include <string>
#include <string_view>

#include "cli/command.hpp"
#include "cli/dimacs_input.hpp"
#include "cli/failure.hpp"
#include "cli/output_file.hpp"
#include "cli/track_arguments.hpp"
#include "cli/track_table.hpp"
#include "common/errors.hpp"
#include "track/flowtrack.hpp"
#include "track/windows.hpp"
#include "track/formats.hpp"

namespace {

using namespace flowlink;

constexpr std::string_view NAME = "flowlink-track";

void message(std::string_view text)
{
    std::string line(NAME);
    line += ": ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

track::TrackHooks hooks()
{
    track::TrackHooks hooks;
    hooks.spelling = track::Spelling::cli;
    hooks.print = [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    };
    return hooks;
}

// The table as read with the track columns (the default), or another
// tool's file of the same tracks.
std::string output_text(const cli::TrackArguments& args, const cli::DetectionTable& table,
                        const track::Detections& detections, const track::TrackResult& result)
{
    const bool parents = args.options.divisions || args.options.merges;
    if (args.output_format == track::TrackFormat::csv) return cli::write_table(table, result, parents);
    track::WriteOptions options;
    options.parents = parents;
    options.source = args.input == "-" ? "the standard input" : args.input;
    std::string text;
    track::write_tracks(text, args.output_format, detections, result, options);
    return text;
}

int run(const cli::TrackArguments& args)
{
    const bool parents = args.options.divisions || args.options.merges;
    const std::string text = cli::read_input(args.input, true);
    const cli::DetectionTable table = cli::read_table(text, args.table, parents);
    track::Detections detections;
    detections.count = table.frames.size();
    detections.dims = table.dims;
    detections.coords = table.coords.data();
    detections.frames = table.frames.data();
    detections.features_given = args.table.features_given;
    detections.features = table.features.data();
    detections.feature_rows = detections.count;
    detections.feature_count = table.feature_count;
    const track::TrackResult result = track::track_movie(detections, args.options, hooks());
    for (const track::Notice& warning : result.warnings) message("warning: " + warning.text);
    cli::write_output(args.output, output_text(args, table, detections, result));
    return cli::SOLVED;
}

// With --window the table is a stream: read a row, and write each row as
// soon as its window has decided it, so that memory holds about a window.
int run_windows(const cli::TrackArguments& args)
{
    const bool parents = args.options.divisions || args.options.merges;
    const cli::Input opened = cli::open_input(args.input);
    cli::TableStream input(opened.file, opened.name, args.table, parents);
    const cli::DetectionTable& shape = input.shape();
    cli::OutputWriter output(args.output);
    std::string out;
    cli::append_head(out, shape);
    // The rows read and not yet decided, oldest first.
    std::deque<std::string> pending;
    track::WindowSink sink;
    sink.decided = [&](std::uint64_t, std::uint64_t track, const std::array<std::uint64_t, 2>& branch_parents) {
        cli::append_row(out, shape, pending.front(), track, parents ? &branch_parents : nullptr);
        pending.pop_front();
        constexpr std::size_t PIECE = std::size_t{1} << 20;
        if (out.size() >= PIECE) {
            output.write(out);
            out.clear();
        }
    };
    const track::TrackHooks stream_hooks = hooks();
    track::WindowStream stream(shape.dims, args.options, stream_hooks, std::move(sink), shape.feature_count);
    cli::StreamRow row;
    while (input.next(row)) {
        pending.emplace_back(row.raw);
        try {
            stream.push(static_cast<std::int64_t>(row.frame), row.position.data(), row.features.data());
        } catch (const BadInput& e) {
            throw BadInput("line " + std::to_string(row.line) + ": " + e.what() +
                           " With --window the table is read as a stream: sort it by frame first.");
        }
    }
    stream.finish();
    for (const track::Notice& warning : stream.totals().warnings) message("warning: " + warning.text);
    output.write(out);
    output.finish();
    return cli::SOLVED;
}

}  // namespace

int main(int argc, char* argv[])
{
    try {
        const cli::TrackArguments args = cli::parse_track_arguments(argc, argv);
        if (args.help) {
            const std::string help = cli::track_help();
            std::fwrite(help.data(), 1, help.size(), stdout);
            return std::fflush(stdout) == 0 ? cli::SOLVED : cli::BAD_INPUT;
        }
        // Other formats than the table need the whole movie: windows in memory then.
        const bool stream = args.options.window > 0 && args.output_format == track::TrackFormat::csv;
        return stream ? run_windows(args) : run(args);
    } catch (...) {
        cli::Failure failure = cli::current_failure();
        if (failure.status == cli::BAD_USAGE) {
            if (!failure.text.empty() && failure.text.back() == '.') failure.text.pop_back();
            failure.text += " (see flowlink-track --help)";
        }
        message(failure.text);
        return failure.status;
    }
}
