#!/usr/bin/python3
"""Seeded movie of moving particles with ground truth, for tracking benchmarks.

    simulate.py OUT_PREFIX [--dims 2|3] [--density RHO] [--detections N]
                [--frames T] [--seed S] [--miss P] [--clutter C]
                [--lifetime L] [--drift V] [--noise SIGMA] [--divisions Q]

Writes OUT_PREFIX.csv (`frame,x,y[,z]`, 6 decimals, rows by frame and in a
random order within a frame), OUT_PREFIX.truth.csv (one row per detection:
`particle,parent`; particle -1 for clutter, parent the mother's particle id
for daughters of a division, -1 otherwise) and OUT_PREFIX.csv.json (the
scene's parameters and suggested gates, read by the peer runners).

Lengths are in steps: the Brownian part of a particle's displacement over
one frame has a root-mean-square length of 1. The density RHO is the mean
nearest-neighbour distance between particles of a frame over that step
length (for uniformly placed points the mean nearest-neighbour distance is
0.5 n^-1/2 in 2-D and 0.554 n^-1/3 in 3-D at n points per unit area or
volume), so 10 is sparse and 2 is dense.

Each particle has a drift velocity of its own (a random direction, speed
uniform in [0, V] steps per frame), is born at a random place and frame
(and in the first frame), dies with probability 1/L per frame, reflects off
the walls of the box (its drift component turns with it) and is detected
with Gaussian noise of SIGMA steps per axis. A detected particle starts a
run of 1-3 missed frames with probability P per frame (after a run it is
seen again at least once). Clutter: Poisson(C * particles in the frame)
uniform false detections per frame. With divisions, a particle divides with
probability Q per frame: it ends, and two daughters appear in the next frame
on either side of its moved position (0.5 steps apart from it each); the
death rate grows by Q so the population stays steady.
"""

import argparse
import json
import math
import sys

import numpy as np

NN_FACTOR = {2: 0.5, 3: 0.5540}  # mean NN distance * n^(1/d) for uniform points


