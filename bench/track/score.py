#!/usr/bin/python3
"""Score tracks against the simulator's ground truth.

    score.py MOVIE.csv TRUTH.csv TRACKS.csv [--peer]

TRACKS.csv is either rows in the movie's order with a `track` column (and
`parent1`, `parent2`: a branch's parent branches, 0 where none), as the
command-line tracker writes, or with --peer a peer's `frame,x,y[,z],track_id`
in any row order, matched back to the movie's rows by frame and coordinate
text (6 decimals). Prints the scores as one JSON object.

Links: a true link joins consecutive detections of one particle (a run of
missed frames in between makes it a gap link; clutter is in no true link),
plus a mother's last detection to each daughter's first. A tracker's links
join consecutive detections of each of its tracks (branches), plus a parent
branch's last detection to its child branch's first.

  precision, recall, f1  over links, gap links counted
  gap_recall             recall over true links spanning more than one frame
  whole                  share of true tracks (particles with two or more
                         detections) that are exactly one reported track
  switches               reported links joining two different particles
                         that are not a true mother-daughter link
  div_precision/recall   a reported division (a detection with two
                         successors) is right where it is a true mother's
                         last detection linked to both daughters' first
"""

import argparse
import json
import sys

import numpy as np


def chain_links(group, frame):
    """Links joining consecutive rows of each group, ordered by frame then
    row. Returns (from_rows, to_rows, first_row_of_group, last_row_of_group)
    with the groups' first and last rows keyed by group value."""
    rows = np.flatnonzero(group >= 0) if group.min() < 0 else np.arange(len(group))
    g = group[rows]
    order = np.lexsort((rows, frame[rows], g))
    rows, g = rows[order], g[order]
    same = g[1:] == g[:-1]
    a, b = rows[:-1][same], rows[1:][same]
    starts = np.ones(len(g), dtype=bool)
    starts[1:] = ~same
    ends = np.ones(len(g), dtype=bool)
    ends[:-1] = ~same
    first = dict(zip(g[starts].tolist(), rows[starts].tolist()))
    last = dict(zip(g[ends].tolist(), rows[ends].tolist()))
    return a, b, first, last


def link_keys(a, b, n):
    return np.asarray(a, dtype=np.int64) * n + np.asarray(b, dtype=np.int64)


def true_links(frame, particle, parent):
    n = len(frame)
    a, b, first, last = chain_links(particle, frame)
    da, db = [], []
    divisions = {}   # mother's last row -> the daughters' first rows
    kids = {}
    for p, m in zip(particle.tolist(), parent.tolist()):
        if p >= 0 and m >= 0:
            kids.setdefault(m, set()).add(p)
    for m, ds in kids.items():
        if m not in last:
            continue
        for d in ds:
            if d in first:
                da.append(last[m])
                db.append(first[d])
        if len(ds) == 2 and all(d in first for d in ds):
            divisions[last[m]] = frozenset(first[d] for d in ds)
    keys = np.concatenate([link_keys(a, b, n), link_keys(da, db, n)])
    return np.unique(keys), divisions


def reported_links(frame, track, parents=None):
    n = len(frame)
    a, b, first, last = chain_links(track, frame)
    keys = [link_keys(a, b, n)]
    if parents is not None:
        pa, pb = [], []
        for t, (p1, p2) in parents.items():
            for p in (p1, p2):
                if p > 0 and p in last and t in first:
                    pa.append(last[p])
                    pb.append(first[t])
        keys.append(link_keys(pa, pb, n))
    return np.unique(np.concatenate(keys))


