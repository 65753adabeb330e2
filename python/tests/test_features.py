"""Per-detection features in the link cost, from arrays and from DataFrame
columns: a crossing that positions alone get wrong, the measured weight's
independence of the features' units, and the refusals in the core's words."""
import numpy as np
import pandas as pd
import pytest
import warnings

import flowlink


def crossing():
    """Two particles of intensities about 100 and 200 that pass through each
    other at frame 8; nearest positions bounce them back."""
    t = np.arange(16.0)
    ya = np.where(t < 8, 0.0, 2.0)
    ya[8] = 1.2
    yb = 2 - ya
    jitter = np.where(t % 2 == 0, 0.05, -0.05)
    wobble = 1.5 * (t % 3 - 1)
    xy = np.concatenate([np.column_stack([t, ya + jitter]), np.column_stack([t, yb - jitter])])
    frames = np.concatenate([t, t])
    mass = np.concatenate([100 + wobble, 200 - wobble])
    truth = np.repeat([0, 1], 16)
    return xy, frames, mass, truth


def test_a_crossing_keeps_its_tracks_only_with_the_intensities():
    xy, frames, mass, truth = crossing()
    assert not np.array_equal(flowlink.track(xy, frames, 3, motion="brownian").ids, truth)
    t = flowlink.track(xy, frames, 3, motion="brownian", features=mass)
    assert np.array_equal(t.ids, truth)
    assert t.info["model"]["feature_weights"].shape == (1,)
    big = flowlink.track(xy, frames, 3, motion="brownian", features=1000 * mass[:, None])
    assert np.array_equal(big.ids, truth)
    fixed = flowlink.track(xy, frames, 3, costs="fixed", features=mass, feature_weights=[1e-4])
    assert np.array_equal(fixed.ids, truth)
    with pytest.warns(flowlink.ModelWarning, match="features are not used: with costs 'fixed'"):
        flowlink.track(xy, frames, 3, costs="fixed", features=mass)


def test_link_reads_named_feature_columns():
    xy, frames, mass, truth = crossing()
    f = pd.DataFrame({"frame": frames.astype(int), "x": xy[:, 0], "y": xy[:, 1], "mass": mass,
                      "size": np.where(truth == 0, 3.0, 3.2)})
    linked = flowlink.link(f, 3, motion="brownian", features=["mass"])
    assert linked["particle"].tolist() == truth.tolist()
    assert flowlink.link(f, 3, motion="brownian", features="mass")["particle"].tolist() == truth.tolist()
    assert linked.columns.tolist() == ["frame", "x", "y", "mass", "size", "particle"]
    with pytest.raises(ValueError, match="f has no column 'volume' \\(features\\)"):
        flowlink.link(f, 3, features=["mass", "volume"])


@pytest.mark.parametrize("features, options, message", [
    (np.ones((31, 1)), {}, "features must have one row per detection (32), not 31."),
    (np.ones((32, 0)), {}, "features must have at least one column (one per feature)."),
    (np.r_[np.ones(4), np.nan, np.ones(27)], {},
     "features must hold finite numbers of magnitude at most 1e300 (row 5, column 1 holds NaN)."),
    (np.ones((32, 1)), {"feature_weights": [1, 1]},
     "feature_weights has 2 values, one per column of features, but features has 1 column."),
    (None, {"feature_weights": [1]},
     "feature_weights has 1 value, one per column of features, but no features were given."),
    (np.ones((32, 1)), {"feature_weights": [-1]},
     "feature_weights must be numbers from 0 to 1000, one per feature column."),
])
def test_bad_features_are_refused_in_the_cores_words(features, options, message):
    xy, frames, _, _ = crossing()
    with pytest.raises(ValueError) as caught:
        flowlink.track(xy, frames, 3, features=features, **options)
    assert str(caught.value) == message


def test_features_that_are_not_numbers_are_a_type_error():
    xy, frames, _, _ = crossing()
    with pytest.raises(TypeError, match="features must hold real numbers"):
        flowlink.track(xy, frames, 3, features=np.array(["a"] * 32))
