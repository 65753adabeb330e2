#!/usr/bin/python3
"""Markdown tables from bench/results/track_runs.csv.

    bench/track/table.py [--name track_runs] [--out bench/results/track_table.md]

Means over the seeds run. Accuracy: one row per scene, size and tool (F1, precision, recall, gap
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

TOOL_NAMES = {"flowtrack": "flowlink-track", "drift": "flowlink-track --motion drift",
              "mex": "flowtrack (Octave)",
              "trackpy": "trackpy", "laptrack": "LapTrack", "recipe": "costlinkb recipe"}
TOOL_ORDER = ["flowtrack", "drift", "mex", "trackpy", "laptrack", "recipe"]


def f(v, digits=3):
    if v in (None, ""):
        return "-"
    return "%.*f" % (digits, float(v))


def t(v):
    if v in (None, ""):
        return "-"
    v = float(v)
    return "%.3g" % v if v < 100 else "%.0f" % v


NUMERIC = ("detections", "link_s", "wall_s", "rss_mb", "candidates", "bytes_per_candidate",
           "largest_part", "precision", "recall", "f1", "gap_recall", "whole", "switches",
           "div_precision", "div_recall")
COUNTS = ("detections", "candidates", "largest_part")


def over_seeds(rows):
    """One row per scene, size and tool: the mean over its seeds (a run that
    failed on any seed shows that failure)."""
    groups = {}
    for r in rows:
        groups.setdefault((r["scene"], r["size"], r["tool"]), []).append(r)
    out = []
    for (scene, size, tool), rs in groups.items():
        bad = [r for r in rs if not r["status"].startswith("ok")]
        m = dict(rs[0])
        m["seeds"] = len(rs)
        if bad:
            m.update(bad[0])
        else:
            for k in NUMERIC:
                vals = [float(r[k]) for r in rs if r.get(k) not in (None, "")]
                # counts keep every digit (a million detections is not 1.00655e+06)
                digits = 10 if k in COUNTS else 6
                m[k] = "%.*g" % (digits, sum(vals) / len(vals)) if len(vals) == len(rs) else ""
            m["status"] = "ok (adaptive)" if any("adaptive" in r["status"] for r in rs) else "ok"
        out.append(m)
    return out


def accuracy_table(rows):
    out = ["| scene | detections | tracker | F1 | precision | recall | gap recall | whole tracks | switches | divisions (precision / recall) | time (s) | peak RSS (MB) |",
           "|---|---|---|---|---|---|---|---|---|---|---|---|"]
    scenes = list(bench.SCENES)
    key = lambda r: (float(r["size"]), scenes.index(r["scene"]) if r["scene"] in scenes else 99,
                     TOOL_ORDER.index(r["tool"]) if r["tool"] in TOOL_ORDER else 99)
    for r in sorted(rows, key=key):
        if r["tool"] == "mex":
            continue    # the same tracks as the command-line tool; its time is in the speed table
        label = bench.SCENES.get(r["scene"], {}).get("label", r["scene"])
        name = TOOL_NAMES.get(r["tool"], r["tool"])
        if not r["status"].startswith("ok"):
            out.append("| %s | %s | %s | %s | | | | | | | %s | |"
                       % (label, "%.0f" % float(r["detections"]), name, r["status"], t(r["wall_s"])))
            continue
        if r["status"] != "ok":
            name += " (" + r["status"][3:].strip("()") + ")"
        div = "-"
        if r.get("div_precision") and r["tool"] in ("flowtrack", "mex"):
            div = "%s / %s" % (f(r["div_precision"]), f(r["div_recall"]))
        out.append("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |" % (
            label, "%.0f" % float(r["detections"]), name, f(r["f1"]), f(r["precision"]),
            f(r["recall"]), f(r["gap_recall"]), f(r["whole"]), r["switches"], div,
            t(r["link_s"]), f(r["rss_mb"], 0)))
    return out


def compact_table(rows):
    """Per scene and size: F1, gap recall and time of every tracker; the best
    F1 and gap recall of a row in bold. flowtrack's time is the whole call
    from Octave where measured, else the command-line tool's stages."""
    by = {}
    for r in rows:
        by.setdefault((r["scene"], r["size"]), {})[r["tool"]] = r
    tools = [("flowtrack", "flowtrack"), ("trackpy", "trackpy"), ("laptrack", "LapTrack"),
             ("recipe", "costlinkb recipe")]
    head = "| scene | detections | " + " | ".join(
        "%s F1 | gap recall | s" % n for _, n in tools) + " |"
    out = [head, "|---|---|" + "---|---|---|" * len(tools)]
    scenes = list(bench.SCENES)
    for (scene, size), got in sorted(by.items(), key=lambda kv: (
            float(kv[0][1]), scenes.index(kv[0][0]) if kv[0][0] in scenes else 99)):
        shown = {k for k, _ in tools} | {"mex"}
        ok = {k: r for k, r in got.items() if r["status"].startswith("ok") and k in shown}
        best_f1 = max((float(r["f1"]) for r in ok.values()), default=None)
        best_gap = max((float(r["gap_recall"]) for r in ok.values()), default=None)
        det = (ok.get("flowtrack") or next(iter(got.values())))["detections"]
        cells = []
        for k, _ in tools:
            r = ok.get(k)
            if not r:
                status = got[k]["status"] if k in got else "not run"
                cells.append("%s | | " % status)
                continue
            bold = lambda v, best: ("**%s**" % f(v)) if abs(float(v) - best) < 5e-4 else f(v)
            time_s = r["link_s"]
            if k == "flowtrack" and "mex" in ok:
                time_s = ok["mex"]["link_s"]
            mark = " (adaptive)" if "adaptive" in r["status"] else ""
            cells.append("%s | %s | %s%s" % (bold(r["f1"], best_f1), bold(r["gap_recall"], best_gap),
                                             t(time_s), mark))
        label = bench.SCENES.get(scene, {}).get("label", scene)
        det = "%.0f" % float(det)
        if int((ok.get("flowtrack") or next(iter(got.values())))["seeds"]) > 1:
            det += " (%d seeds)" % int((ok.get("flowtrack") or next(iter(got.values())))["seeds"])
        out.append("| %s | %s | %s |" % (label, det, " | ".join(cells)))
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
            "%.0f" % float(ft["detections"]), "%.0f" % float(ft["candidates"] or 0),
            "%.0f" % float(ft["largest_part"] or 0),
            t(ft["link_s"]), t(ft["wall_s"]), t(mx["link_s"]) if mx else "-",
            t(tp["link_s"]) if tp else "-", f(ratio, 3) if ratio else "-",
            f(ft["bytes_per_candidate"], 0)))
        if ft["candidates"]:
            points.append((float(ft["candidates"]), float(ft["link_s"])))
    note = []
    for (m0, t0), (m1, t1) in zip(points, points[1:]):
        note.append("Growth of flowlink-track's stage time from %.3g to %.3g candidates: m^%.2f."
                    % (m0, m1, math.log(t1 / t0) / math.log(m1 / m0)))
    if len(points) > 2:
        (m0, t0), (m1, t1) = points[0], points[-1]
        note.append("Growth from %.3g to %.3g candidates: m^%.2f."
                    % (m0, m1, math.log(t1 / t0) / math.log(m1 / m0)))
    return out, note


