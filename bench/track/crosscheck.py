#!/usr/bin/python3
"""The tracker's objective beside the reference optimum on benchmark movies.

    bench/track/crosscheck.py [--scenes d10,d4,d2,3d] [--seeds 1,2] [--size 1e4]
                              [--end-cost 1.5] [--gap-cost 0.35]

For each movie: the total cost of flowlink-track's tracks (the links' costs
plus EndCost for every detection without a successor, which is EndCost/2 for
every start and every end), recomputed here from its output, and the optimum
of the same model from scipy's sparse assignment (reference.py). Exits 1
when they differ by more than the tracker's cost resolution allows.
"""

import argparse
import os
import subprocess
import sys
import tempfile

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import reference            # noqa: E402
import run as bench         # noqa: E402
import score as scorer      # noqa: E402

RESOLUTION = 1e-6   # of MaxDistance^2 per cost term


def main(argv=None):
    import pandas as pd
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--scenes", default="d10,d4,d2,3d")
    ap.add_argument("--seeds", default="1,2")
    ap.add_argument("--size", type=float, default=1e4)
    ap.add_argument("--end-cost", type=float, default=bench.CHOSEN["end_cost"])
    ap.add_argument("--gap-cost", type=float, default=bench.CHOSEN["gap_cost"])
    a = ap.parse_args(argv)
    ok = True
    for scene in a.scenes.split(","):
        for seed in [int(s) for s in a.seeds.split(",")]:
            prefix = bench.movie_path(scene, a.size, seed)
            with tempfile.TemporaryDirectory() as tmp:
                out = os.path.join(tmp, "out.csv")
                subprocess.run([bench.CLI, prefix + ".csv", out, "--max-distance", str(bench.GATE),
                                "--max-gap", str(bench.MAX_GAP), "--end-cost", str(a.end_cost),
                                "--gap-cost", str(a.gap_cost)], check=True)
                o = pd.read_csv(out)
            frame = o["frame"].to_numpy()
            xyz = o[[c for c in ("x", "y", "z") if c in o.columns]].to_numpy()
            first, second, _, _ = scorer.chain_links(o["track"].to_numpy(), frame)
            gaps = frame[second] - frame[first]
            d = np.linalg.norm(xyz[second] - xyz[first], axis=1)
            total = (reference.link_costs(d, gaps, bench.GATE, a.gap_cost).sum()
                     + a.end_cost * (len(frame) - len(first)))
            _, optimum, _ = reference.solve(frame, xyz, bench.GATE, bench.MAX_GAP, a.end_cost,
                                            a.gap_cost)
            slack = RESOLUTION * 2 * len(frame)
            same = abs(total - optimum) <= slack
            ok &= same
            print("%-4s seed %d  tracker %.6f  reference %.6f  difference %.2e%s"
                  % (scene, seed, total, optimum, total - optimum, "" if same else "  DIFFERENT"))
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
