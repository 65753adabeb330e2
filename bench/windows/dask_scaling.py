#!/usr/bin/python3
"""flowlink.dask.link on local clusters of 1, 2, 4, 8 workers, and
flowlink-track with and without --window, on one movie.

    dask_scaling.py MOVIE.csv --max-distance R --max-gap G --window W
                    [--workers 1,2,4,8] [--threads 2] [--blocksize 64MB]
                    [--tracker build/bin/flowlink-track] [--out results.json]
                    [--skip-tracker] [--check]

Per cluster size: a LocalCluster of that many worker processes with
--threads threads each; MOVIE.csv read with dask.dataframe.read_csv into
partitions of --blocksize and persisted on the workers (timed apart, as
`read`); then flowlink.dask.link timed from the call until every output
partition is in the workers' memory (`link`: the pass over the partitions,
the windows, the stitch and the labelled partitions; with --lazy the table
is not persisted and the time includes reading it);
`peak_bytes_largest_worker` is the largest peak resident size among the
worker processes (which hold the persisted table too), read after the
run. --check compares
every cluster's particle column with flowlink.link(..., window=W) on the
whole table in this process. flowlink-track runs under /usr/bin/time (wall
seconds, peak resident bytes), all cores, on MOVIE.csv.

flowlink must be importable (the package installed, or PYTHONPATH).
"""

import argparse
import json
import subprocess
import sys
import time

import numpy as np
import pandas as pd


def tracker_run(tracker, movie, r, g, window):
    cmd = ["/usr/bin/time", "-f", "%e %M", tracker, movie, "/dev/null", "--max-distance", str(r),
           "--max-gap", str(g)]
    if window:
        cmd += ["--window", str(window)]
    p = subprocess.run(cmd, capture_output=True, text=True, check=True)
    seconds, kb = p.stderr.strip().splitlines()[-1].split()
    return {"window": window, "seconds": float(seconds), "peak_bytes": int(kb) * 1024}


def peak_bytes():
    """This process's peak resident size: VmHWM, in kB (ru_maxrss would
    carry over the peak of the process that started the worker)."""
    with open("/proc/self/status") as status:
        for line in status:
            if line.startswith("VmHWM:"):
                return int(line.split()[1]) * 1024
    return None


def cluster_run(movie, workers, threads, blocksize, r, g, window, want, lazy=False):
    import dask.dataframe as dd
    import distributed

    import flowlink.dask

    with distributed.LocalCluster(n_workers=workers, threads_per_worker=threads, processes=True,
                                  memory_limit=0, dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        t0 = time.perf_counter()
        ddf = dd.read_csv(movie, blocksize=blocksize)
        if not lazy:
            ddf = ddf.persist()
            distributed.wait(ddf)
        t1 = time.perf_counter()
        out = flowlink.dask.link(ddf, r, memory=g, window=window, client=client)
        if lazy:
            # the labelled partitions read the file again: reduce them
            tracks = int(out["particle"].max().compute()) + 1
        else:
            out = out.persist()
            distributed.wait(out)
        t2 = time.perf_counter()
        run = {"workers": workers, "threads_per_worker": threads, "partitions": ddf.npartitions,
               "read_seconds": round(t1 - t0, 2), "link_seconds": round(t2 - t1, 2),
               "peak_bytes_largest_worker": max(client.run(peak_bytes).values())}
        if lazy:
            run["tracks"] = tracks
        if want is not None:
            got = out["particle"].compute().to_numpy()
            run["equal_to_flowlink_link"] = bool(np.array_equal(got, want))
    return run


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("movie")
    ap.add_argument("--max-distance", type=float, required=True)
    ap.add_argument("--max-gap", type=int, required=True)
    ap.add_argument("--window", type=int, required=True)
    ap.add_argument("--workers", default="1,2,4,8")
    ap.add_argument("--threads", type=int, default=2)
    ap.add_argument("--blocksize", default="64MB")
    ap.add_argument("--tracker", default="build/bin/flowlink-track")
    ap.add_argument("--skip-tracker", action="store_true")
    ap.add_argument("--check", action="store_true")
    ap.add_argument("--lazy", action="store_true",
                    help="do not persist the table: link_seconds includes reading it (twice, and once more "
                         "for the labelled partitions, reduced to the number of tracks)")
    ap.add_argument("--out")
    a = ap.parse_args(argv)
    r, g, w = a.max_distance, a.max_gap, a.window
    result = {"movie": a.movie, "max_distance": r, "max_gap": g, "window": w}
    if not a.skip_tracker:
        result["flowlink_track"] = [tracker_run(a.tracker, a.movie, r, g, 0), tracker_run(a.tracker, a.movie, r, g, w)]
        print(json.dumps(result["flowlink_track"]), flush=True)
    want = None
    if a.check:
        import flowlink
        want = flowlink.link(pd.read_csv(a.movie), r, memory=g, window=w)["particle"].to_numpy()
    runs = []
    for n in [int(x) for x in a.workers.split(",")]:
        runs.append(cluster_run(a.movie, n, a.threads, a.blocksize, r, g, w, want, a.lazy))
        print(json.dumps(runs[-1]), flush=True)
    base = runs[0]["link_seconds"]
    for run in runs:
        run["link_vs_first"] = round(run["link_seconds"] / base, 3)
    result["dask"] = runs
    text = json.dumps(result, indent=1)
    if a.out:
        with open(a.out, "w") as f:
            f.write(text + "\n")
    print(text)


if __name__ == "__main__":
    sys.exit(main())
