"""flowlink.dask.link against flowlink.link(..., window=W) on the whole
table: the same rows, index, columns and tracks, on dask's local scheduler,
on a LocalCluster of worker processes (one of them killed mid-run), and on
a scheduler and workers started as separate processes."""
import os
import signal
import subprocess
import sys
import time

import numpy as np
import pandas as pd
import pytest

import flowlink
from conftest import random_movie

dd = pytest.importorskip("dask.dataframe")
distributed = pytest.importorskip("distributed")
import flowlink.dask as fdask  # noqa: E402


def dividing_movie(frames=24, cells=6, seed=1):
    """Cells that divide every few frames, some of them at the frames where
    two windows of 8 frames (max_gap 0: context 1, step 6) hand over: the
    daughters of a division at frame 6 or 7 are linked by different
    windows than their mother's incoming link."""
    rng = np.random.default_rng(seed)
    rows = []
    alive = [(rng.uniform(0, 200, 2), 6 + (c % 2)) for c in range(cells)]
    for t in range(frames):
        born = []
        for xy, divide_at in alive:
            rows.append((t, *xy))
            if t == divide_at:
                born += [(xy + [1.5, 0], t + 6), (xy - [1.5, 0], t + 7)]
            else:
                born.append((xy + rng.normal(0, 0.3, 2), divide_at))
        alive = born
    return pd.DataFrame(rows, columns=["frame", "x", "y"])


def scrambled(f, seed=2):
    """f in random row order with an index of its own and a column the
    tracker never reads, so partitions of it split every frame."""
    rng = np.random.default_rng(seed)
    g = f.iloc[rng.permutation(len(f))].copy()
    g.index = pd.Index([f"d{i}" for i in rng.permutation(len(f))], name="det")
    g["mass"] = rng.uniform(0, 1, len(g))
    return g


def check_same(f, partitions, search_range, window, client=None, **options):
    ddf = dd.from_pandas(f, npartitions=partitions, sort=False)
    want = flowlink.link(f, search_range, window=window, **options)
    got = fdask.link(ddf, search_range, window=window, client=client, **options)
    assert list(got.columns) == list(want.columns)
    pd.testing.assert_frame_equal(got.compute(), want)
    return want


CASES = {
    # name: (movie, partitions, search_range, window, options)
    "gaps, frames split across partitions": (lambda: random_movie(120, 50, seed=3, shuffle=True), 5, 3, 12,
                                             dict(memory=2)),
    "shortest window": (lambda: random_movie(80, 30, seed=4), 3, 3, 5, dict(memory=1)),
    "one partition, wide window": (lambda: random_movie(80, 30, seed=5), 1, 3, 64, dict(memory=3)),
    "anisotropic gate, 3-D": (lambda: random_movie(60, 25, dims=3, seed=6, shuffle=True), 4, (3, 2.5, 2), 9,
                              dict(memory=1)),
    "divisions across borders": (lambda: scrambled(dividing_movie()), 4, 4, 8, dict(divisions=True)),
    "divisions and merges": (lambda: random_movie(150, 40, seed=7, shuffle=True), 6, 3, 10,
                             dict(memory=1, divisions=True, merges=True)),
    # targets with a predecessor from each of two windows
    "merges across borders": (lambda: scrambled(random_movie(150, 40, seed=7, spacing=2.5)), 5, 3, 5,
                              dict(memory=1, divisions=True, merges=True)),
    # a flag given as text, as the option table takes it
    "divisions='on'": (lambda: random_movie(100, 30, seed=16, shuffle=True), 3, 3, 10, dict(divisions="on")),
    "frames not from 0, gaps of frames": (lambda: random_movie(60, 30, seed=8).assign(
        frame=lambda f: 1000 + 3 * f["frame"] + (f["frame"] > 10) * 40), 3, 3, 13, dict(memory=1)),
    # the feature columns travel with each window's rows, into the
    # calibration (measured weights) and every window's solve
    "features, measured weights": (lambda: random_movie(150, 40, seed=18, spacing=2, shuffle=True, mass=True), 5, 3,
                                   10, dict(memory=1, features=["mass"])),
    "two features, given weights, divisions": (
        lambda: random_movie(150, 40, seed=19, spacing=2, mass=True).assign(size=lambda f: f["mass"] / 40), 4, 3, 9,
        dict(memory=1, divisions=True, features=["size", "mass"], feature_weights=[0.5, 0.01])),
}


