// flowlink-track: a CSV table of detections of a whole movie in, the same
// table with a track number per detection out.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "cli/command.hpp"
#include "cli/dimacs_input.hpp"
#include "cli/track_table.hpp"
#include "common/errors.hpp"
#include "track/flowtrack.hpp"
#include "track/movie.hpp"

namespace {

using namespace flowlink;

constexpr std::string_view NAME = "flowlink-track";

constexpr std::string_view HELP = R"(Usage: flowlink-track IN.csv OUT.csv --max-distance R [options]
       flowlink-track - - --max-distance R ...   standard input and output

Links the detections of a whole movie into tracks by one exact minimum-cost
flow: every detection gets a track number, with gaps closed over up to
--max-gap missing frames and, if asked, divisions and merges.

IN is a CSV table with a header line naming a column frame (whole numbers)
and x, and optionally y and z (names in any case and order; other columns
are kept). OUT is IN, field for field and row for row, with a column track
appended (1..K, numbered by each track's first detection, by frame then
row), and parent1, parent2 with --divisions or --merges (the tracks a track
starts from, 0 where none).

Options:
  --max-distance R     gate for a link over one frame (required, > 0)
  --max-gap G          frames a link may skip (default 0)
  --motion M           brownian (default; gate R sqrt(g) over g frames),
                       linear (gate R g), or drift (a second pass around
                       each track's mean velocity)
  --end-cost E         cost of a track's start and end, E/2 each, in units
                       of R^2 (default {end_cost})
  --gap-cost C         cost per skipped frame (default {gap_cost})
  --divisions          a detection may have two successors
  --division-cost D    cost of a second successor (default {division_cost})
  --merges             a detection may have two predecessors
  --merge-cost M       cost of a second predecessor (default {merge_cost})
  --max-candidates N   refuse more candidate links than N (default: what
                       the machine's memory holds)
  --threads N          worker threads (default: the machine's cores; the
                       result is the same for any number)
  --verbose            stage timings on the standard error
  --help               this text

A link from frame f to f+g costs d^2/(g R^2) (brownian; d^2/(g^2 R^2) for
linear) + C (g - 1); the tracks minimise the links' costs plus the starts',
ends', divisions' and merges' costs, exactly (costs at a resolution of
1e-6 R^2).

Exit status: 0 done; 1 the input cannot be read or is malformed (the message
gives its line and column), or the output cannot be written; 2 wrong
arguments; 4 out of memory, or more candidate links than memory allows.
)";

// The help text with the tracker's defaults in place of their names.
std::string help_text()
{
    const track::TrackOptions defaults;
    std::string text(HELP);
    const auto put = [&](std::string_view name, double value) {
        char number[32];
        const auto [end, error] = std::to_chars(number, number + sizeof number, value);
        (void)error;
        const std::string key = "{" + std::string(name) + "}";
        const std::size_t at = text.find(key);
        if (at != std::string::npos) text.replace(at, key.size(), std::string(number, end));
    };
    put("end_cost", defaults.end_cost);
    put("gap_cost", defaults.gap_cost);
    put("division_cost", defaults.division_cost);
    put("merge_cost", defaults.merge_cost);
    return text;
}

void message(std::string_view text)
{
    std::string line(NAME);
    line += ": ";
    line += text;
    line += '\n';
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
}

// A core message with the options named as this tool's flags.
std::string flag_names(std::string text)
{
    for (const auto& [option, flag] : {std::pair<std::string_view, std::string_view>{"MaxDistance", "--max-distance"},
                                       {"MaxGap", "--max-gap"},
                                       {"MaxCandidates", "--max-candidates"}})
        for (std::size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + flag.size()))
            text.replace(at, option.size(), flag);
    return text;
}

struct UsageError {
    std::string text;
};

// The value of a flag read whole as a Number (a leading '+' allowed), or a
// usage error that says what the flag needs.
template <class Number>
Number flag_value(std::string_view flag, std::string_view value, std::string_view needs)
{
    Number number{};
    std::string_view text = value;
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size())
        throw UsageError{std::string(flag) + " needs " + std::string(needs) + ", not '" + std::string(value) + "'"};
    return number;
}

double number_argument(std::string_view flag, std::string_view value)
{
    return flag_value<double>(flag, value, "a number");
}

long long whole_argument(std::string_view flag, std::string_view value)
{
    return flag_value<long long>(flag, value, "a whole number");
}

struct Arguments {
    std::string_view input;
    std::string_view output;
    track::TrackOptions options;
    bool help = false;
};

