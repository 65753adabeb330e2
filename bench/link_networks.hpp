// Benchmark instances of the four linking tools: the link tables a tool
// takes, made from a synthetic tracking scene, and a stand-in for the
// network the tool builds from them (same nodes, arcs, capacities, costs and
// duplicate rules), used to count arcs for calibration and to write DIMACS
// files for the peer solvers.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bench/matrix_text.hpp"
#include "bench/tracking.hpp"

namespace flowlink::bench {

enum class Tool { maxlink, maxlinkb, costlink, costlinkb };

inline constexpr Tool ALL_TOOLS[] = {Tool::maxlink, Tool::maxlinkb, Tool::costlink, Tool::costlinkb};

const char* tool_name(Tool tool);
std::optional<Tool> tool_from_name(std::string_view name);
bool is_min_cost(Tool tool);
// Chain tools join two tables (maxlink, costlink); the others take one.
bool is_chain_tool(Tool tool);

// The arguments of one call. For the chain tools `second` is the second
// link table; for costlinkb it is the displacement table (sx, sy, ex, ey),
// one row per link; maxlinkb has none.
struct Instance {
    Tool tool = Tool::maxlink;
    Matrix first;
    Matrix second;
    std::int64_t flow_amount = 0;  // costlink, costlinkb
    double end_factor = 1.0;       // costlinkb
};

// The link tables of a scene: frames 0 -> 1 and 1 -> 2 for the chain tools,
// 0 -> 1 for maxlinkb, 1 -> 2 for costlinkb (its displacement is the first
// point's previous step: from its detection in frame 0, or the mean drift
// when it has none). Flow amounts stay 0; see build_instance.
Instance instance_tables(Tool tool, const Scene& scene, const SceneParams& params);

struct NetworkArc {
    std::int32_t tail = 0;
    std::int32_t head = 0;
    std::int32_t capacity = 0;
    std::int64_t cost = 0;  // the cost, or in a max-flow network the preference
};

// A link network as a DIMACS file describes it.
struct LinkNetwork {
    bool min_cost = false;
    std::int32_t node_count = 0;  // the largest node number
    std::int32_t source = 0;
    std::int32_t sink = 0;
    std::int64_t supply = 0;  // flow amount (min-cost networks)
    std::int64_t chains = 0;  // chains found (chain tools)
    std::int64_t distinct_first_points = 0;
    // In file order: by tail, arcs of one tail newest first.
    std::vector<NetworkArc> arcs;
};

// Nodes are numbered in order of first lookup (heads before tails), points
// are known by their coordinates rounded to ten significant digits, and of
// two arcs with the same tail and head the one with the smaller preference
// (cost) stays, the later one on a tie. Chain tools: ten arcs per chain of a
// first-table link and a second-table link meeting at one point; maxlinkb:
// three arcs per row; costlinkb: five arcs per row.
LinkNetwork build_network(const Instance& instance);

// Maximum flow value of a max-flow reading of the network (source to sink).
std::int64_t max_flow_value(const LinkNetwork& network);

// The instance's tables, a feasible flow amount (costlink: the fraction of
// the maximum flow; costlinkb: one unit per distinct first point) and its
// network.
struct BuiltInstance {
    SceneParams params;
    Instance instance;
    LinkNetwork network;
    std::int64_t max_flow = 0;
};
BuiltInstance build_instance(Tool tool, const SceneParams& params, double flow_fraction, double end_factor);

// Finds the particle count whose network has about `target_arcs` arcs (the
// density, and so the candidates per point, stays fixed) and builds it.
BuiltInstance calibrate(Tool tool, double target_arcs, const SceneParams& base, double flow_fraction,
                        double end_factor);

void write_dimacs(const std::filesystem::path& path, const LinkNetwork& network);

// An instance folder: meta.txt ("key value" lines), the tables (first.txt
// and second.txt, links.txt and moves.txt, or links.txt) and the stand-in
// network file standin.dimacs.
using Meta = std::map<std::string, std::string>;
void write_instance_dir(const std::filesystem::path& dir, const BuiltInstance& built, double target_arcs);
Meta read_meta(const std::filesystem::path& dir);
Instance read_instance(const std::filesystem::path& dir);
// File names of the tables of a tool, in argument order.
std::vector<std::string> table_files(Tool tool);

}  // namespace flowlink::bench