def tuning_tables(name="track_tuning"):
    """The sweeps on the tuning seeds: mean F1 / mean gap recall over the
    scenes per EndCost (rows) and GapCost (columns); the division sweep."""
    path = os.path.join(bench.RESULTS, name + "_summary.csv")
    out = []
    if os.path.exists(path):
        with open(path) as fh:
            rows = list(csv.DictReader(fh))
        ends = sorted({float(r["end_cost"]) for r in rows})
        gaps = sorted({float(r["gap_cost"]) for r in rows})
        cell = {(float(r["end_cost"]), float(r["gap_cost"])): r for r in rows}
        out += ["Mean link F1 / mean gap recall over the 2-D scenes at densities 10, 4 and 2 "
                "and the 3-D scene (two seeds each, 10^4 detections), and the smallest margin "
                "over the best peer (F1 or gap recall, any scene):", "",
                "| EndCost \\ GapCost | " + " | ".join("%g" % g for g in gaps) + " |",
                "|---|" + "---|" * len(gaps)]
        for e in ends:
            cells = []
            for g in gaps:
                r = cell.get((e, g))
                if not r:
                    cells.append("")
                    continue
                c = "%s / %s" % (f(r["mean_f1"]), f(r["mean_gap_recall"]))
                if r.get("min_margin_over_best_peer"):
                    c += " (%+.3f)" % float(r["min_margin_over_best_peer"])
                cells.append(c)
            out.append("| %g | %s |" % (e, " | ".join(cells)))
    path = os.path.join(bench.RESULTS, name + "_div.csv")
    if os.path.exists(path):
        with open(path) as fh:
            rows = list(csv.DictReader(fh))
        costs = sorted({float(r["division_cost"]) for r in rows})
        out += ["", "Division scene (EndCost 1.5, GapCost 0.35, two seeds):", "",
                "| DivisionCost | F1 | gap recall | division precision | division recall |",
                "|---|---|---|---|---|"]
        for c in costs:
            mine = [r for r in rows if float(r["division_cost"]) == c]
            mean = lambda k: sum(float(r[k]) for r in mine) / len(mine)
            out.append("| %g | %s | %s | %s | %s |" % (c, f(mean("f1")), f(mean("gap_recall")),
                                                      f(mean("div_precision")),
                                                      f(mean("div_recall"))))
    return out


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--name", default="track_runs")
    ap.add_argument("--out", default=os.path.join(bench.RESULTS, "track_table.md"))
    a = ap.parse_args(argv)
    with open(os.path.join(bench.RESULTS, a.name + ".csv")) as fh:
        rows = over_seeds(list(csv.DictReader(fh)))
    acc = accuracy_table(rows)
    speed, note = speed_table(rows)
    speed2, note2 = speed_table(rows, "d2")
    text = "\n".join(["### F1, gap recall and time", ""] + compact_table(rows)
                     + ["", "### All scores", ""] + acc
                     + ["", "### Speed (2-D, density 4, gaps)", ""] + speed + [""] + note
                     + ["", "### Speed (2-D, density 2, gaps; trackpy with --adaptive-stop)", ""]
                     + speed2 + [""] + note2
                     + ["", "### Cost sweeps (tuning seeds 101, 102)", ""] + tuning_tables()) + "\n"
    with open(a.out, "w") as fh:
        fh.write(text)
    print(text)


if __name__ == "__main__":
    sys.exit(main())
