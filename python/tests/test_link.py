"""flowlink.link as a trackpy user meets it: the returned table, the
numbering, parents, the anisotropic gate, and flowlink.to_napari."""
import numpy as np
import pandas as pd
import pytest

import flowlink
from conftest import random_movie


def first_detection_order(particle, frame):
    """The ids in the order of each track's first detection (frame, then row)."""
    order = np.lexsort((np.arange(len(frame)), frame))
    _, first = np.unique(particle[order], return_index=True)
    return particle[order][np.sort(first)]


def test_result_is_a_copy_of_f_with_particle_after_its_columns():
    f = random_movie(shuffle=True)
    f["mass"] = np.arange(len(f), dtype=np.float32)
    f["label"] = "spot"
    f.index = pd.Index([f"r{i}" for i in range(len(f))], name="spot_id")
    before = f.copy(deep=True)
    out = flowlink.link(f, 3, memory=2)
    pd.testing.assert_frame_equal(f, before)
    assert out is not f
    assert list(out.columns) == list(f.columns) + ["particle"]
    pd.testing.assert_index_equal(out.index, f.index)
    pd.testing.assert_frame_equal(out[list(f.columns)], f)
    assert out["particle"].dtype == np.int64
    ids = out["particle"].to_numpy()
    assert sorted(np.unique(ids)) == list(range(ids.max() + 1))
    order = first_detection_order(ids, f["frame"].to_numpy())
    assert order.tolist() == list(range(len(order)))


def test_link_is_track_on_the_position_columns():
    f = random_movie(dims=3, shuffle=True, seed=4)
    out = flowlink.link(f, 3, memory=1, end_cost=2)
    t = flowlink.track(f[["z", "y", "x"]].to_numpy(), f["frame"], 3, max_gap=1, end_cost=2)
    np.testing.assert_array_equal(out["particle"].to_numpy(), t.ids)
    assert t.ids.dtype == np.int64 and t.links.dtype == np.int64 and t.link_costs.dtype == np.float64
    assert t.links.shape == (t.info["links"], 2)
    # every link joins two rows of one track, forwards in time
    assert (t.ids[t.links[:, 0]] == t.ids[t.links[:, 1]]).all()
    assert (f["frame"].to_numpy()[t.links[:, 1]] > f["frame"].to_numpy()[t.links[:, 0]]).all()
    assert t.info["parents"].shape == (0, 2)
    assert set(t.info) == {"tracks", "links", "gaps_closed", "divisions", "merges", "total_cost", "candidates",
                           "largest_part", "parents", "time", "model"}
    assert set(t.info["time"]) == {"candidates", "solve", "numbering", "model"}
    assert all(seconds >= 0 for seconds in t.info["time"].values())


def test_memory_is_max_gap():
    f = random_movie(miss=0.3, seed=2)
    by_memory = flowlink.link(f, 3, memory=2)["particle"]
    by_max_gap = flowlink.link(f, 3, max_gap=2)["particle"]
    pd.testing.assert_series_equal(by_memory, by_max_gap)
    assert not by_memory.equals(flowlink.link(f, 3)["particle"])
    with pytest.raises(TypeError, match="memory and max_gap|max_gap and memory"):
        flowlink.link(f, 3, memory=2, max_gap=2)


def dividing_cell():
    # a mother over frames 0-2 divides into two daughters over frames 3-5,
    # beside a lone particle far away
    rows = [(t, 0.0, 0.0) for t in range(3)]
    rows += [(t, -0.5 * (t - 2), 0.0) for t in range(3, 6)] + [(t, 0.5 * (t - 2), 0.0) for t in range(3, 6)]
    rows += [(t, 100.0, 100.0) for t in range(6)]
    return pd.DataFrame(rows, columns=["frame", "x", "y"])


def test_divisions_give_parent_columns_and_the_napari_graph():
    f = dividing_cell()
    out = flowlink.link(f, 1.5, divisions=True)
    assert list(out.columns) == ["frame", "x", "y", "particle", "parent1", "parent2"]
    assert out["parent1"].dtype == np.int64 and out["parent2"].dtype == np.int64
    mother = out["particle"][0]
    daughters = out["particle"][3:9].unique()
    assert len(daughters) == 2 and mother not in daughters
    assert (out["parent1"][3:9] == mother).all() and (out["parent2"][3:9] == -1).all()
    assert (out.loc[out["particle"] == mother, ["parent1", "parent2"]] == -1).all().all()
    assert (out["parent1"][9:] == -1).all()
    t = flowlink.track(f[["x", "y"]], f["frame"], 1.5, divisions=True)
    assert t.info["divisions"] == 1 and t.info["parents"].shape == (4, 2)

    data, graph = flowlink.to_napari(out)
    assert graph == {int(d): [int(mother)] for d in daughters}
    assert data.shape == (len(f), 4)
    assert (np.diff(data[:, 0]) >= 0).all()
    for track_id in np.unique(data[:, 0]):
        assert (np.diff(data[data[:, 0] == track_id, 1]) > 0).all()
    row = out.iloc[4]
    assert [row["particle"], row["frame"], row["y"], row["x"]] in data.tolist()
    # without divisions there are no parent columns and no graph
    plain = flowlink.link(f, 1.5)
    assert "parent1" not in plain.columns
    assert flowlink.to_napari(plain)[1] == {}


