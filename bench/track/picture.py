#!/usr/bin/python3
"""Picture of tracks linked by flowlink-track on a small simulated movie.

    bench/track/picture.py [--out docs/flowtrack_tracks.png] [--solver cli|reference]

A 2-D movie at density 4 with missed detections and clutter (40 frames,
the middle of the box shown). Each track is a coloured line; closed gaps are
dashed; wrong links (joining two particles, or clutter) are red; detections left
on their own (clutter, mostly) are grey dots.
"""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import run as bench         # noqa: E402
import score as scorer      # noqa: E402
import simulate as sim      # noqa: E402


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--out", default=os.path.join(bench.ROOT, "docs", "flowtrack_tracks.png"))
    ap.add_argument("--solver", default="cli", choices=("cli", "reference"))
    a = ap.parse_args(argv)
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    import pandas as pd

    with tempfile.TemporaryDirectory() as tmp:
        prefix = os.path.join(tmp, "movie")
        res = sim.simulate(dims=2, density=4.0, detections=4000, frames=40, seed=7)
        sim.write_movie(prefix, *res)
        out = prefix + ".out.csv"
        opts = ["--max-distance", str(bench.GATE), "--max-gap", str(bench.MAX_GAP),
                "--end-cost", str(bench.CHOSEN["end_cost"]),
                "--gap-cost", str(bench.CHOSEN["gap_cost"])]
        if a.solver == "cli":
            cmd = [bench.CLI, prefix + ".csv", out] + opts
        else:
            cmd = [bench.PY, os.path.join(HERE, "reference.py"), prefix + ".csv", out] + opts
        subprocess.run(cmd, check=True, capture_output=True)
        s = scorer.score_files(prefix + ".csv", prefix + ".truth.csv", out)
        mv = pd.read_csv(out)
        truth = pd.read_csv(prefix + ".truth.csv")
    frame = mv["frame"].to_numpy()
    xy = mv[["x", "y"]].to_numpy()
    track = mv["track"].to_numpy()
    particle = truth["particle"].to_numpy()
    span = 32.0
    lo = (xy.min(axis=0) + xy.max(axis=0)) / 2 - span / 2   # the middle, away from the walls
    inside = np.all((xy >= lo) & (xy <= lo + span), axis=1)

    fig, ax = plt.subplots(figsize=(7, 7), dpi=110)
    a_, b_, _, _ = scorer.chain_links(track, frame)
    linked = np.zeros(len(frame), dtype=bool)
    linked[a_] = True
    linked[b_] = True
    # the palette without its reds, which mark wrong links
    palette = [c for k, c in enumerate(plt.get_cmap("tab20").colors) if k not in (6, 7)]
    for i, j in zip(a_.tolist(), b_.tolist()):
        if not (inside[i] or inside[j]):
            continue
        wrong = particle[i] != particle[j] or particle[i] < 0
        gap = frame[j] - frame[i] > 1
        colour = "red" if wrong else palette[track[i] % len(palette)]
        ax.plot(xy[[i, j], 0], xy[[i, j], 1], "--" if gap else "-", color=colour,
                lw=2.0 if wrong else 1.4, zorder=3 if wrong else 2)
    alone = inside & ~linked
    ax.plot(xy[inside & linked, 0], xy[inside & linked, 1], ".", color="0.25", ms=2.5, zorder=4)
    ax.plot(xy[alone, 0], xy[alone, 1], "o", color="0.6", ms=3.5, mfc="none", zorder=1)
    ax.set_xlim(lo[0], lo[0] + span)
    ax.set_ylim(lo[1], lo[1] + span)
    ax.set_aspect("equal")
    ax.set_xlabel("x (steps)")
    ax.set_ylabel("y (steps)")
    ax.set_title("flowtrack: %d frames, density 4, gaps closed (dashed)\n"
                 "link F1 %.3f, gap recall %.3f; red: wrong links (two particles, or clutter)"
                 % (frame.max() + 1, s["f1"], s["gap_recall"]), fontsize=10)
    fig.tight_layout()
    os.makedirs(os.path.dirname(a.out), exist_ok=True)
    fig.savefig(a.out)
    print("picture: %s (F1 %.3f, gap recall %.3f)" % (a.out, s["f1"], s["gap_recall"]))


if __name__ == "__main__":
    sys.exit(main())