def score(frame, particle, parent, track, parents=None):
    n = len(frame)
    t_keys, divisions = true_links(frame, particle, parent)
    r_keys = reported_links(frame, track, parents)
    hit = np.isin(r_keys, t_keys)
    tp = int(hit.sum())
    precision = tp / len(r_keys) if len(r_keys) else 1.0
    recall = tp / len(t_keys) if len(t_keys) else 1.0
    f1 = 2 * precision * recall / (precision + recall) if precision + recall else 0.0
    ta, tb = t_keys // n, t_keys % n
    gap = frame[tb] - frame[ta] > 1
    found = np.isin(t_keys, r_keys)
    gap_recall = float(found[gap].mean()) if gap.any() else 1.0
    ra, rb = r_keys // n, r_keys % n
    wrong = ~hit
    switches = int(np.sum(wrong & (particle[ra] >= 0) & (particle[rb] >= 0)
                          & (particle[ra] != particle[rb])))
    # whole tracks: a particle's rows all in one reported track holding nothing else
    real = particle >= 0
    pr, tr = particle[real], track[real]
    n_rows = np.bincount(pr)
    many = np.flatnonzero(n_rows >= 2)
    pairs = np.unique(np.column_stack([pr, tr]), axis=0)
    tracks_per_particle = np.bincount(pairs[:, 0], minlength=len(n_rows))
    _, track_index = np.unique(track, return_inverse=True)
    track_size = np.bincount(track_index)
    one_track = dict(zip(pairs[:, 0].tolist(), pairs[:, 1].tolist()))
    size_of = dict(zip(np.unique(track).tolist(), track_size.tolist()))
    whole = sum(1 for p in many.tolist()
                if tracks_per_particle[p] == 1 and size_of[one_track[p]] == n_rows[p])
    # divisions: detections with two reported successors
    succ = {}
    for x, y in zip(ra.tolist(), rb.tolist()):
        succ.setdefault(x, []).append(y)
    reported_div = {x: frozenset(ys) for x, ys in succ.items() if len(ys) >= 2}
    right = sum(1 for x, ys in reported_div.items() if divisions.get(x) == ys)
    return dict(
        links_true=int(len(t_keys)), links_reported=int(len(r_keys)), links_right=tp,
        precision=precision, recall=recall, f1=f1,
        gap_links=int(gap.sum()), gap_recall=gap_recall,
        whole=whole / len(many) if len(many) else 1.0, switches=switches,
        divisions_true=len(divisions), divisions_reported=len(reported_div),
        div_precision=right / len(reported_div) if reported_div else (1.0 if not divisions else 0.0),
        div_recall=right / len(divisions) if divisions else 1.0)


def read_movie(movie_csv, truth_csv):
    import pandas as pd
    mv = pd.read_csv(movie_csv, dtype=str)
    tr = pd.read_csv(truth_csv)
    return mv, tr["particle"].to_numpy(np.int64), tr["parent"].to_numpy(np.int64)


def peer_tracks(mv, peer_csv):
    """A peer's track ids in the movie's row order (matched by frame and
    coordinate text; a detection the peer dropped is a track of its own)."""
    import pandas as pd
    cols = [c for c in ("x", "y", "z") if c in mv.columns]
    pe = pd.read_csv(peer_csv, dtype=str)
    key_m = mv["frame"].str.cat([mv[c] for c in cols], sep=",")
    key_p = pe["frame"].str.cat([pe[c] for c in cols], sep=",")
    ids = pe["track_id"].astype(np.int64).to_numpy()
    ids = ids - ids.min() if len(ids) else ids
    # equal keys (coincident detections) pair up in order of appearance
    occ_m = key_m.groupby(key_m).cumcount().astype(str)
    occ_p = key_p.groupby(key_p).cumcount().astype(str)
    lookup = pd.Series(ids, index=(key_p + "#" + occ_p).to_numpy())
    lookup = lookup[~lookup.index.duplicated()]
    got = lookup.reindex((key_m + "#" + occ_m).to_numpy()).to_numpy()
    lost = np.isnan(got)
    track = np.where(lost, 0, got).astype(np.int64)
    if lost.any():
        track[lost] = track.max() + 1 + np.arange(int(lost.sum()))
    return track, int(lost.sum())


def own_tracks(out_csv):
    import pandas as pd
    out = pd.read_csv(out_csv)
    track = out["track"].to_numpy(np.int64)
    parents = None
    if "parent1" in out.columns:
        p1 = out["parent1"].to_numpy(np.int64)
        p2 = out["parent2"].to_numpy(np.int64) if "parent2" in out.columns else np.zeros_like(p1)
        has = (p1 > 0) | (p2 > 0)
        parents = {int(t): (int(a), int(b)) for t, a, b in zip(track[has], p1[has], p2[has])}
    return track, parents


def score_files(movie_csv, truth_csv, tracks_csv, peer=False):
    mv, particle, parent = read_movie(movie_csv, truth_csv)
    frame = mv["frame"].astype(np.int64).to_numpy()
    lost = 0
    if peer:
        track, lost = peer_tracks(mv, tracks_csv)
        parents = None
    else:
        track, parents = own_tracks(tracks_csv)
    if len(track) != len(frame):
        raise ValueError("%s has %d rows, the movie %d" % (tracks_csv, len(track), len(frame)))
    s = score(frame, particle, parent, track, parents)
    s["unmatched_rows"] = lost
    return s


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("movie")
    ap.add_argument("truth")
    ap.add_argument("tracks")
    ap.add_argument("--peer", action="store_true")
    a = ap.parse_args(argv)
    print(json.dumps(score_files(a.movie, a.truth, a.tracks, a.peer)))


if __name__ == "__main__":
    sys.exit(main())