Arguments parse_arguments(int argc, const char* const argv[])
{
    Arguments args;
    std::vector<std::string_view> files;
    bool have_distance = false;
    bool options_end = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (options_end || arg == "-" || arg.size() < 2 || arg.front() != '-') {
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
        const auto value = [&]() -> std::string_view {
            if (inline_value) return *inline_value;
            if (i + 1 >= argc) throw UsageError{std::string(flag) + " needs a value"};
            return argv[++i];
        };
        const auto no_value = [&] {
            if (inline_value) throw UsageError{std::string(flag) + " takes no value"};
        };
        auto& o = args.options;
        if (flag == "--max-distance") {
            o.max_distance = number_argument(flag, value());
            have_distance = true;
        } else if (flag == "--max-gap") {
            const long long gap = whole_argument(flag, value());
            if (gap < 0 || gap > 1000000000) throw UsageError{"--max-gap must be a whole number from 0 to 1e9"};
            o.max_gap = static_cast<int>(gap);
        } else if (flag == "--motion") {
            const std::string_view motion = value();
            if (motion == "brownian")
                o.motion = track::Motion::brownian;
            else if (motion == "linear")
                o.motion = track::Motion::linear;
            else if (motion == "drift")
                o.motion = track::Motion::drift;
            else
                throw UsageError{"--motion must be brownian, linear or drift, not '" + std::string(motion) + "'"};
        } else if (flag == "--end-cost") {
            o.end_cost = number_argument(flag, value());
        } else if (flag == "--gap-cost") {
            o.gap_cost = number_argument(flag, value());
        } else if (flag == "--division-cost") {
            o.division_cost = number_argument(flag, value());
        } else if (flag == "--merge-cost") {
            o.merge_cost = number_argument(flag, value());
        } else if (flag == "--max-candidates") {
            const long long limit = whole_argument(flag, value());
            if (limit < 1) throw UsageError{"--max-candidates must be a whole number at least 1"};
            o.max_candidates = static_cast<std::size_t>(limit);
        } else if (flag == "--threads") {
            const long long threads = whole_argument(flag, value());
            if (threads < 1 || threads > 1024) throw UsageError{"--threads must be a whole number from 1 to 1024"};
            o.threads = static_cast<unsigned>(threads);
        } else if (flag == "--divisions") {
            no_value();
            o.divisions = true;
        } else if (flag == "--merges") {
            no_value();
            o.merges = true;
        } else if (flag == "--verbose") {
            no_value();
            o.verbose = true;
        } else {
            throw UsageError{"unknown option " + std::string(flag)};
        }
    }
    if (files.size() < 2) throw UsageError{files.empty() ? "no input and output files" : "no output file"};
    if (files.size() > 2) throw UsageError{"more than one input and one output file"};
    if (!have_distance) throw UsageError{"--max-distance is required"};
    track::ArgumentNames names;
    names.max_distance = "--max-distance";
    names.max_gap = "--max-gap";
    names.end_cost = "--end-cost";
    names.gap_cost = "--gap-cost";
    names.division_cost = "--division-cost";
    names.merge_cost = "--merge-cost";
    try {
        track::check_options(args.options, names);
    } catch (const BadInput& e) {
        std::string text = e.what();
        if (!text.empty() && text.back() == '.') text.pop_back();
        throw UsageError{text};
    }
    args.input = files[0];
    args.output = files[1];
    return args;
}

void write_file(std::FILE* file, const std::string& text, const std::string& name)
{
    const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
    const int saved = errno;
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) throw FileError("cannot write " + name + ": " + std::strerror(written ? errno : saved));
}

// Writes `text` to `path`; "-" is the standard output. A regular file (or a
// new one) is written through a temporary file beside it and renamed, so a
// failed write leaves no partial table; through a symbolic link the file it
// names is replaced, not the link. Anything else (a device such as
// /dev/null, a pipe) is written in place: renaming over it would replace it.
void write_output(std::string_view path, const std::string& text)
{
    if (path == "-") {
        if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0)
            throw FileError(std::string("cannot write the output: ") + std::strerror(errno));
        return;
    }
    namespace fs = std::filesystem;
    fs::path target{std::string(path)};
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(target, error))) {
        const fs::path resolved = fs::weakly_canonical(target, error);
        if (!error) target = resolved;
    }
    const fs::file_status status = fs::status(target, error);
    if (fs::exists(status) && !fs::is_regular_file(status)) {
        std::FILE* file = std::fopen(target.string().c_str(), "wb");
        if (file == nullptr) throw FileError("cannot open " + target.string() + ": " + std::strerror(errno));
        write_file(file, text, target.string());
        return;
    }
    fs::path temporary = target;
    temporary += ".flowlink-track.tmp";
    std::FILE* file = std::fopen(temporary.string().c_str(), "wb");
    if (file == nullptr) throw FileError("cannot create " + temporary.string() + ": " + std::strerror(errno));
    try {
        write_file(file, text, target.string());
    } catch (...) {
        fs::remove(temporary, error);
        throw;
    }
    fs::rename(temporary, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw FileError("cannot write " + target.string() + ": " + error.message());
    }
}

int run(const Arguments& args)
{
    const bool parents = args.options.divisions || args.options.merges;
    const std::string text = cli::read_input(args.input);
    const cli::DetectionTable table = cli::read_table(text, parents);
    track::Detections detections;
    detections.count = table.frames.size();
    detections.dims = table.dims;
    detections.coords = table.coords.data();
    detections.frames = table.frames.data();
    track::TrackHooks hooks;
    hooks.print = [](std::string_view line) {
        std::fwrite(line.data(), 1, line.size(), stderr);
        std::fflush(stderr);
    };
    const track::TrackResult result = track::track_movie(detections, args.options, hooks);
    write_output(args.output, cli::write_table(table, result, parents));
    return cli::SOLVED;
}

}  // namespace

int main(int argc, char* argv[])
{
    Arguments args;
    try {
        args = parse_arguments(argc, argv);
    } catch (const UsageError& e) {
        message(e.text + " (see flowlink-track --help)");
        return cli::BAD_USAGE;
    }
    if (args.help) {
        const std::string help = help_text();
        std::fwrite(help.data(), 1, help.size(), stdout);
        return std::fflush(stdout) == 0 ? cli::SOLVED : cli::BAD_INPUT;
    }
    try {
        return run(args);
    } catch (const BadInput& e) {
        message(e.what());
        return cli::BAD_INPUT;
    } catch (const FileError& e) {
        message(e.what());
        return cli::BAD_INPUT;
    } catch (const OutOfMemory& e) {
        message(flag_names(e.what()));
        return cli::FAILED;
    } catch (const std::bad_alloc&) {
        message("out of memory");
        return cli::FAILED;
    } catch (const std::exception& e) {
        message(std::string("internal error: ") + e.what());
        return cli::FAILED;
    }
}
