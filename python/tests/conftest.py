"""Shared movies and the paths of the other front ends (set by
tests/python/run_pytest.cmake; a test needing one that is absent skips)."""
import os

import numpy as np
import pandas as pd
import pytest


def random_movie(particles=200, frames=30, dims=2, spacing=4.0, miss=0.1, seed=0, shuffle=False, mass=False):
    """Brownian walks (steps of 1 per axis) at a mean spacing of `spacing`
    steps, each detection missed with probability `miss`; columns frame, x,
    y (, z) as in trackpy, and with `mass` a column mass: each particle's
    own level (50 to 250) with noise of 2 a detection."""
    rng = np.random.default_rng(seed)
    side = spacing * particles ** (1 / dims)
    start = rng.uniform(0, side, (particles, dims))
    walk = start + np.cumsum(rng.normal(0, 1, (frames, particles, dims)), axis=0)
    seen = rng.random((frames, particles)) >= miss
    frame, who = np.nonzero(seen)
    xyz = walk[frame, who]
    f = pd.DataFrame({"frame": frame.astype(np.int64)})
    for k, name in enumerate("xyz"[:dims]):
        f[name] = xyz[:, k]
    if mass:
        f["mass"] = rng.uniform(50, 250, particles)[who] + rng.normal(0, 2, len(f))
    if shuffle:
        f = f.iloc[rng.permutation(len(f))].reset_index(drop=True)
    return f


def front_end(name):
    value = os.environ.get(f"FLOWLINK_TEST_{name}")
    if not value:
        pytest.skip(f"FLOWLINK_TEST_{name} is not set (this build has no such front end)")
    return value


@pytest.fixture
def movie():
    return random_movie()