@pytest.mark.parametrize("name", CASES)
def test_equals_link_with_window_on_local_scheduler(name):
    movie, partitions, search_range, window, options = CASES[name]
    f = movie()
    want = check_same(f, partitions, search_range, window, **options)
    if "divisions" in name:
        # the movie's divisions are found, on both sides of the borders
        assert (want["parent1"] >= 0).sum() > 0
    if "features" in options:
        # the features change the links: windows solved without them would differ
        plain = {k: v for k, v in options.items() if k not in ("features", "feature_weights")}
        assert not want["particle"].equals(flowlink.link(f, search_range, window=window, **plain)["particle"])


def test_particle_column_overwritten_and_empty_table():
    f = random_movie(40, 20, seed=9)
    f["particle"] = -7
    check_same(f, 2, 3, 10)
    empty = dd.from_pandas(f.iloc[:0], npartitions=1)
    got = fdask.link(empty, 3, window=10).compute()
    assert len(got) == 0 and got["particle"].dtype == np.int64


@pytest.mark.parametrize("call, error, words", [
    (lambda d: fdask.link(d, 3, window=7, memory=3), ValueError, "window must be 0 or more than 2 (max_gap + 1) = 8"),
    (lambda d: fdask.link(d, 3, window=0), ValueError, "window must be a whole number of frames above 2"),
    (lambda d: fdask.link(d, 3, window=2.5), ValueError, "window must be a whole number"),
    (lambda d: fdask.link(d, 3, t_column="t"), ValueError, "no column 't' (t_column)"),
    (lambda d: fdask.link(d, 3, pos_columns=["x", "w"]), ValueError, "no column 'w' (pos_columns)"),
    (lambda d: fdask.link(d, 3, features=["x", "mass"]), ValueError, "no column 'mass' (features)"),
    (lambda d: fdask.link(d.assign(mass="heavy"), 3, features="mass"), TypeError,
     "column 'mass' must hold real numbers"),
    (lambda d: fdask.link(d[["frame"]], 3), ValueError, "none of the columns z, y and x"),
    (lambda d: fdask.link(d.compute(), 3), TypeError, "ddf must be a dask DataFrame"),
    (lambda d: fdask.link(d, 3, max_gpa=1), TypeError, "unexpected keyword argument 'max_gpa'"),
    (lambda d: fdask.link(d, 3, memory=1, max_gap=1), TypeError, "got both"),
    (lambda d: fdask.link(d, (3, 3, 3)), ValueError, "search_range has 3 values"),
    (lambda d: fdask.link(d, -1), ValueError, "search_range"),
])
def test_bad_input_refused_before_any_work(call, error, words):
    ddf = dd.from_pandas(random_movie(20, 10), npartitions=2)
    with pytest.raises(error) as e:
        call(ddf)
    assert words in str(e.value)


@pytest.mark.parametrize("column, bad, words", [
    ("frame", np.nan, "whole numbers"),     # a partition's frame range is NaN at an end
    ("frame", 3.5, "whole numbers"),        # inside a partition's frame range
    ("mass", np.inf, "features must be finite numbers"),
    ("x", np.nan, "f.dropna(subset="),      # a position, in the second partition
])
def test_bad_value_named_by_row(column, bad, words):
    f = random_movie(30, 12, seed=10, mass=True)
    f["frame"] = f["frame"].astype(float)
    f.loc[len(f) // 2, column] = bad
    with pytest.raises(ValueError) as e:
        fdask.link(dd.from_pandas(f, npartitions=3), 3, window=8, features=["mass"]).compute()
    assert words in str(e.value) and f"row {len(f) // 2} " in str(e.value)


def test_interrupt_on_local_scheduler():
    """Ctrl-C (raised here by the progress callback) stops dask's local
    scheduler after the window it came in: no other window is reported."""
    calls = []

    def interrupt(done, total):
        calls.append(done)
        raise KeyboardInterrupt

    f = random_movie(100, 60, seed=17)
    with pytest.raises(KeyboardInterrupt):
        fdask.link(dd.from_pandas(f, npartitions=3), 3, window=9, memory=1, progress=interrupt)
    assert calls == [1]


def test_flowlink_imports_without_dask():
    code = ("import sys; sys.modules['dask'] = None; import flowlink, pandas as pd; "
            "print(flowlink.link(pd.DataFrame({'frame': [0, 1], 'x': [0.0, 1.0]}), 2)['particle'].tolist()); "
            "import flowlink.dask")
    p = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=60)
    assert p.stdout.strip() == "[0, 0]"
    assert "ModuleNotFoundError" in p.stderr or "ImportError" in p.stderr


