// flowlink_bench: times the peers and the project on benchmark instances.
//
//   flowlink_bench [--csv FILE] [--work DIR] [--min-runs N] [--max-runs N]
//                  [--min-time S] [--long-run S] [--peer-file auto|standin|tool]
//                  [--no-project | --no-peers] INSTANCE_DIR...
//   flowlink_bench --digests FILE [--work DIR] INSTANCE_DIR...
//       one whole call of each instance's tool, no timing: FILE gets a line
//       per instance with digests of the result and of the network file,
//       to compare two builds of the tools
//
// For each instance folder (made by flowlink_benchgen): when the project's
// tools are built in, one whole call of the tool writes its network file in
// the work folder, which is kept as tool.dimacs and is the file every solver
// reads; otherwise the solvers read the stand-in standin.dimacs. Each solver
// reads and solves the file, each tool runs stage by stage and as a whole
// call, all repeated (median and minimum of the runs), with the peak heap
// bytes of a run; --no-project times the peers alone. All flow values (or
// total costs) of one instance must agree, or the benchmark fails with exit
// status 1. --no-peers times the project alone (for profiling).
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "bench/entries.hpp"
#include "bench/heap_counter.hpp"
#include "bench/link_networks.hpp"

namespace fs = std::filesystem;
using namespace flowlink::bench;

namespace flowlink::bench {

std::vector<SolverEntry> peer_solvers()
{
    return {{"boost push_relabel_max_flow", "peer", false, boost_push_relabel},
            {"boost boykov_kolmogorov_max_flow", "peer", false, boost_boykov_kolmogorov},
            {"lemon Preflow", "peer", false, lemon_preflow},
            {"lemon NetworkSimplex", "peer", true, lemon_network_simplex},
            {"lemon CostScaling", "peer", true, lemon_cost_scaling}};
}

}  // namespace flowlink::bench

namespace {

struct Policy {
    int min_runs = 3;
    int max_runs = 15;
    double min_time = 1.0;  // seconds of runs before stopping, past min_runs
    double long_run = 10.0;  // a first run longer than this is not repeated
    std::string peer_file = "auto";
};

struct Measurement {
    std::vector<std::string> stages;
    std::vector<std::vector<double>> seconds;  // [stage][run]
    std::vector<double> totals;               // per run
    std::size_t peak_bytes = 0;
    double value = 0;
};

double median(std::vector<double> v)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

double minimum(const std::vector<double>& v) { return v.empty() ? 0 : *std::min_element(v.begin(), v.end()); }

// Repeats once() (returning per-stage seconds and a value) under the policy;
// every run must give the same value.
// One timed series (a peer, the engine, the tool's stages or its whole
// call): runs it once per call of step() while it still wants runs.
class Series {
public:
    using Once = std::function<std::pair<std::vector<double>, double>()>;
    Series(std::vector<std::string> stages, Once once) : once_(std::move(once))
    {
        m_.stages = std::move(stages);
        m_.seconds.assign(m_.stages.size(), {});
    }

    bool wants_runs(const Policy& policy) const
    {
        const auto runs = static_cast<int>(m_.totals.size());
        if (runs == 0) return true;
        if (runs >= policy.max_runs) return false;
        if (runs == 1 && m_.totals[0] > policy.long_run) return false;
        return runs < policy.min_runs || spent_ < policy.min_time;
    }

    void step()
    {
        const std::size_t base = heap::current();
        heap::reset_peak();
        const auto [seconds, value] = once_();
        m_.peak_bytes = std::max(m_.peak_bytes, heap::peak() - base);
        double total = 0;
        for (std::size_t s = 0; s < m_.stages.size(); ++s) {
            m_.seconds[s].push_back(seconds[s]);
            total += seconds[s];
        }
        if (m_.totals.empty()) m_.value = value;
        else if (value != m_.value) throw std::runtime_error("a repeated run gave another result");
        m_.totals.push_back(total);
        spent_ += total;
    }

