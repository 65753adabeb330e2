"""Frame windows of a dask DataFrame linked across the workers of a Dask cluster.

:func:`link` cuts the movie into the frame windows that ``flowlink.link(f,
..., window=W)`` solves one after another, solves each window as one task
on a worker, stitches the windows' links by the same rule and numbers the
tracks the same way: the result equals ``flowlink.link(ddf.compute(), ...,
window=W)`` row for row.

Dask (``dask[dataframe]`` and ``distributed``) is needed here only; ``import
flowlink`` works without it.

How the work is cut:

- a pass over the partitions reads each one's length and frame range;
- each partition is split by window (a row lies in every window whose W
  frames hold its frame, so in about W / S windows, S = W - 2c the frames a
  window decides); the pieces of one window are joined on the worker that
  solves it, so a window of a table sorted by frame gets its rows from one
  or two partitions, and of a shuffled table from all of them;
- each window is one task: the core's exact solve of its rows (and feature
  columns) in (frame, row) order, keeping the links out of the frames it
  decides;
- the stitch is one small task a window, in window order, each run as soon
  as its window and the one before it are done: it drops a link whose
  target has all its predecessors from an earlier window, numbers the
  branches by their first detection in (frame, row) order and labels the
  rows its window decides, and hands the next task the links into frames
  it does not decide (with their sources' labels) and the next branch
  number. Each holds one window's links and labels, not the movie's;
- each output partition's labels are gathered from the windows that decide
  its rows (those its frames meet), and the partition is its input
  partition with those columns added.
"""
from __future__ import annotations

import sys

import numpy as np
import pandas as pd

import dask
import dask.dataframe as dd
import distributed

import flowlink
from flowlink import _core

__all__ = ["link", "DEFAULT_WINDOW"]

#: The window used when none is given: long enough that the share of links
#: cut by a border is small, short enough that a window of a dense movie
#: fits a worker.
DEFAULT_WINDOW = 64

