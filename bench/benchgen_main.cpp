// flowlink_benchgen: makes benchmark instances of the linking tools.
//
//   flowlink_benchgen generate --tool T --arcs A --out DIR [--seed S]
//                     [--frames F] [--flow-fraction X] [--end-factor E]
//       a tracking scene calibrated so that the tool's network has about A
//       arcs: the tool's tables, meta.txt and the stand-in standin.dimacs
//   flowlink_benchgen dimacs --dir DIR [--out FILE]
//       the stand-in DIMACS file of the tables in DIR
//   flowlink_benchgen count --tool T --particles N [--seed S] [--frames F]
//       the arc count of the network of a scene of N particles
#include <charconv>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "bench/link_networks.hpp"

namespace {

using namespace flowlink::bench;

struct Options {
    std::map<std::string, std::string, std::less<>> values;

    bool has(std::string_view key) const { return values.find(key) != values.end(); }
    std::string text(std::string_view key) const
    {
        const auto it = values.find(key);
        if (it == values.end()) throw std::runtime_error("missing --" + std::string(key));
        return it->second;
    }
    double number(std::string_view key, double fallback) const
    {
        if (!has(key)) return fallback;
        const std::string t = text(key);
        double v = 0;
        const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
        if (r.ec != std::errc() || r.ptr != t.data() + t.size())
            throw std::runtime_error("--" + std::string(key) + " needs a number");
        return v;
    }
};

Options parse(int argc, char** argv, int from)
{
    Options o;
    for (int i = from; i < argc; ++i) {
        std::string_view a = argv[i];
        if (a.substr(0, 2) != "--" || i + 1 >= argc) throw std::runtime_error("bad argument " + std::string(a));
        o.values[std::string(a.substr(2))] = argv[++i];
    }
    return o;
}

Tool tool_of(const Options& o)
{
    const auto t = tool_from_name(o.text("tool"));
    if (!t) throw std::runtime_error("unknown tool " + o.text("tool"));
    return *t;
}

SceneParams scene_of(const Options& o)
{
    SceneParams p;
    p.seed = static_cast<std::uint64_t>(o.number("seed", static_cast<double>(p.seed)));
    p.frames = static_cast<int>(o.number("frames", p.frames));
    return p;
}

int generate(const Options& o)
{
    const Tool tool = tool_of(o);
    const double target = o.number("arcs", 1e4);
    const auto built = calibrate(tool, target, scene_of(o), o.number("flow-fraction", 0.9), o.number("end-factor", 1.0));
    const std::filesystem::path dir = o.text("out");
    write_instance_dir(dir, built, target);
    std::printf("%-9s target %9.0f arcs %9zu nodes %8d particles %7lld rows %7zu/%zu flow %lld -> %s\n", tool_name(tool),
                target, built.network.arcs.size(), built.network.node_count,
                static_cast<long long>(built.params.particles), built.instance.first.rows, built.instance.second.rows,
                static_cast<long long>(built.instance.flow_amount), dir.c_str());
    return 0;
}

int dimacs(const Options& o)
{
    const std::filesystem::path dir = o.text("dir");
    const Instance in = read_instance(dir);
    const std::filesystem::path out = o.has("out") ? std::filesystem::path(o.text("out")) : dir / "standin.dimacs";
    const LinkNetwork net = build_network(in);
    write_dimacs(out, net);
    std::printf("%s: %zu arcs, %d nodes -> %s\n", tool_name(in.tool), net.arcs.size(), net.node_count, out.c_str());
    return 0;
}

int count(const Options& o)
{
    SceneParams p = scene_of(o);
    p.particles = static_cast<std::int64_t>(o.number("particles", 1000));
    const auto built = build_instance(tool_of(o), p, 0.9, 1.0);
    std::printf("%zu\n", built.network.arcs.size());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        if (argc < 2) throw std::runtime_error("usage: flowlink_benchgen generate|dimacs|count --key value ...");
        const std::string_view command = argv[1];
        const Options o = parse(argc, argv, 2);
        if (command == "generate") return generate(o);
        if (command == "dimacs") return dimacs(o);
        if (command == "count") return count(o);
        throw std::runtime_error("unknown command " + std::string(command));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "flowlink_benchgen: %s\n", e.what());
        return 2;
    }
}
