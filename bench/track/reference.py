#!/usr/bin/python3
"""A slow reference of the whole-movie tracking model (no divisions or
merges), from scipy's sparse assignment: for cross-checking the tracker's
optimum and for tuning before a faster tracker is at hand.

    reference.py MOVIE.csv OUT.csv --max-distance R [--max-gap G]
                 [--end-cost E] [--gap-cost C] [--motion brownian|linear]

Writes the movie's columns with `track` appended and prints the total cost.

The model: a candidate link joins detection i to detection j g frames later
(1 <= g <= G + 1) within R sqrt(g) (brownian) or R g (linear); its cost in
units of R^2 is d^2 / g (brownian) or d^2 / g^2 (linear), plus C (g - 1);
every detection without a predecessor costs E/2, every one without a
successor E/2. Minimised exactly as a full matching of 2N + 2N nodes: out
copies and start dummies on one side, in copies and end dummies on the
other (out_i - in_j: the link; out_i - end_i: E/2; start_j - in_j: E/2;
start_j - end_i for every candidate (i, j): 0, so that unused dummies pair
off).
"""

import argparse
import sys

import numpy as np


def candidates(frame, xyz, r, max_gap, motion="brownian"):
    from scipy.spatial import cKDTree
    order = np.argsort(frame, kind="stable")
    fs = frame[order]
    uniq, starts = np.unique(fs, return_index=True)
    ends = np.append(starts[1:], len(fs))
    where = {f: (s, e) for f, s, e in zip(uniq.tolist(), starts.tolist(), ends.tolist())}
    trees = {f: cKDTree(xyz[order[s:e]]) for f, (s, e) in where.items()}
    A, B, C, G = [], [], [], []
    for f, (s, e) in where.items():
        rows_a = order[s:e]
        for g in range(1, max_gap + 2):
            if f + g not in where:
                continue
            s2, e2 = where[f + g]
            rows_b = order[s2:e2]
            gate = r * (np.sqrt(g) if motion == "brownian" else g)
            m = trees[f].sparse_distance_matrix(trees[f + g], gate, output_type="coo_matrix")
            keep = m.data <= gate
            A.append(rows_a[m.row[keep]])
            B.append(rows_b[m.col[keep]])
            C.append(m.data[keep])
            G.append(np.full(int(keep.sum()), g))
    if not A:
        e = np.zeros(0, dtype=np.int64)
        return e, e, np.zeros(0), e
    return np.concatenate(A), np.concatenate(B), np.concatenate(C), np.concatenate(G)


def link_costs(d, g, r, gap_cost, motion="brownian"):
    scale = g if motion == "brownian" else g * g
    return d * d / (scale * r * r) + gap_cost * (g - 1)


def solve(frame, xyz, r, max_gap, end_cost, gap_cost, motion="brownian"):
    from scipy.sparse import coo_matrix
    from scipy.sparse.csgraph import min_weight_full_bipartite_matching
    n = len(frame)
    a, b, d, g = candidates(frame, xyz, r, max_gap, motion)
    c = link_costs(d, g, r, gap_cost, motion)
    idx = np.arange(n)
    # rows: out_0..out_{n-1}, start_0..start_{n-1}; columns: in_0.., end_0..
    rows = np.concatenate([a, idx, n + idx, n + b])
    cols = np.concatenate([b, n + idx, idx, n + a])
    w = np.concatenate([c, np.full(n, end_cost / 2), np.full(n, end_cost / 2), np.zeros(len(a))])
    offset = 1.0  # every full matching has 2n edges; keeps zero weights stored
    m = coo_matrix((w + offset, (rows, cols)), shape=(2 * n, 2 * n)).tocsr()
    left, right = min_weight_full_bipartite_matching(m)
    succ = np.full(n, -1)
    chosen_cost = 0.0
    pick = right[:n] < n
    succ[pick] = right[:n][pick]
    lookup = dict(zip(zip(a.tolist(), b.tolist()), c.tolist()))
    for i in np.flatnonzero(pick).tolist():
        chosen_cost += lookup[(i, int(succ[i]))]
    links = int(pick.sum())
    total = chosen_cost + end_cost * (n - links)
    return succ, total, len(a)


def track_ids(frame, succ):
    n = len(frame)
    has_pred = np.zeros(n, dtype=bool)
    has_pred[succ[succ >= 0]] = True
    ids = np.zeros(n, dtype=np.int64)
    heads = [i for i in np.lexsort((np.arange(n), frame)).tolist() if not has_pred[i]]
    for k, h in enumerate(heads, 1):
        q = h
        while q >= 0:
            ids[q] = k
            q = succ[q]
    return ids


def main(argv=None):
    import pandas as pd
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("movie")
    ap.add_argument("out")
    ap.add_argument("--max-distance", type=float, required=True)
    ap.add_argument("--max-gap", type=int, default=0)
    ap.add_argument("--end-cost", type=float, default=1.0)
    ap.add_argument("--gap-cost", type=float, default=0.25)
    ap.add_argument("--motion", default="brownian", choices=("brownian", "linear"))
    a = ap.parse_args(argv)
    mv = pd.read_csv(a.movie, dtype=str)
    frame = mv["frame"].astype(np.int64).to_numpy()
    xyz = mv[[c for c in ("x", "y", "z") if c in mv.columns]].astype(float).to_numpy()
    succ, total, m = solve(frame, xyz, a.max_distance, a.max_gap, a.end_cost, a.gap_cost,
                           a.motion)
    mv["track"] = track_ids(frame, succ)
    mv.to_csv(a.out, index=False)
    print("reference total_cost=%.9g candidates=%d tracks=%d"
          % (total, m, mv["track"].nunique()))


if __name__ == "__main__":
    sys.exit(main())
