#!/usr/bin/python3
"""flowlink.link beside trackpy.link on the same DataFrame, in one process.

    bench/track/python_link.py [--sizes 1e5,1e6] [--scene d4] [--seed 1]
                               [--repeat 5] [--no-mex] [--name track_python]

For each size: the benchmark's movie (run.py's simulator and cache; 2-D,
density 4, gaps by default) is read into one DataFrame; trackpy links it
twice and its second call is timed (its first call compiles code paths);
flowlink.link links it REPEAT times (medians are kept), with gate 3 and
memory 3 for both. For each flowlink call the extension's call within it
(the core's own call: its input check and sort, its stages, the release of
its memory, and the few result arrays) is set beside the whole call: the
difference is the call's overhead (checking and converting the columns,
copying the table, adding the column). The stages alone (the sum of info's
time fields, captured from the call's result) are given too: the core call
less them is what the core does around its stages, mostly the system
taking back the memory of the call when its last arrays are freed.
The Octave call on the same movie (run.py's mex tool, tic/toc around
flowtrack) is timed alongside unless --no-mex.

flowlink must be importable: the scratch environment that ctest's
python.install makes (build/scratch/python/env) is used when it exists;
otherwise install the package as the README says. Rows go to
bench/results/NAME.csv and a Markdown table to stdout.
"""

import argparse
import csv
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run as bench  # noqa: E402  (the simulator cache, the MEX runner, the scenes)

ENV = os.path.join(bench.BUILD, "scratch", "python", "env")
ENV_PYTHON = os.path.join(ENV, "bin", "python")


def import_flowlink():
    try:
        import flowlink
    except ImportError:
        if os.path.exists(ENV_PYTHON) and os.path.realpath(sys.prefix) != os.path.realpath(ENV):
            os.execv(ENV_PYTHON, [ENV_PYTHON, *sys.argv])
        sys.exit("python_link.py: flowlink is not installed here, and there is no %s "
                 "(run ctest -R python.install, or install the package as the README says)" % ENV_PYTHON)
    return flowlink


def import_trackpy():
    vendor = os.path.join(bench.PEERS, "vendor")
    sys.path.insert(0, vendor)
    try:
        import trackpy
    except ImportError as e:
        sys.exit("python_link.py: trackpy does not import from %s (%s); FLOWLINK_PEERS names the peers' folder"
                 % (vendor, e))
    trackpy.quiet()
    return trackpy


def timed_link(flowlink, df):
    """Seconds of the whole flowlink.link call and of the core within it."""
    core = flowlink._core.track
    seen = {}

    def capture(*args, **kwargs):
        t0 = time.perf_counter()
        out = core(*args, **kwargs)
        seen["call"] = time.perf_counter() - t0
        seen["core"] = sum(out["info"]["time"].values())
        return out

    flowlink._core.track = capture
    try:
        t0 = time.perf_counter()
        result = flowlink.link(df, bench.GATE, memory=bench.MAX_GAP)
        whole = time.perf_counter() - t0
    finally:
        flowlink._core.track = core
    return whole, seen["core"], seen["call"], result


def measure(size, args, flowlink, trackpy):
    prefix = bench.movie_path(args.scene, size, args.seed)
    import pandas as pd
    df = pd.read_csv(prefix + ".csv", float_precision="round_trip")
    trackpy.link(df, bench.GATE, memory=bench.MAX_GAP)
    t0 = time.perf_counter()
    theirs = trackpy.link(df, bench.GATE, memory=bench.MAX_GAP)
    trackpy_s = time.perf_counter() - t0
    runs = [timed_link(flowlink, df) for _ in range(args.repeat)]
    whole = statistics.median(r[0] for r in runs)
    core = statistics.median(r[1] for r in runs)
    call = statistics.median(r[2] for r in runs)
    # the overhead: the whole call over the extension's call within it
    overhead = statistics.median((r[0] - r[2]) / r[2] for r in runs)
    ours = runs[0][3]
    row = dict(scene=args.scene, size=bench.size_text(size), seed=args.seed, detections=len(df),
               trackpy_s=trackpy_s, link_s=whole, call_s=call, stages_s=core, overhead=overhead,
               ratio=whole / trackpy_s, tracks=ours["particle"].nunique(), trackpy_tracks=theirs["particle"].nunique())
    if not args.no_mex:
        mex = [bench.run_mex(args.scene, prefix)[0].get("link_s") for _ in range(min(args.repeat, 3))]
        mex = [m for m in mex if m is not None]
        row["mex_s"] = statistics.median(mex) if mex else None
    return row


FIELDS = ["scene", "size", "seed", "detections", "trackpy_s", "link_s", "call_s", "stages_s", "overhead", "ratio",
          "mex_s",
          "tracks", "trackpy_tracks"]


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--sizes", default="1e5,1e6")
    ap.add_argument("--scene", default="d4", choices=sorted(bench.SCENES))
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--repeat", type=int, default=5)
    ap.add_argument("--no-mex", action="store_true")
    ap.add_argument("--name", default="track_python")
    args = ap.parse_args(argv)
    flowlink = import_flowlink()
    trackpy = import_trackpy()
    rows = [measure(float(s), args, flowlink, trackpy) for s in args.sizes.split(",")]
    os.makedirs(bench.RESULTS, exist_ok=True)
    with open(os.path.join(bench.RESULTS, args.name + ".csv"), "w", newline="") as f:
        writer = csv.DictWriter(f, FIELDS)
        writer.writeheader()
        for row in rows:
            writer.writerow({k: bench.fmt(v) if isinstance(v, float) else v for k, v in row.items()})
    print("| detections | trackpy.link s (warm) | flowlink.link s | core call s | of it stages s | overhead | "
          "link / trackpy | Octave call s |")
    print("|---|---|---|---|---|---|---|---|")
    for r in rows:
        mex = "%.3g" % r["mex_s"] if r.get("mex_s") is not None else "not run"
        print("| %d | %.3g | %.3g | %.3g | %.3g | %.1f%% | %.3fx | %s |" % (
            r["detections"], r["trackpy_s"], r["link_s"], r["call_s"], r["stages_s"], 100 * r["overhead"],
            r["ratio"], mex))


if __name__ == "__main__":
    main()