    const Measurement& measurement() const { return m_; }

private:
    Once once_;
    Measurement m_;
    double spent_ = 0;
};

// The series of one instance in rounds, one run of each series a round,
// so that a slow spell of a shared machine falls on all of them alike.
void run_rounds(std::vector<Series*> series, const Policy& policy)
{
    for (;;) {
        bool any = false;
        for (Series* s : series) {
            if (!s->wants_runs(policy)) continue;
            s->step();
            any = true;
        }
        if (!any) return;
    }
}

class Csv {
public:
    explicit Csv(const fs::path& path) : file_(std::fopen(path.c_str(), "w"))
    {
        if (!file_) throw std::runtime_error("cannot write " + path.string());
        std::fputs("instance,tool,target_arcs,arcs,nodes,solver,role,stage,runs,median_s,min_s,peak_bytes,"
                   "bytes_per_arc,value,value_kind\n",
                   file_);
    }
    ~Csv() { std::fclose(file_); }
    Csv(const Csv&) = delete;
    Csv& operator=(const Csv&) = delete;

    void rows(const Meta& meta, const std::string& instance, const std::string& solver, const std::string& role,
              const Measurement& m, const std::string& total_stage, const char* value_kind)
    {
        const double arcs = std::stod(meta.at("arcs"));
        // A measurement of one stage has no separate total row.
        const std::size_t rows = m.stages.size() == 1 ? 1 : m.stages.size() + 1;
        for (std::size_t s = 0; s < rows; ++s) {
            const bool total = s == m.stages.size();
            const auto& samples = total ? m.totals : m.seconds[s];
            std::fprintf(file_, "%s,%s,%s,%s,%s,%s,%s,%s,%zu,%.6g,%.6g,%zu,%.1f,%.17g,%s\n", instance.c_str(),
                         meta.at("tool").c_str(), meta.at("target_arcs").c_str(), meta.at("arcs").c_str(),
                         meta.at("nodes").c_str(), solver.c_str(), role.c_str(),
                         total ? total_stage.c_str() : m.stages[s].c_str(), samples.size(), median(samples),
                         minimum(samples), m.peak_bytes, static_cast<double>(m.peak_bytes) / arcs, m.value, value_kind);
        }
        std::fflush(file_);
    }

private:
    std::FILE* file_;
};

// The lines of a DIMACS file that describe the network (comments left out),
// for comparing the tool's file with the stand-in.
std::vector<std::string> network_lines(const fs::path& path)
{
    const auto bytes = read_file(path);
    std::vector<std::string> lines;
    std::string_view text(bytes.data(), bytes.size());
    while (!text.empty()) {
        const auto eol = text.find('\n');
        const auto line = text.substr(0, eol);
        if (!line.empty() && line[0] != 'c') lines.emplace_back(line);
        if (eol == std::string_view::npos) break;
        text = text.substr(eol + 1);
    }
    return lines;
}

struct Agreement {
    std::vector<std::pair<std::string, double>> values;
    void add(const std::string& who, double v) { values.emplace_back(who, v); }
    bool check(const std::string& instance, const char* what) const
    {
        bool ok = true;
        for (const auto& [who, v] : values)
            if (v != values.front().second) ok = false;
        if (!ok) {
            std::fprintf(stderr, "DISAGREEMENT on %s (%s):\n", instance.c_str(), what);
            for (const auto& [who, v] : values) std::fprintf(stderr, "  %-36s %.17g\n", who.c_str(), v);
        }
        return ok;
    }
};

void print_line(const std::string& solver, const Measurement& m, double arcs)
{
    std::printf("  %-36s %10.4f s (min %.4f)", solver.c_str(), median(m.totals), minimum(m.totals));
    for (std::size_t s = 0; s < m.stages.size(); ++s)
        std::printf("  %s %.4f", m.stages[s].c_str(), median(m.seconds[s]));
    std::printf("  | %6.1f B/arc  runs %zu  value %.17g\n", static_cast<double>(m.peak_bytes) / arcs, m.totals.size(),
                m.value);
    std::fflush(stdout);
}

bool bench_instance(const fs::path& dir, const fs::path& work, const Policy& policy, Csv& csv,
                    const std::vector<SolverEntry>& solvers, const std::vector<ToolEntry>& tools)
{
    const Meta meta = read_meta(dir);
    const Tool tool = *tool_from_name(meta.at("tool"));
    const bool min_cost = is_min_cost(tool);
    const std::string name = dir.filename().string();
    const double arcs = std::stod(meta.at("arcs"));
    const char* const value_kind = min_cost ? "total_cost" : "flow_value";
    std::printf("%s: %s, %s arcs, %s nodes\n", name.c_str(), tool_name(tool), meta.at("arcs").c_str(),
                meta.at("nodes").c_str());

    const ToolEntry* entry = nullptr;
    for (const auto& t : tools)
        if (t.tool == tool) entry = &t;
    std::optional<Instance> instance;
    if (entry) instance = read_instance(dir);

    Agreement agree;
    fs::path file = dir / "standin.dimacs";
    const bool use_tool_file = entry && policy.peer_file != "standin";
    if (policy.peer_file == "tool" && !entry) throw std::runtime_error("--peer-file tool needs the project's tools");
    if (use_tool_file) {
        // The tool's own file, from one whole call in the work folder.
        fs::current_path(work);
        const double result = entry->whole(*instance);
        fs::copy_file(work / "myasiout13.txt", dir / "tool.dimacs", fs::copy_options::overwrite_existing);
        file = dir / "tool.dimacs";
        if (!min_cost) agree.add(entry->name + " (first call)", result);
        const auto mine = network_lines(dir / "standin.dimacs"), theirs = network_lines(file);
        if (mine == theirs)
            std::printf("  the tool's file describes the stand-in's network, line for line\n");
        else
            std::printf("  note: the tool's file differs from the stand-in (\"%s\" against \"%s\")\n",
                        theirs.empty() ? "" : theirs.front().c_str(), mine.empty() ? "" : mine.front().c_str());
    }

    // Every series of the instance, timed in rounds.
    std::vector<std::pair<const SolverEntry*, std::unique_ptr<Series>>> peers;
    for (const auto& s : solvers) {
        if (s.min_cost != min_cost) continue;
        peers.emplace_back(&s, std::make_unique<Series>(std::vector<std::string>{"read", "solve"}, [&s, &file] {
            const SolveRun r = s.run(file.string());
            return std::pair{std::vector<double>{r.read_seconds, r.solve_seconds}, r.value};
        }));
    }
    double groups = 0;
    std::unique_ptr<Series> staged, whole;
    if (entry) {
        staged = std::make_unique<Series>(std::vector<std::string>(std::begin(TOOL_STAGES), std::end(TOOL_STAGES)),
                                          [&] {
                                              fs::current_path(work);
                                              const StagedRun r = entry->staged(*instance);
                                              groups = r.groups;
                                              return std::pair{std::vector<double>(std::begin(r.seconds),
                                                                                   std::end(r.seconds)),
                                                               r.value};
                                          });
        whole = std::make_unique<Series>(std::vector<std::string>{"whole_call"}, [&] {
            fs::current_path(work);
            Stopwatch clock;
            const double v = entry->whole(*instance);
            return std::pair{std::vector<double>{clock.lap()}, v};
        });
    }
    std::vector<Series*> all;
    for (auto& [s, series] : peers) all.push_back(series.get());
    if (entry) {
        all.push_back(staged.get());
        all.push_back(whole.get());
    }
    run_rounds(all, policy);

    for (auto& [s, series] : peers) {
        const Measurement& m = series->measurement();
        csv.rows(meta, name, s->name, s->role, m, "read_solve", value_kind);
        print_line(s->name, m, arcs);
        agree.add(s->name, m.value);
    }

    bool ok = agree.check(name, min_cost ? "total cost" : "flow value");
    if (entry) {
        const Measurement& st = staged->measurement();
        const Measurement& wh = whole->measurement();
        csv.rows(meta, name, entry->name + " stages", "project", st, "stages_sum", value_kind);
        print_line(entry->name + " stages", st, arcs);
        csv.rows(meta, name, entry->name, "project", wh, "", min_cost ? "groups" : value_kind);
        print_line(entry->name + " whole call", wh, arcs);
        Agreement tool_agree = agree;
        tool_agree.add(entry->name + " stages", st.value);
        ok = tool_agree.check(name, min_cost ? "total cost" : "flow value") && ok;
        if (min_cost) {
            Agreement results;
            results.add(entry->name + " stages: groups", groups);
            results.add(entry->name + " whole call: groups", wh.value);
            ok = results.check(name, "result groups") && ok;
        } else {
            Agreement results = agree;
            results.add(entry->name + " whole call", wh.value);
            ok = results.check(name, "flow value") && ok;
        }
    }
    return ok;
}

// FNV-1a over bytes, for comparing results and files across builds.
std::string fnv1a(const void* data, std::size_t size)
{
    std::uint64_t h = 0xcbf29ce484222325ULL;
    const auto* p = static_cast<const unsigned char*>(data);
    for (std::size_t k = 0; k < size; ++k) h = (h ^ p[k]) * 0x100000001b3ULL;
    char text[17];
    for (int k = 15; k >= 0; --k, h >>= 4) text[k] = "0123456789abcdef"[h & 15];
    return std::string(text, 16);
}

// One whole call of the instance's tool in the work folder; a line with the
// digests of its result matrix and of the network file it left.
std::string digest_instance(const fs::path& dir, const fs::path& work, const std::vector<ToolEntry>& tools)
{
    const Meta meta = read_meta(dir);
    const Tool tool = *tool_from_name(meta.at("tool"));
    for (const auto& t : tools) {
        if (t.tool != tool) continue;
        fs::current_path(work);
        const std::vector<double> result = t.result(read_instance(dir));
        const auto file = read_file(work / "myasiout13.txt");
        return dir.filename().string() + " result " + fnv1a(result.data(), result.size() * sizeof(double)) +
               " file " + std::to_string(file.size()) + " " + fnv1a(file.data(), file.size()) + "\n";
    }
    throw std::runtime_error("--digests needs the project's tools");
}

double number(const char* text)
{
    double v = 0;
    const std::string_view s(text);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) throw std::runtime_error("not a number: " + std::string(s));
    return v;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        Policy policy;
        fs::path csv_path = "bench.csv";
        fs::path work = "bench-work";
        std::vector<fs::path> dirs;
        bool with_project = true;
        bool with_peers = true;
        std::optional<fs::path> digests;
        for (int i = 1; i < argc; ++i) {
            const std::string_view a = argv[i];
            auto value = [&] {
                if (i + 1 >= argc) throw std::runtime_error("missing value after " + std::string(a));
                return argv[++i];
            };
            if (a == "--csv") csv_path = value();
            else if (a == "--work") work = value();
            else if (a == "--min-runs") policy.min_runs = static_cast<int>(number(value()));
            else if (a == "--max-runs") policy.max_runs = static_cast<int>(number(value()));
            else if (a == "--min-time") policy.min_time = number(value());
            else if (a == "--long-run") policy.long_run = number(value());
            else if (a == "--peer-file") policy.peer_file = value();
            else if (a == "--no-project") with_project = false;
            else if (a == "--no-peers") with_peers = false;
            else if (a == "--digests") digests = value();
            else if (a.substr(0, 2) == "--") throw std::runtime_error("unknown option " + std::string(a));
            else dirs.emplace_back(a);
        }
        if (dirs.empty()) throw std::runtime_error("no instance folders given");
        if (policy.peer_file != "auto" && policy.peer_file != "standin" && policy.peer_file != "tool")
            throw std::runtime_error("--peer-file takes auto, standin or tool");
        policy.max_runs = std::max(policy.max_runs, 1);
        policy.min_runs = std::clamp(policy.min_runs, 1, policy.max_runs);
        for (auto& d : dirs) d = fs::absolute(d);
        csv_path = fs::absolute(csv_path);
        fs::create_directories(work);
        work = fs::canonical(work);

        std::vector<SolverEntry> solvers = with_peers ? peer_solvers() : std::vector<SolverEntry>{};
        const std::vector<SolverEntry> engines = with_project ? project_solvers() : std::vector<SolverEntry>{};
        solvers.insert(solvers.end(), engines.begin(), engines.end());
        const std::vector<ToolEntry> tools = with_project ? project_tools() : std::vector<ToolEntry>{};
        std::printf("project engines: %s, project tools: %s\n", engines.empty() ? "not timed" : "timed",
                    tools.empty() ? "not timed" : "timed");

        if (digests) {
            std::string lines;
            for (const auto& d : dirs) lines += digest_instance(d, work, tools);
            write_file(*digests, lines.data(), lines.size());
            std::fputs(lines.c_str(), stdout);
            return 0;
        }

        Csv csv(csv_path);
        bool ok = true;
        for (const auto& d : dirs) ok = bench_instance(d, work, policy, csv, solvers, tools) && ok;
        std::printf("results: %s\n", csv_path.c_str());
        if (!ok) {
            std::fprintf(stderr, "flowlink_bench: results disagree\n");
            return 1;
        }
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "flowlink_bench: %s\n", e.what());
        return 2;
    }
}
