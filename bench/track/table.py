#!/usr/bin/python3
"""Markdown tables from bench/results/track_runs.csv.

    bench/track/table.py [--name track_runs] [--out bench/results/track_table.md]

Accuracy: one row per scene, size and tool (F1, precision, recall, gap
recall, whole tracks, switches, time, peak memory). Speed: flowtrack beside
trackpy on the density-4 scene at every size, with the ratio of times, the
bytes per candidate at the peak and the growth exponent of flowtrack's time
over its candidate count.
"""

import argparse
import csv
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run as bench  # noqa: E402

TOOL_NAMES = {"flowtrack": "flowlink-track", "mex": "flowtrack (Octave)",
              "trackpy": "trackpy", "laptrack": "LapTrack", "recipe": "costlinkb recipe"}
TOOL_ORDER = ["flowtrack", "mex", "trackpy", "laptrack", "recipe"]


def f(v, digits=3):
    if v in (None, ""):
        return "-"
    return "%.*f" % (digits, float(v))


def t(v):
    if v in (None, ""):
        return "-"
    v = float(v)
    return "%.3g" % v if v < 100 else "%.0f" % v


def accuracy_table(rows):
    out = ["| scene | detections | tracker | F1 | precision | recall | gap recall | whole tracks | switches | time (s) | peak RSS (MB) |",
           "|---|---|---|---|---|---|---|---|---|---|---|"]
    scenes = list(bench.SCENES)
    key = lambda r: (float(r["size"]), scenes.index(r["scene"]) if r["scene"] in scenes else 99,
                     TOOL_ORDER.index(r["tool"]) if r["tool"] in TOOL_ORDER else 99)
    for r in sorted(rows, key=key):
        label = bench.SCENES.get(r["scene"], {}).get("label", r["scene"])
        name = TOOL_NAMES.get(r["tool"], r["tool"])
        if not r["status"].startswith("ok"):
            out.append("| %s | %s | %s | %s | | | | | | %s | |"
                       % (label, r["detections"], name, r["status"], t(r["wall_s"])))
            continue
        if r["status"] != "ok":
            name += " (" + r["status"][3:].strip("()") + ")"
        extra = ""
        if r.get("div_precision"):
            extra = " (divisions: precision %s, recall %s)" % (f(r["div_precision"]),
                                                               f(r["div_recall"]))
        out.append("| %s | %s | %s | %s%s | %s | %s | %s | %s | %s | %s | %s |" % (
            label, r["detections"], name, f(r["f1"]), extra, f(r["precision"]),
            f(r["recall"]), f(r["gap_recall"]), f(r["whole"]), r["switches"],
            t(r["link_s"]), f(r["rss_mb"], 0)))
    return out


def speed_table(rows, scene="d4"):
    mine = {(r["size"], r["tool"]): r for r in rows if r["scene"] == scene
            and r["status"].startswith("ok")}
    sizes = sorted({r["size"] for r in rows if r["scene"] == scene}, key=float)
    out = ["| detections | candidates | largest part | flowlink-track stages (s) | whole process (s) | flowtrack from Octave (s) | trackpy (s) | ratio | bytes per candidate at peak |",
           "|---|---|---|---|---|---|---|---|---|"]
    points = []
    for s in sizes:
        ft, mx, tp = (mine.get((s, k)) for k in ("flowtrack", "mex", "trackpy"))
        if not ft:
            continue
        best = mx["link_s"] if mx else ft["wall_s"]
        ratio = float(best) / float(tp["link_s"]) if tp else None
        out.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            ft["detections"], ft["candidates"] or "-", ft["largest_part"] or "-",
            t(ft["link_s"]), t(ft["wall_s"]), t(mx["link_s"]) if mx else "-",
            t(tp["link_s"]) if tp else "-", f(ratio, 3) if ratio else "-",
            f(ft["bytes_per_candidate"], 0)))
        if ft["candidates"]:
            points.append((float(ft["candidates"]), float(ft["link_s"])))
    note = []
    if len(points) >= 2:
        (m0, t0), (m1, t1) = points[0], points[-1]
        note.append("Growth of flowlink-track's stage time from %.3g to %.3g candidates: m^%.2f."
                    % (m0, m1, math.log(t1 / t0) / math.log(m1 / m0)))
    return out, note


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--name", default="track_runs")
    ap.add_argument("--out", default=os.path.join(bench.RESULTS, "track_table.md"))
    a = ap.parse_args(argv)
    with open(os.path.join(bench.RESULTS, a.name + ".csv")) as fh:
        rows = list(csv.DictReader(fh))
    acc = accuracy_table(rows)
    speed, note = speed_table(rows)
    text = "\n".join(["### Accuracy", ""] + acc + ["", "### Speed (2-D, density 4, gaps)", ""]
                     + speed + [""] + note) + "\n"
    with open(a.out, "w") as fh:
        fh.write(text)
    print(text)


if __name__ == "__main__":
    sys.exit(main())