@pytest.fixture(scope="module")
def cluster():
    with distributed.LocalCluster(n_workers=3, threads_per_worker=1, processes=True, dashboard_address=None,
                                  worker_dashboard_address=None) as c, distributed.Client(c) as client:
        yield client


def test_local_cluster_with_progress(cluster):
    reported = []
    f = random_movie(150, 60, seed=11, shuffle=True)
    want = flowlink.link(f, 3, window=10, memory=1, divisions=True)
    got = fdask.link(dd.from_pandas(f, npartitions=7, sort=False), 3, window=10, memory=1, divisions=True,
                     client=cluster, progress=lambda done, total: reported.append((done, total)))
    pd.testing.assert_frame_equal(got.compute(), want)
    total = reported[0][1]
    assert total > 5 and reported == [(k, total) for k in range(1, total + 1)]


def test_progress_lines_without_tqdm(cluster, capsys, monkeypatch):
    monkeypatch.setitem(sys.modules, "tqdm.auto", None)
    f = random_movie(40, 30, seed=12)
    fdask.link(dd.from_pandas(f, npartitions=2), 3, window=10, client=cluster, progress=True)
    lines = capsys.readouterr().err.splitlines()
    assert lines[-1].startswith("flowlink.dask: ") and lines[-1].endswith(" windows solved, 0 to go")


def test_worker_killed_mid_run(cluster):
    """A worker dies once windows have been solved (their results with it):
    Dask solves them again elsewhere and the result is the same."""
    f = random_movie(200, 90, seed=13, shuffle=True)
    want = flowlink.link(f, 3, window=9, memory=1)
    killed = []

    def kill_one(done, total):
        if not killed:
            # a worker holding a solved window, which is lost with it
            held = cluster.has_what()
            address = next(a for a, keys in held.items() if any(str(k).startswith("_solve-") for k in keys))
            os.kill(cluster.run(os.getpid, workers=[address])[address], signal.SIGKILL)
            killed.append(address)

    got = fdask.link(dd.from_pandas(f, npartitions=6, sort=False), 3, window=9, memory=1, client=cluster,
                     progress=kill_one)
    pd.testing.assert_frame_equal(got.compute(), want)
    assert killed
    cluster.wait_for_workers(3, timeout=60)


def test_interrupt_cancels_the_run(cluster):
    """Ctrl-C in the client (here raised by the progress callback) cancels
    the windows and the stitch; the cluster is left with nothing to do."""
    def interrupt(done, total):
        raise KeyboardInterrupt

    f = random_movie(200, 90, seed=14)
    with pytest.raises(KeyboardInterrupt):
        fdask.link(dd.from_pandas(f, npartitions=4), 3, window=9, memory=1, client=cluster, progress=interrupt)

    def busy(dask_scheduler):
        return sum(ts.state in ("waiting", "processing", "no-worker") for ts in dask_scheduler.tasks.values())

    for _ in range(100):
        if cluster.run_on_scheduler(busy) == 0:
            break
        time.sleep(0.1)
    assert cluster.run_on_scheduler(busy) == 0


def start(args, log):
    return subprocess.Popen([sys.executable, "-m", *args], stdout=log, stderr=subprocess.STDOUT)


def stop(process):
    process.terminate()
    try:
        process.wait(timeout=20)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait(timeout=20)


def test_scheduler_and_workers_as_processes(tmp_path):
    """The same call on a cluster given by its address: `dask scheduler`
    and `dask worker` processes on 127.0.0.1."""
    file = tmp_path / "scheduler.json"
    log = open(tmp_path / "cluster.log", "w")
    common = ["--no-dashboard"]
    scheduler = start(["distributed.cli.dask_scheduler", "--host", "127.0.0.1", "--port", "0",
                       "--scheduler-file", str(file), *common], log)
    workers = None
    try:
        for _ in range(300):
            if file.exists() or scheduler.poll() is not None:
                break
            time.sleep(0.1)
        assert file.exists(), (tmp_path / "cluster.log").read_text()
        workers = start(["distributed.cli.dask_worker", "--scheduler-file", str(file), "--nworkers", "2",
                         "--nthreads", "1", "--host", "127.0.0.1", *common], log)
        with distributed.Client(scheduler_file=str(file), timeout=60) as client:
            client.wait_for_workers(2, timeout=60)
            address = client.scheduler.address
            assert address.startswith("tcp://127.0.0.1:")
        with distributed.Client(address, timeout=60) as client:
            check_same(random_movie(100, 40, seed=15, shuffle=True), 4, 3, 11, client=client, memory=2)
    finally:
        if workers is not None:
            stop(workers)
        stop(scheduler)
        log.close()