class _Plan:
    """The windows of a movie whose first frame is `first`: window k holds
    the frames [first + k S, first + k S + W) and decides the links out of
    the frames whose owner is k."""

    def __init__(self, width, context, step, first):
        self.width, self.context, self.step, self.first = width, context, step, first

    def owner(self, frames):
        r = np.asarray(frames, dtype=np.int64) - self.first - self.context
        return np.where(r < 0, 0, r // self.step)

    def covering(self, frames):
        """(lowest, highest) window holding each frame."""
        r = np.asarray(frames, dtype=np.int64) - self.first
        low = np.maximum(0, -((self.width - 1 - r) // self.step))  # ceil((r - W + 1) / S)
        return low, r // self.step


class _Columns:
    """The columns a window's rows carry, in this order: frame, row, the
    positions, then the features (none without them)."""

    def __init__(self, pos, t, features):
        self.pos, self.t, self.features = list(pos), t, list(features)
        self.dims = len(self.pos)
        self.width = 2 + self.dims + len(self.features)

    def core_input(self, rows):
        """(coords, frames, features or None) of rows, as _core.track takes them."""
        features = np.asfortranarray(rows[:, 2 + self.dims:]) if self.features else None
        return np.asfortranarray(rows[:, 2:2 + self.dims]), np.ascontiguousarray(rows[:, 0]), features


def _feature_values(part, offset, names):
    """The feature columns as an N x k float64 array; a value the core would
    refuse is named here by its row in the whole table."""
    values = np.empty((len(part), len(names)), dtype=np.float64)
    for k, name in enumerate(names):
        values[:, k] = flowlink._column_values(flowlink._column(part, name, "features"), f"column {name!r}")
    bad = ~(np.abs(values) <= _core.COORDINATE_LIMIT)
    if bad.any():
        i = int(np.flatnonzero(bad.any(axis=1))[0])
        k = int(np.flatnonzero(bad[i])[0])
        raise ValueError(f"features must be finite numbers of magnitude at most 1e300: column {names[k]!r} holds "
                         f"{values[i, k]} at row {offset + i} (index {part.index[i]!r})")
    return values


def _table(part, offset, columns):
    """One partition's rows [frame, row, positions..., features...] in
    (frame, row) order, plain float64 so that moving them between workers
    costs a copy, no more (frames and rows are whole numbers below 2^53)."""
    xy = flowlink._positions(part, columns.pos, offset)
    frames = flowlink._column_values(flowlink._column(part, columns.t, "t_column"), f"column {columns.t!r}")
    frames = flowlink._whole_numbers(frames, f"column {columns.t!r}",
                                     lambda i: f"row {offset + i} (index {part.index[i]!r})")
    order = np.argsort(frames, kind="stable")
    table = np.empty((len(part), columns.width), dtype=np.float64)
    table[:, 0] = frames[order]
    table[:, 1] = offset + order
    table[:, 2:2 + columns.dims] = xy[order]
    if columns.features:
        table[:, 2 + columns.dims:] = _feature_values(part, offset, columns.features)[order]
    return table


def _split(part, offset, plan, columns, windows, head_end=None):
    """One partition's rows cut by window: {k: array of rows as _table's,
    in (frame, row) order} for every k in `windows`, slices of one sorted
    array (windows overlap); with `head_end`, also "head": its rows of the
    frames before it, for the model's calibration."""
    table = _table(part, offset, columns)
    starts = plan.first + np.asarray(windows, dtype=np.int64) * plan.step
    low = np.searchsorted(table[:, 0], starts, side="left")
    high = np.searchsorted(table[:, 0], starts + plan.width, side="left")
    cut = {k: table[a:b] for k, a, b in zip(windows, low, high)}
    if head_end is not None:
        cut["head"] = table[:np.searchsorted(table[:, 0], head_end, side="left")]
    return cut


def _rows(pieces, columns):
    """Pieces of rows joined in (frame, row) order."""
    rows = np.concatenate(pieces) if pieces else np.empty((0, columns.width))
    if len(pieces) > 1:
        rows = rows[np.lexsort((rows[:, 1], rows[:, 0]))]
    return rows


def _worker_threads():
    """The threads of the worker running this task (0 on dask's local
    scheduler: the core then takes the CPUs this process may run on)."""
    try:
        return int(distributed.get_worker().nthreads)
    except ValueError:
        return 0


def _calibrate(columns, options, counted_through, own_threads, *pieces):
    """The model that the stream measures on its first frames, for every
    window to carry (None where too few links measure one). Every window
    waits for it, so unless the caller chose the threads it takes all its
    worker's (the result is the same for any number)."""
    rows = _rows(pieces, columns)
    if len(rows) == 0:
        return None
    if own_threads:
        options = [t for t in options if t[0] != "threads"] + [("threads", _worker_threads(), "threads")]
    coords, frames, features = columns.core_input(rows)
    out = _core.track(coords, frames, options, features=features, counted_through=int(counted_through))
    return out.get("carried_model")


def _solve(k, plan, columns, options, index, model, *pieces):
    """Window k solved alone. Its rows in (frame, row) order are those of
    earlier frames, then the ones it decides (a block: owners only grow
    with the frame), then those of later frames; returns the rows from the
    block on (global rows, as `index` integers: int32 below 2^31 rows, half
    the bytes to move), the block's length n, and the links out of the
    block in the core's order, as (source, target) indices into those rows
    (a target at n or beyond is decided by a later window)."""
    rows = _rows(pieces, columns)
    if len(rows) == 0:
        empty = np.empty(0, dtype=index)
        return empty, 0, empty, empty
    row = rows[:, 1].astype(index)
    coords, frames, features = columns.core_input(rows)
    out = _core.track(coords, frames, options, features=features, model=model)
    links = out["links"]
    first, end = np.searchsorted(plan.owner(frames), [k, k + 1])
    keep = (links[:, 0] >= first) & (links[:, 0] < end)
    return (row[first:], int(end - first), (links[keep, 0] - first).astype(index),
            (links[keep, 1] - first).astype(index))


#: Columns of a carried link (a kept link whose target a later window
#: decides): the target's index among the next window's rows and its row
#: (which that window checks), then its source's successors and labels.
_TARGET, _ROW, _SUCCS, _BRANCH, _LABEL = 0, 1, 2, 3, slice(3, 6)


def _start():
    """The stitch's state before the first window: no carried links, branch 0 next."""
    return np.empty((0, 6), dtype=np.int64), 0


def _stitch(state, merges, branching, solved):
    """Window k's links stitched onto the windows before it, as one stream
    does: returns the state for the next window and the labels of the rows
    window k decides, (those rows in (frame, row) order, their particle
    (and parent1, parent2 with `branching`) as rows of an array).

    The state is the links kept so far whose targets a later window
    decides, with their sources' successor counts and labels (a link's
    source is decided by the window that gives it, and a target's
    predecessors all come from windows up to its own), and the next branch
    number: a few frames' detections, whatever the movie's length. A
    window's rows after the ones it decides are all the movie's rows of
    those frames in (frame, row) order, so they begin the next window's
    rows from its block on, at the same indices."""
    carried, next_branch = state
    rows, n, sources, targets = solved
    held = carried[:, _TARGET]
    if len(held) and (held.max() >= len(rows) or np.any(rows[held] != carried[:, _ROW])):
        raise RuntimeError("flowlink.dask: a window's rows do not continue the window before it")

    # A target keeps the links that reach it while it has fewer predecessors
    # than it may have; one window's solve gives a target at most that
    # many, so only links from different windows compete.
    limit = 2 if merges else 1
    held = np.bincount(held, minlength=len(rows))
    rank = np.zeros(len(targets), dtype=np.int64)
    if merges and len(targets):
        by_target = np.argsort(targets, kind="stable")
        t = targets[by_target]
        rank[by_target[1:][t[1:] == t[:-1]]] = 1
    kept = held[targets] + rank < limit
    source, target = sources[kept], targets[kept]
    succs = np.bincount(source, minlength=n)
    inside = target < n
    mine = carried[:, _TARGET] < n
    earlier, carried = carried[mine], carried[~mine]
    earlier_target = earlier[:, _TARGET]
    inner_source, inner_target = source[inside], target[inside]
    preds = held[:n] + np.bincount(inner_target, minlength=n)

    # A detection continues its predecessor's branch when it has one
    # predecessor with one successor: an earlier window's detection, whose
    # labels it takes, or one of this window's, whose labels follow below.
    label = np.full((n, 3), -1, dtype=np.int64)
    up = np.arange(n)
    continues = np.zeros(n, dtype=bool)
    single = (preds[earlier_target] == 1) & (earlier[:, _SUCCS] == 1)
    continues[earlier_target[single]] = True
    label[earlier_target[single]] = earlier[single, _LABEL]
    single = (preds[inner_target] == 1) & (succs[inner_source] == 1)
    continues[inner_target[single]] = True
    up[inner_target[single]] = inner_source[single]
    head = up
    while True:
        nxt = head[head]
        if np.array_equal(nxt, head):
            break
        head = nxt

    # Branches are numbered by their first detection in (frame, row) order,
    # the order of the rows; a branch's parents are its first detection's
    # predecessors' branches, the lower first.
    starts = ~continues
    label[starts, 0] = next_branch + np.arange(np.count_nonzero(starts))
    if branching:
        branch = label[head, 0]
        pred_target = np.concatenate([earlier_target, inner_target])
        pred_branch = np.concatenate([earlier[:, _BRANCH], branch[inner_source]])
        # One predecessor's branch, then the other's where there are two
        # (two predecessors are never of one branch: the earlier would have
        # two successors, which ends a branch).
        one, other = np.full(n, -1, dtype=np.int64), np.full(n, -1, dtype=np.int64)
        one[pred_target] = pred_branch
        second = pred_branch != one[pred_target]
        other[pred_target[second]] = pred_branch[second]
        low = np.where(other >= 0, np.minimum(one, other), one)
        high = np.where(other >= 0, np.maximum(one, other), -1)
        label[starts, 1], label[starts, 2] = low[starts], high[starts]
    columns = 3 if branching else 1
    label = label[head, :columns]

    later = ~inside
    out = np.empty((np.count_nonzero(later), 6), dtype=np.int64)
    out[:, _TARGET] = target[later] - n
    out[:, _ROW] = rows[target[later]]
    out[:, _SUCCS] = succs[source[later]]
    out[:, _LABEL] = -1
    out[:, _BRANCH:_BRANCH + columns] = label[source[later]]
    carried[:, _TARGET] -= n
    return ((np.concatenate([carried, out]), next_branch + int(np.count_nonzero(starts))),
            (rows[:n], label.T.copy()))


def _by_partition(decided, firsts):
    """A window's labels cut by the output partition of their rows: one
    (rows, labels) for each partition whose first row is in `firsts`
    (ascending; the partitions its frames meet, which hold all its rows)."""
    rows, labels = decided
    if len(firsts) == 1:
        return [decided]
    part = np.searchsorted(firsts, rows, side="right") - 1
    order = np.argsort(part, kind="stable")
    bounds = np.searchsorted(part[order], np.arange(len(firsts) + 1))
    return [(rows[order[a:b]], labels[:, order[a:b]]) for a, b in zip(bounds[:-1], bounds[1:])]


def _gather(offset, size, columns, *pieces):
    """One partition's labels (`columns` of particle, parent1, parent2) from
    the pieces of the windows that decide its rows, as columns of values."""
    labels = np.empty((columns, size), dtype=np.int64)
    filled = 0
    for rows, values in pieces:
        labels[:, rows - offset] = values
        filled += len(rows)
    if filled != size:
        raise RuntimeError(f"flowlink.dask: the windows decided {filled} of the {size} rows from row {offset}")
    return list(labels)


def _labelled(part, labels, names):
    out = part.copy()
    for name, values in zip(names, labels):
        out[name] = values
    return out


class _Reporter:
    """Windows solved and to go: a tqdm bar, lines on stderr without tqdm,
    or the caller's function(done, total)."""

    def __init__(self, progress, total):
        self.call = progress if callable(progress) else None
        self.total = total
        self.bar = None
        if progress and self.call is None:
            try:
                from tqdm.auto import tqdm
            except ImportError:
                pass
            else:
                self.bar = tqdm(total=total, unit="windows", desc="flowlink.dask", leave=True)
        self.enabled = bool(progress)

    def __call__(self, done):
        if not self.enabled:
            return
        if self.call is not None:
            self.call(done, self.total)
        elif self.bar is not None:
            self.bar.n = done
            self.bar.refresh()
        else:
            print(f"flowlink.dask: {done} of {self.total} windows solved, {self.total - done} to go",
                  file=sys.stderr, flush=True)

    def close(self):
        if self.bar is not None:
            self.bar.close()


def _client(client):
    if client is not None:
        return client
    try:
        return distributed.default_client()
    except ValueError:
        return None


def _run(client, window_tasks, label_tasks, reporter):
    """Runs the windows with progress and the stitch behind them; on Ctrl-C
    or any failure cancels what is left, so nothing is kept half done.
    Returns each output partition's labels (futures on a cluster)."""
    if client is None:
        from dask.callbacks import Callback

        done = [0]
        names = {t.key for t in window_tasks}

        class Count(Callback):
            def _posttask(self, key, result, dsk, state, id):
                if key in names:
                    done[0] += 1
                    reporter(done[0])

        with Count():
            return list(dask.compute(*label_tasks))
    futures = client.compute(window_tasks, optimize_graph=False)
    labels = []
    try:
        # The stitch follows the windows as they come in; each output
        # partition's labels stay on the cluster until it is read.
        labels = client.compute(label_tasks, optimize_graph=False)
        done = 0
        for _ in distributed.as_completed(futures):
            done += 1
            reporter(done)
        distributed.wait(labels)
        for f in labels:
            if f.status == "error":
                f.result()
        return labels
    except BaseException:
        client.cancel(futures + labels)
        raise


def link(ddf, search_range, pos_columns=None, t_column="frame", *, memory=0, window=DEFAULT_WINDOW, features=None,
         client=None, progress=False, **options):
    """Link the detections of a dask DataFrame into tracks in frame windows,
    one window a task of a Dask cluster.

    Parameters
    ----------
    ddf : dask.dataframe.DataFrame
        One detection a row, in any partitioning (the rows of one frame may
        lie in several partitions, in any order).
    search_range, pos_columns, t_column, memory, **options
        As for :func:`flowlink.link` (``threads`` is the threads of each
        window's solve, 1 by default: the workers' threads solve windows
        side by side; the measurement of the model on the first frames,
        which the windows wait for, takes its worker's threads by default).
    window : int, default DEFAULT_WINDOW (64)
        W, the frames of a window; more than 2 (max_gap + 1).
    features : list of str, optional
        Columns of per-detection features, as for :func:`flowlink.link`;
        each window's rows carry them to its solve.
    client : distributed.Client, optional
        The cluster to run on (a LocalCluster's client, or one of a
        scheduler's address); by default the current client, or, without
        one, dask's local scheduler in this process.
    progress : bool or callable, default False
        Report windows solved and to go: a tqdm bar (the lines on stderr
        without tqdm), or ``progress(done, total)`` called after each window.

    Returns
    -------
    dask.dataframe.DataFrame
        ddf's partitions with their index and columns, each with
        ``particle`` (and ``parent1``, ``parent2`` with divisions or merges)
        added: equal to ``flowlink.link(ddf.compute(), ..., window=W)``. The
        windows and the stitch are computed before this returns; the result
        reads ddf's partitions again when it is computed (persist ddf first
        if reading it is slow).

    Raises
    ------
    TypeError, ValueError
        As flowlink.link, before any work for missing columns, bad options
        or a window too short for max_gap; a bad value in a row when its
        partition is read.
    KeyboardInterrupt
        Ctrl-C: the tasks not yet run are cancelled and nothing is returned.
    """
    if not isinstance(ddf, dd.DataFrame):
        raise TypeError(f"ddf must be a dask DataFrame, not {type(ddf).__name__}; for pandas use flowlink.link")
    if isinstance(window, bool) or not isinstance(window, (int, np.integer)) or window <= 0:
        raise ValueError(f"window must be a whole number of frames above 2 (max_gap + 1), not {window!r}")
    if "max_gap" not in options or memory != 0:
        options["memory"] = memory
    own_threads = "threads" not in options
    options.setdefault("threads", 1)
    triples = flowlink._options("link", options, trackpy_names=True)
    meta = ddf._meta
    pos_columns = flowlink._position_columns(meta, pos_columns)
    for name in pos_columns:
        flowlink._column_values(flowlink._column(meta, name, "pos_columns"), f"column {name!r}")
    flowlink._column_values(flowlink._column(meta, t_column, "t_column"), f"column {t_column!r}")
    feature_names = [] if features is None else [features] if isinstance(features, str) else list(features)
    for name in feature_names:
        flowlink._column_values(flowlink._column(meta, name, "features"), f"column {name!r}")
    columns = _Columns(pos_columns, t_column, feature_names)
    if not np.isscalar(search_range) and np.ndim(search_range) == 1 and len(search_range) != len(pos_columns):
        raise ValueError(f"search_range has {len(search_range)} values but pos_columns names "
                         f"{len(pos_columns)} columns {pos_columns}: give one number, or one per column")
    core_options = [(flowlink._GATE, search_range, "search_range"), *triples]
    window_options = core_options + [("window", int(window), "window")]
    model = _core.window_plan(window_options)
    width, context, step, merges = model["width"], model["context"], model["step"], model["merges"]
    branching = model["divisions"] or merges
    measured = model["measured"]

    client = _client(client)
    frame = ddf[t_column]
    sizes = ddf.map_partitions(len, meta=(None, "int64"))
    lows = frame.map_partitions(lambda s: s.min() if len(s) else np.nan, meta=(None, "float64"))
    highs = frame.map_partitions(lambda s: s.max() if len(s) else np.nan, meta=(None, "float64"))
    # Rows per frame, for where the model's calibration ends.
    counts = frame.map_partitions(lambda s: s.value_counts(), meta=pd.Series(dtype="int64"))
    stats = [sizes.to_delayed(), lows.to_delayed(), highs.to_delayed(), counts.to_delayed() if measured else []]
    if client is None:
        sizes, lows, highs, counts = dask.compute(*stats)
    else:
        sizes, lows, highs, counts = client.gather(client.compute(stats))
    sizes = np.asarray(sizes, dtype=np.int64)
    offsets = np.r_[0, np.cumsum(sizes)]
    names = ["particle", "parent1", "parent2"] if branching else ["particle"]
    out_meta = meta.copy()
    for name in names:
        out_meta[name] = np.zeros(0, dtype=np.int64)
    if offsets[-1] == 0:
        return ddf.map_partitions(_labelled, [np.zeros(0, dtype=np.int64)] * len(names), names, meta=out_meta)

    lows, highs = np.asarray(lows, dtype=np.float64), np.asarray(highs, dtype=np.float64)
    parts = ddf.to_delayed()
    usable = (np.abs(lows) <= _core.FRAME_LIMIT) & (np.abs(highs) <= _core.FRAME_LIMIT)
    usable &= (np.floor(lows) == lows) & (np.floor(highs) == highs)
    for i in np.flatnonzero((sizes > 0) & ~usable):
        # A NaN, huge or fractional frame at a partition's end: reading the
        # partition raises the error that names its row.
        dask.compute(dask.delayed(_split)(parts[i], int(offsets[i]), _Plan(width, context, step, 0), columns, []))
    plan = _Plan(width, context, step, int(lows[sizes > 0].min()))
    lows, highs = lows.astype(np.int64, copy=False), highs.astype(np.int64, copy=False)
    owners = sorted({k for i in np.flatnonzero(sizes > 0)
                     for k in range(int(plan.owner(lows[i])), int(plan.owner(highs[i])) + 1)})
    end = None
    if measured:
        # Measured costs: one task measures the model on the first frames, as
        # the stream does, and every window carries it.
        per_frame = pd.concat([c for c in counts if len(c)]).groupby(level=0).sum().sort_index()
        end, through = _core.calibration_span(window_options, per_frame.index.to_numpy().astype(np.int64).tolist(),
                                              per_frame.to_numpy().astype(np.int64).tolist())
    split = {}
    for i in np.flatnonzero(sizes > 0):
        # The windows whose frames meet the partition's frame range, and the
        # calibration's first frames where it meets them.
        low, high = int(plan.covering(lows[i])[0]), int(plan.covering(highs[i])[1])
        feeds = [k for k in owners if low <= k <= high]
        head_end = end if measured and lows[i] < end else None
        split[i] = (dask.delayed(_split, pure=True)(parts[i], int(offsets[i]), plan, columns, feeds, head_end),
                    set(feeds))
    index = "int32" if offsets[-1] < 2**31 else "int64"
    carried = None
    if measured:
        heads = [cut["head"] for i, (cut, _) in split.items() if lows[i] < end]
        carried = dask.delayed(_calibrate, pure=True)(columns, core_options, through, own_threads, *heads)
    # The stitch: one small task a window, in window order, each passing
    # the next the links into frames it does not decide. The windows are
    # started in that order and a stitch task before any window left, so
    # that the stitch keeps up with the windows and ends soon after them.
    windows, state, decided = [], _start(), {}
    for order, k in enumerate(owners):
        pieces = [cut[k] for cut, feeds in split.values() if k in feeds]
        with dask.annotate(priority=len(owners) - order):
            windows.append(dask.delayed(_solve, pure=True)(k, plan, columns, core_options, index, carried, *pieces))
        with dask.annotate(priority=2 * len(owners)):
            state, decided[k] = dask.delayed(_stitch, pure=True, nout=2)(state, merges, branching, windows[-1])
    # Each output partition gathers its rows' labels from the windows its
    # frames meet, each window's labels cut once by partition.
    meets = {k: [] for k in owners}
    for i in np.flatnonzero(sizes > 0):
        for k in range(int(plan.owner(lows[i])), int(plan.owner(highs[i])) + 1):
            if k in meets:
                meets[k].append(i)
    pieces = {i: [] for i in range(len(parts))}
    for k, met in meets.items():
        cut = dask.delayed(_by_partition, pure=True, nout=len(met))(decided[k], offsets[met])
        for i, piece in zip(met, cut):
            pieces[i].append(piece)
    label_tasks = [dask.delayed(_gather, pure=True)(int(offsets[i]), int(sizes[i]), len(names), *pieces[i])
                   for i in range(len(parts))]
    reporter = _Reporter(progress, len(windows))
    try:
        labels = _run(client, windows, label_tasks, reporter)
    finally:
        reporter.close()
    out = [dask.delayed(_labelled, pure=True)(part, labels[i], names) for i, part in enumerate(parts)]
    return dd.from_delayed(out, meta=out_meta, divisions=ddf.divisions, verify_meta=False)
