// [ids, links, info] = flowtrack(X, frame, MaxDistance, Name, Value, ...) or
// flowtrack(C, MaxDistance, ...): every detection of a movie linked into
// tracks by one exact minimum-cost flow; ids numbers each detection's track.
#include <string>

#include "host/host.hpp"
#include "tools/flowtrack/flowtrack_call.hpp"
#include "track/flowtrack.hpp"

void flowlink_tool_main(flowlink::host::Call& call)
{
    using namespace flowlink;
    const tools::flowtrack::Arguments args = tools::flowtrack::read_arguments(call);
    const track::Detections movie = args.detections();
    tools::flowtrack::ConsoleLines console(call);
    track::TrackHooks hooks;
    hooks.interrupt = host::interrupt_poll();
    if (args.options.verbose) hooks.print = [&console](std::string_view line) { console.print(line); };
    // An empty movie has empty results; the core is not asked.
    const track::TrackResult result = movie.count == 0 ? track::TrackResult{}
                                                       : track::track_movie(movie, args.options, hooks);
    console.flush();
    for (const track::Notice& notice : result.warnings)
        call.warn("flowlink:" + std::string(track::kind_name(notice.kind)), notice.text);
    tools::flowtrack::write_results(call, result);
}