def test_anisotropic_search_range_follows_pos_columns():
    # steps of 4 in z and 0.3 in x: linked only by a gate of about 5 in z
    frames = np.arange(8)
    f = pd.DataFrame({"frame": frames, "z": 4.0 * frames, "y": 0.0, "x": 0.3 * frames})
    assert flowlink.link(f, [5, 1, 1])["particle"].nunique() == 1
    with pytest.warns(flowlink.FramesWarning, match="nothing is linked"):
        assert flowlink.link(f, (1, 1, 5))["particle"].nunique() == len(f)
    with pytest.warns(flowlink.FramesWarning, match="nothing is linked"):
        assert flowlink.link(f, 1)["particle"].nunique() == len(f)
    assert flowlink.link(f, [1, 5], pos_columns=["x", "z"])["particle"].nunique() == 1
    assert flowlink.link(f, np.array([5.0, 1.0]), pos_columns=["z", "x"])["particle"].nunique() == 1
    # the same gate on every axis is the isotropic one
    pd.testing.assert_series_equal(flowlink.link(f, [5, 5, 5])["particle"], flowlink.link(f, 5)["particle"])


def test_frames_with_no_detections_are_frames_where_nothing_was_seen():
    f = pd.DataFrame({"frame": [0, 1, 5, 6], "x": [0.0, 0.5, 1.0, 1.5], "y": 0.0})
    assert flowlink.link(f, 1, memory=3)["particle"].tolist() == [0, 0, 0, 0]
    assert flowlink.link(f, 1, memory=2)["particle"].tolist() == [0, 0, 1, 1]


def test_an_empty_table_gives_an_empty_result():
    f = pd.DataFrame({"frame": np.array([], dtype=np.int64), "x": np.array([], dtype=float),
                      "y": np.array([], dtype=float)})
    out = flowlink.link(f, 3)
    assert len(out) == 0 and list(out.columns) == ["frame", "x", "y", "particle"]
    assert out["particle"].dtype == np.int64
    t = flowlink.track(np.zeros((0, 2)), [], 3)
    assert t.ids.shape == (0,) and t.links.shape == (0, 2) and t.info["tracks"] == 0


def test_the_cores_notices_are_warnings():
    f = pd.DataFrame({"frame": [0, 2, 4], "x": [0.0, 0.5, 1.0], "y": 0.0})
    with pytest.warns(flowlink.FramesWarning, match="every frame number differs from the next by a multiple of 2"):
        assert flowlink.link(f, 1)["particle"].tolist() == [0, 1, 2]
    far = pd.DataFrame({"frame": [0, 1], "x": [0.0, 50.0], "y": 0.0})
    with pytest.warns(flowlink.FramesWarning, match="nothing is linked"):
        flowlink.track(far[["x", "y"]], far["frame"], 1)


def test_measured_costs_report_their_model():
    # 30 particles far apart, Brownian steps of 0.3 per axis, 40 frames.
    rng = np.random.default_rng(4)
    start = np.stack([10.0 * np.arange(30), 10.0 * (np.arange(30) % 5)], axis=1)
    coords = (start + np.cumsum(rng.normal(0, 0.3, (40, 30, 2)), axis=0)).reshape(-1, 2)
    frames = np.repeat(np.arange(40), 30)
    t = flowlink.track(coords, frames, 1.5, max_gap=2)
    m = t.info["model"]
    assert m["measured"] and m["passes"] in (2, 3)
    assert t.info["time"]["model"] >= 0
    assert m["step_scale"].shape == (2,) and np.allclose(m["step_scale"], 0.3, rtol=0.08)
    assert m["search_range"].shape == (2,) and m["velocity"].shape == (len(frames), 2)
    assert len(np.unique(t.ids)) == 30
    fixed = flowlink.track(coords, frames, 1.5, max_gap=2, costs="fixed")
    assert fixed.info["model"] == {"measured": False}