def simulate(dims=2, density=4.0, detections=10_000, frames=100, seed=1, miss=0.04,
             clutter=0.05, lifetime=50.0, drift=0.5, noise=0.1, divisions=0.0):
    rng = np.random.default_rng(seed)
    seen_share = 1.0 - 2.0 * miss / (1.0 + 2.0 * miss)
    per_frame = max(1, int(round(detections / (frames * seen_share * (1.0 + clutter)))))
    n = (NN_FACTOR[dims] / density) ** dims
    box = (per_frame / n) ** (1.0 / dims)
    sigma = 1.0 / math.sqrt(dims)
    death = 1.0 / lifetime + divisions  # a division adds one particle net

    pos = np.empty((0, dims))
    vel = np.empty((0, dims))
    pid = np.empty(0, dtype=np.int64)
    miss_left = np.empty(0, dtype=np.int64)
    just_missed = np.empty(0, dtype=bool)
    parent_of = []          # per particle id
    next_id = 0

    def random_velocity(k):
        v = rng.normal(size=(k, dims))
        v /= np.maximum(np.linalg.norm(v, axis=1, keepdims=True), 1e-12)
        return v * rng.uniform(0.0, drift, size=(k, 1))

    def add(p, v, parents):
        nonlocal pos, vel, pid, miss_left, just_missed, next_id
        k = len(p)
        pos = np.vstack([pos, p])
        vel = np.vstack([vel, v])
        pid = np.concatenate([pid, np.arange(next_id, next_id + k)])
        miss_left = np.concatenate([miss_left, np.zeros(k, dtype=np.int64)])
        just_missed = np.concatenate([just_missed, np.zeros(k, dtype=bool)])
        parent_of.extend(parents)
        next_id += k

    add(rng.uniform(0, box, size=(per_frame, dims)), random_velocity(per_frame), [-1] * per_frame)
    out_frame, out_xyz, out_pid = [], [], []
    for t in range(frames):
        if t > 0:
            # deaths and divisions decided on the last frame's particles
            u = rng.uniform(size=len(pid))
            dividing = u < divisions
            dying = (u >= divisions) & (u < divisions + death)
            keep = ~(dividing | dying)
            mothers_pos, mothers_vel, mothers_id = pos[dividing], vel[dividing], pid[dividing]
            pos, vel, pid = pos[keep], vel[keep], pid[keep]
            miss_left, just_missed = miss_left[keep], just_missed[keep]
            # moves, reflected at the walls
            pos = pos + vel + rng.normal(scale=sigma, size=pos.shape)
            for _ in range(2):
                low, high = pos < 0, pos > box
                pos = np.where(low, -pos, np.where(high, 2 * box - pos, pos))
                vel = np.where(low | high, -vel, vel)
            pos = np.clip(pos, 0, box)
            # daughters on either side of the mother's moved position
            if len(mothers_id):
                k = len(mothers_id)
                centre = mothers_pos + mothers_vel + rng.normal(scale=sigma, size=(k, dims))
                axis = rng.normal(size=(k, dims))
                axis /= np.maximum(np.linalg.norm(axis, axis=1, keepdims=True), 1e-12)
                both = np.vstack([centre + 0.5 * axis, centre - 0.5 * axis])
                add(np.clip(both, 0, box), np.vstack([mothers_vel, mothers_vel]),
                    list(mothers_id) * 2)
            births = rng.poisson(per_frame / lifetime)
            add(rng.uniform(0, box, size=(births, dims)), random_velocity(births), [-1] * births)
        # detection: runs of 1-3 missed frames, never two runs back to back
        seen = np.ones(len(pid), dtype=bool)
        in_run = miss_left > 0
        seen[in_run] = False
        miss_left[in_run] -= 1
        may_start = ~in_run & ~just_missed
        start = may_start & (rng.uniform(size=len(pid)) < miss)
        seen[start] = False
        miss_left[start] = rng.integers(0, 3, size=int(start.sum()))  # run of 1..3 frames
        just_missed = ~seen & (miss_left == 0)
        xyz = pos[seen] + rng.normal(scale=noise, size=(int(seen.sum()), dims))
        ids = pid[seen]
        k_clutter = rng.poisson(clutter * len(pid))
        xyz = np.vstack([xyz, rng.uniform(0, box, size=(k_clutter, dims))])
        ids = np.concatenate([ids, -np.ones(k_clutter, dtype=np.int64)])
        order = rng.permutation(len(ids))
        out_frame.append(np.full(len(ids), t, dtype=np.int64))
        out_xyz.append(xyz[order])
        out_pid.append(ids[order])
    frame = np.concatenate(out_frame)
    xyz = np.vstack(out_xyz) + 10.0   # a margin keeps every coordinate positive
    particle = np.concatenate(out_pid)
    parents = np.asarray(parent_of + [-1], dtype=np.int64)
    parent = np.where(particle >= 0, parents[particle], -1)
    meta = dict(dims=dims, density=density, frames=frames, seed=seed, miss=miss,
                clutter=clutter, lifetime=lifetime, drift=drift, noise=noise,
                divisions=divisions, box=box, particles_per_frame=per_frame,
                detections=int(len(frame)), particles=int(len(np.unique(particle[particle >= 0]))),
                suggested=dict(search_range=3.0, memory=3, gap_range=6.0))
    return frame, xyz, particle, parent, meta


def write_movie(prefix, frame, xyz, particle, parent, meta):
    dims = xyz.shape[1]
    header = "frame," + ",".join("xyz"[:dims])
    fmt = "%d" + ",%.6f" * dims
    with open(prefix + ".csv", "w") as f:
        f.write(header + "\n")
        np.savetxt(f, np.column_stack([frame, xyz]), fmt=fmt)
    with open(prefix + ".truth.csv", "w") as f:
        f.write("particle,parent\n")
        np.savetxt(f, np.column_stack([particle, parent]), fmt="%d,%d")
    with open(prefix + ".csv.json", "w") as f:
        json.dump(meta, f, indent=1)


def main(argv=None):
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("prefix")
    ap.add_argument("--dims", type=int, default=2, choices=(2, 3))
    ap.add_argument("--density", type=float, default=4.0)
    ap.add_argument("--detections", type=float, default=1e4)
    ap.add_argument("--frames", type=int, default=100)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--miss", type=float, default=0.04)
    ap.add_argument("--clutter", type=float, default=0.05)
    ap.add_argument("--lifetime", type=float, default=50.0)
    ap.add_argument("--drift", type=float, default=0.5)
    ap.add_argument("--noise", type=float, default=0.1)
    ap.add_argument("--divisions", type=float, default=0.0)
    a = ap.parse_args(argv)
    res = simulate(a.dims, a.density, int(a.detections), a.frames, a.seed, a.miss, a.clutter,
                   a.lifetime, a.drift, a.noise, a.divisions)
    write_movie(a.prefix, *res)
    m = res[-1]
    print("simulated %d detections, %d particles, box %.1f, %d frames"
          % (m["detections"], m["particles"], m["box"], m["frames"]))


if __name__ == "__main__":
    sys.exit(main())
