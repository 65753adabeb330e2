"""Whole-movie particle tracking by one exact minimum-cost flow.

Every detection of a movie is linked at once: the links chosen minimise,
exactly and over the whole movie, the sum of the link costs plus a start
and an end cost for every track (see :func:`link` for the model).

- :func:`link` takes a pandas DataFrame the way ``trackpy.link`` does and
  returns a copy with a ``particle`` column.
- :func:`track` takes numpy arrays and returns ids, links and statistics.
- :func:`to_napari` turns a linked DataFrame into the tracks layer of napari.

The options, their ranges, defaults and messages are those of the tracker's
core, shared with the Octave function ``flowtrack`` and the command-line
tool ``flowlink-track``; :data:`OPTIONS` lists them.
"""
from __future__ import annotations

import importlib.metadata as _metadata
import inspect
import re
import sys
import warnings

import numpy as np
import pandas as pd

from . import _core

__all__ = ["link", "track", "to_napari", "Tracks", "OPTIONS", "FramesWarning", "ModelWarning"]
try:
    __version__ = _metadata.version("flowlink")
except _metadata.PackageNotFoundError:  # imported from a source tree
    __version__ = "unknown"

#: The tracker's options as its core declares them, by Python name: kind,
#: range (low, high, low_open), choices, default, help line and the text
#: every message uses for what a value must be.
OPTIONS = {spec["name"]: spec for spec in _core.options()}

# The gate is positional (max_distance, or trackpy's search_range); progress
# stands for the core's verbose lines.
_GATE = next(name for name, spec in OPTIONS.items() if spec["required"])
_KEYWORDS = [name for name, spec in OPTIONS.items() if not spec["required"] and name != "verbose"]
# trackpy's name for max_gap, accepted by link.
_TRACKPY_NAMES = {"memory": "max_gap"}


class FramesWarning(UserWarning):
    """The core's notice about the frames: numbers that all differ by a
    multiple of some k > 1, or a movie in which nothing can be linked."""


class ModelWarning(UserWarning):
    """The core's notice about the model: a gate that crowds the measured
    steps, a max_gap that no link can pay for at the costs in force, or
    features that no weight uses."""


_WARNINGS = {"frames": FramesWarning, "model": ModelWarning}


class Tracks:
    """The result of :func:`track`.

    Attributes
    ----------
    ids : numpy.ndarray of int64, shape (N,)
        The track (branch) of each detection, numbered from 0 by each
        track's first detection (earliest frame, then row).
    links : numpy.ndarray of int64, shape (L, 2)
        ``[from_row, to_row]`` for every link chosen, rows 0-based, sorted by
        from_row then to_row.
    link_costs : numpy.ndarray of float64, shape (L,)
        The cost of each link in model units (without division or merge cost).
    info : dict
        ``tracks``, ``links``, ``gaps_closed``, ``divisions``, ``merges``,
        ``total_cost``, ``candidates``, ``largest_part``, ``parents`` (K x 2
        int64, the parent branches of each branch, -1 where none; 0 x 2
        without divisions and merges) and ``time`` (a dict of seconds:
        ``candidates``, ``solve``, ``numbering``, and ``model``: measured costs'
        statistics and the set-up of their passes beyond those stages, 0 with
        fixed costs), as Octave's ``flowtrack`` names them.
    """

    __slots__ = ("ids", "links", "link_costs", "info")

    def __init__(self, ids, links, link_costs, info):
        self.ids = ids
        self.links = links
        self.link_costs = link_costs
        self.info = info

    def __repr__(self):
        i = self.info
        return (f"Tracks({len(self.ids)} detections, {i['tracks']} tracks, {i['links']} links, "
                f"{i['gaps_closed']} gaps closed, total_cost={i['total_cost']:g})")


def _option_list():
    return ", ".join(_KEYWORDS)


def _options(call, options, trackpy_names=False):
    """(name, value, shown) for the core, from the caller's keywords."""
    triples = []
    given = {}
    for shown, value in options.items():
        name = _TRACKPY_NAMES.get(shown, shown) if trackpy_names else shown
        if name not in _KEYWORDS:
            raise TypeError(f"{call}() got an unexpected keyword argument '{shown}' "
                            f"(the options are {_option_list()}, progress)")
        if name in given:
            raise TypeError(f"{call}() got both {given[name]} and {shown}, which are one option: give one")
        given[name] = shown
        # None stands for a default that is a rule (max_candidates).
        if value is None and OPTIONS[name]["default"] is None:
            continue
        triples.append((name, value, shown))
    return triples


def _numeric_dtype(dtype, what):
    if dtype == bool or not (np.issubdtype(dtype, np.integer) or np.issubdtype(dtype, np.floating)):
        raise TypeError(f"{what} must hold real numbers (integer or floating dtype), not {dtype}; "
                        f"convert it with .astype(float)")


def _coordinates(coords):
    """coords as an N x d float64 array in column order (no copy if it is one)."""
    a = np.asarray(coords)
    _numeric_dtype(a.dtype, "coords")
    if a.ndim != 2:
        raise ValueError(f"coords must be an N x d array (d = 1, 2 or 3), not of shape {a.shape}")
    if a.shape[0] > 0 and not 1 <= a.shape[1] <= 3:
        hint = " (one row per detection: use coords.T)" if 1 <= a.shape[0] <= 3 else ""
        raise ValueError(f"coords must have 1, 2 or 3 columns, not {a.shape[1]}{hint}")
    a = np.asfortranarray(a, dtype=np.float64)
    bad = ~(np.abs(a) <= _core.COORDINATE_LIMIT)
    if bad.any():
        row = int(np.flatnonzero(bad.any(axis=1))[0])
        raise ValueError(f"coords must hold finite numbers of magnitude at most 1e300: "
                         f"row {row} holds {a[row].tolist()}")
    return a


def _whole_numbers(values, what, where):
    """values (1-D, numeric) as float64 whole numbers; where(i) names element i."""
    _numeric_dtype(values.dtype, what)
    if np.issubdtype(values.dtype, np.integer):
        bad = np.abs(values.astype(np.float64)) > _core.FRAME_LIMIT
        out = values.astype(np.float64)
    else:
        out = np.ascontiguousarray(values, dtype=np.float64)
        bad = ~(np.abs(out) <= _core.FRAME_LIMIT) | (np.floor(out) != out)
    if bad.any():
        i = int(np.flatnonzero(bad)[0])
        raise ValueError(f"{what} must hold whole numbers (of magnitude at most 2^53, such as 3 or 3.0): "
                         f"{where(i)} is {values[i]!r}")
    return np.ascontiguousarray(out)


class _Progress:
    """The core's progress lines as a tqdm bar over the rows solved, or as
    the lines themselves on stderr when tqdm is not installed."""

    SOLVED = re.compile(r"solved (\d+) of (\d+) rows")

    def __init__(self, count):
        self.count = count
        self.bar = None
        try:
            from tqdm.auto import tqdm
        except ImportError:
            self.tqdm = None
        else:
            self.tqdm = tqdm

    def __call__(self, lines):
        for line in lines.splitlines():
            if self.tqdm is None:
                print(line, file=sys.stderr, flush=True)
                continue
            if self.bar is None:
                self.bar = self.tqdm(total=self.count, unit="rows", desc="flowlink", leave=True)
            solved = self.SOLVED.search(line)
            if solved:
                self.bar.total = int(solved.group(2))
                self.bar.n = int(solved.group(1))
                self.bar.refresh()
            else:
                self.bar.set_postfix_str(line.removeprefix("flowtrack: "), refresh=True)

    def close(self, finished):
        if self.bar is not None:
            if finished:
                self.bar.n = self.bar.total
                self.bar.refresh()
            self.bar.close()


def _features(features):
    """features as an N x k float64 array in column order (a vector: one
    feature); their row count and values are the core's to check."""
    a = np.asarray(features)
    _numeric_dtype(a.dtype, "features")
    if a.ndim == 1:
        a = a.reshape(-1, 1)
    if a.ndim != 2:
        raise ValueError(f"features must be an N x k array, one row per detection, not of shape {a.shape}")
    return np.asfortranarray(a, dtype=np.float64)


def _run(coords, frames, gate, triples, progress, features=None, labels_only=False):
    options = [(_GATE, gate[0], gate[1]), *triples]
    reporter = None
    if progress:
        options.append(("verbose", True, "progress"))
        reporter = _Progress(len(frames))
    finished = False
    try:
        out = _core.track(coords, frames, options, reporter, features, labels_only=labels_only)
        finished = True
    finally:
        if reporter is not None:
            reporter.close(finished)
    for kind, notice in out["warnings"]:
        # stacklevel: the caller of link or track
        warnings.warn(notice, _WARNINGS[kind], stacklevel=3)
    return out


def track(coords, frames, max_distance, *, features=None, progress=False, **options):
    """Link detections given as numpy arrays into tracks.

    Parameters
    ----------
    coords : array_like, shape (N, d)
        One detection a row, d = 1, 2 or 3 coordinates (real numbers, at
        most 1e300 in magnitude). A float64 array in column (Fortran) order
        is used as it is; any other real dtype or layout is converted once.
    frames : array_like, shape (N,)
        The frame of each row: whole numbers in any order (integers, or
        floats such as 3.0; 3.5 is refused).
    max_distance : float or sequence of float
        The gate of a link over one frame, in coordinate units; one number
        per column of coords for an anisotropic gate.
    features : array_like, shape (N, k), optional
        Per-detection features (intensity, size, ...), one row per
        detection: a link from i to j adds ``sum_c w_c (F[j, c] - F[i, c])**2``
        to its cost, with the weights ``feature_weights`` (one per column)
        measured from the first pass's tracks unless given (see Notes).
{options}
    progress : bool, default False
        Show progress on long runs: a tqdm bar when tqdm is installed,
        otherwise the core's progress lines on stderr.

    Returns
    -------
    Tracks
        ``ids`` (N int64, 0-based tracks), ``links`` (L x 2 int64, 0-based
        rows), ``link_costs`` (L float64) and ``info`` (a dict).

    Raises
    ------
    TypeError
        Arrays that are not real numbers, unknown keywords, option values of
        a type the option never takes.
    ValueError
        Bad shapes, NaN or huge coordinates, frames that are not whole
        numbers, option values out of range.
    MemoryError
        More candidate links than memory or max_candidates allow.
    KeyboardInterrupt
        Ctrl-C, within a fraction of a second.

{warns}

    Notes
    -----
{model}

    Examples
    --------
    Two particles over five frames; the first is missed in frame 3:

    >>> import numpy as np, flowlink
    >>> xy = np.array([[0, 0], [1, 0], [3, 0], [4, 0], [0, 5], [1, 5], [2, 5], [3, 5], [4, 5]])
    >>> frames = [1, 2, 4, 5, 1, 2, 3, 4, 5]
    >>> flowlink.track(xy, frames, 2).ids
    array([0, 0, 2, 2, 1, 1, 1, 1, 1])
    >>> t = flowlink.track(xy, frames, 2, max_gap=1)
    >>> t.ids
    array([0, 0, 0, 0, 1, 1, 1, 1, 1])
    >>> t.links[1], t.link_costs[1]  # 2^2 / (2 * 2^2) + 0.35 for the gap
    (array([1, 2]), 0.85)
    >>> t.info["gaps_closed"]
    1
    """
    triples = _options("track", options)
    xy = _coordinates(coords)
    f = np.asarray(frames)
    if f.ndim != 1 or len(f) != xy.shape[0]:
        raise ValueError(f"frames must be a vector with one element per row of coords ({xy.shape[0]}), "
                         f"not of shape {f.shape}")
    f = _whole_numbers(f, "frames", lambda i: f"element {i}")
    feats = None if features is None else _features(features)
    out = _run(xy, f, (max_distance, "max_distance"), triples, progress, feats)
    return Tracks(out["ids"], out["links"], out["link_costs"], out["info"])


def _position_columns(f, pos_columns):
    if pos_columns is None:
        pos_columns = [c for c in ("z", "y", "x") if c in f.columns]
        if not pos_columns:
            raise ValueError("f has none of the columns z, y and x; name the position columns with "
                             f"pos_columns=[...] (its columns are {list(f.columns)})")
    elif isinstance(pos_columns, str):
        pos_columns = [pos_columns]
    pos_columns = list(pos_columns)
    if not 1 <= len(pos_columns) <= 3:
        raise ValueError(f"pos_columns must name 1, 2 or 3 columns, not {len(pos_columns)}")
    return pos_columns


def _column(f, name, role):
    if name not in f.columns:
        raise ValueError(f"f has no column {name!r} ({role}); its columns are {list(f.columns)}")
    column = f[name]
    if isinstance(column, pd.DataFrame):
        raise ValueError(f"f has {column.shape[1]} columns named {name!r} ({role}); rename all but one")
    return column


def _column_values(column, what):
    """A column's values as a numpy array of its real dtype; pandas' nullable
    dtypes (Int64, Float64) become float64 with NaN for NA."""
    dtype = column.dtype
    types = pd.api.types
    if types.is_bool_dtype(dtype) or types.is_complex_dtype(dtype) or not types.is_numeric_dtype(dtype):
        raise TypeError(f"{what} must hold real numbers (integer or floating dtype), not {dtype}; "
                        f"convert it with .astype(float)")
    if isinstance(dtype, pd.api.extensions.ExtensionDtype):
        return column.to_numpy(dtype=np.float64, na_value=np.nan)
    return column.to_numpy()


def _positions(f, pos_columns, offset=0):
    """The position columns as an N x d float64 array in column order; a bad
    value is named by its row, counted from `offset` (a partition's first
    row in the whole table)."""
    xy = np.empty((len(f), len(pos_columns)), dtype=np.float64, order="F")
    for k, name in enumerate(pos_columns):
        xy[:, k] = _column_values(_column(f, name, "pos_columns"), f"column {name!r}")
    bad = ~(np.abs(xy) <= _core.COORDINATE_LIMIT)
    if bad.any():
        row = int(np.flatnonzero(bad.any(axis=1))[0])
        k = int(np.flatnonzero(bad[row])[0])
        value = xy[row, k]
        remedy = (f"; drop such rows first: f.dropna(subset={pos_columns!r})" if np.isnan(value)
                  else ": positions must be finite numbers of magnitude at most 1e300")
        raise ValueError(f"f has {value} in column {pos_columns[k]!r} at row {offset + row} "
                         f"(index {f.index[row]!r}){remedy}")
    return xy


def link(f, search_range, pos_columns=None, t_column="frame", *, features=None, progress=False, **options):
    """Link the detections of a DataFrame into tracks, as ``trackpy.link``.

    Parameters
    ----------
    f : pandas.DataFrame
        One detection a row, with the position columns and a frame column.
        It is not modified.
    search_range : float or sequence of float
        The gate of a link over one frame, in the units of the positions
        (``max_distance``); one number per position column, in the order of
        pos_columns, for an anisotropic gate (a z axis with coarser steps
        gets its own range, as with trackpy's tuple).
    pos_columns : list of str, optional
        The position columns; by default those of ``['z', 'y', 'x']`` that f
        has, in that order (as trackpy).
    t_column : str, default 'frame'
        The frame column: whole numbers (integers, or floats such as 3.0).
    memory : int, default 0
        trackpy's name for max_gap: frames a track may skip. Give memory or
        max_gap.
    features : list of str, optional
        Columns of per-detection features (``['mass']``, ``['mass', 'size']``
        as trackpy's locate writes them): a link adds each feature's
        weighted squared change to its cost (``feature_weights``, one per
        column, measured unless given; see Notes).
{options}
    progress : bool, default False
        Show progress on long runs: a tqdm bar when tqdm is installed,
        otherwise the core's progress lines on stderr.

    Returns
    -------
    pandas.DataFrame
        A copy of f (its rows, index and columns in their order) with the
        column ``particle`` (int64) after them: the track of each row,
        numbered from 0 by each track's first detection (earliest frame,
        then row; trackpy numbers by first frame too, but a frame's
        detections in an order of its own). A ``particle`` column already in
        f is overwritten in place. With divisions or merges the tracks are
        branches, and ``parent1`` and ``parent2`` (int64) give the parent
        branches of each row's branch, -1 where none.

    Raises
    ------
    TypeError
        f not a DataFrame, columns that are not real numbers, unknown
        keywords, option values of a type the option never takes.
    ValueError
        Missing columns, a NaN or huge position (the message names the
        first such row: drop them first with ``f.dropna(subset=pos_columns)``),
        frames that are not whole numbers, option values out of range.
    MemoryError
        More candidate links than memory or max_candidates allow.
    KeyboardInterrupt
        Ctrl-C, within a fraction of a second.

{warns}

    See Also
    --------
    track : the same on numpy arrays, with the links and statistics.
    to_napari : the result as napari's tracks layer.

    Notes
    -----
{model}

    Examples
    --------
    Two particles over five frames; the first is missed in frame 3:

    >>> import pandas as pd, flowlink
    >>> f = pd.DataFrame({{"frame": [1, 2, 4, 5, 1, 2, 3, 4, 5],
    ...                   "x": [0, 1, 3, 4, 0, 1, 2, 3, 4],
    ...                   "y": [0, 0, 0, 0, 5, 5, 5, 5, 5]}})
    >>> flowlink.link(f, 2, memory=1)["particle"].tolist()
    [0, 0, 0, 0, 1, 1, 1, 1, 1]
    >>> flowlink.link(f, 2)["particle"].tolist()
    [0, 0, 2, 2, 1, 1, 1, 1, 1]
    """
    if not isinstance(f, pd.DataFrame):
        raise TypeError(f"f must be a pandas DataFrame, not {type(f).__name__}; for arrays use flowlink.track")
    triples = _options("link", options, trackpy_names=True)
    pos_columns = _position_columns(f, pos_columns)
    if not np.isscalar(search_range) and np.ndim(search_range) == 1 and len(search_range) != len(pos_columns):
        raise ValueError(f"search_range has {len(search_range)} values but pos_columns names "
                         f"{len(pos_columns)} columns {pos_columns}: give one number, or one per column")
    xy = _positions(f, pos_columns)
    frame_values = _column_values(_column(f, t_column, "t_column"), f"column {t_column!r}")
    frame_values = _whole_numbers(frame_values, f"column {t_column!r}",
                                  lambda i: f"row {i} (index {f.index[i]!r})")
    feats = None
    if features is not None:
        names = [features] if isinstance(features, str) else list(features)
        feats = np.empty((len(f), len(names)), dtype=np.float64, order="F")
        for k, name in enumerate(names):
            feats[:, k] = _column_values(_column(f, name, "features"), f"column {name!r}")
    out = _run(xy, frame_values, (search_range, "search_range"), triples, progress, feats, labels_only=True)
    result = f.copy()
    ids = out["ids"]
    result["particle"] = ids
    if out["branching"]:
        parents = out["info"]["parents"]
        result["parent1"] = parents[ids, 0]
        result["parent2"] = parents[ids, 1]
    return result


def to_napari(df, pos_columns=None, t_column="frame", track_column="particle"):
    """A linked DataFrame as the data and graph of napari's tracks layer.

    Parameters
    ----------
    df : pandas.DataFrame
        The result of :func:`link` (or of ``trackpy.link``).
    pos_columns : list of str, optional
        By default those of ``['z', 'y', 'x']`` that df has, in that order.
    t_column, track_column : str
        The frame and track columns.

    Returns
    -------
    data : numpy.ndarray of float64, shape (N, 2 + d)
        Rows ``[track_id, t, (z), y, x]``, sorted by track, then t.
    graph : dict of int to list of int
        ``{{child: [parents]}}`` for every branch with parents (divisions and
        merges: the columns parent1 and parent2); empty without them.

    Examples
    --------
    ``viewer.add_tracks(data, graph=graph)`` with ``data, graph =
    flowlink.to_napari(flowlink.link(f, 2))``; napari is not imported here.

    >>> import pandas as pd, flowlink
    >>> f = pd.DataFrame({{"frame": [0, 1, 0, 1], "x": [0.0, 1, 5, 6], "y": [0.0, 0, 0, 0]}})
    >>> data, graph = flowlink.to_napari(flowlink.link(f, 2))
    >>> data.tolist()
    [[0.0, 0.0, 0.0, 0.0], [0.0, 1.0, 0.0, 1.0], [1.0, 0.0, 0.0, 5.0], [1.0, 1.0, 0.0, 6.0]]
    >>> graph
    {{}}
    """
    if not isinstance(df, pd.DataFrame):
        raise TypeError(f"df must be a pandas DataFrame, not {type(df).__name__}")
    pos_columns = _position_columns(df, pos_columns)
    ids = _column(df, track_column, "track_column").to_numpy()
    t = _column(df, t_column, "t_column").to_numpy()
    order = np.lexsort((t, ids))
    columns = [ids, t] + [_column(df, c, "pos_columns").to_numpy() for c in pos_columns]
    data = np.column_stack([np.asarray(c, dtype=np.float64)[order] for c in columns])
    graph = {}
    if "parent1" in df.columns and "parent2" in df.columns:
        parents = df[[track_column, "parent1", "parent2"]].drop_duplicates(track_column)
        for child, p1, p2 in parents.itertuples(index=False):
            named = [int(p) for p in (p1, p2) if p >= 0]
            if named:
                graph[int(child)] = named
    return data, graph


def _option_docs(names):
    lines = []
    for name in names:
        spec = OPTIONS[name]
        default = spec["default"]
        shown = spec["default_text"] if default is None else repr(default)
        kind = {"distance": "float or sequence of float", "weights": "sequence of float", "number": "float",
                "whole": "int",
                "flag": "bool", "choice": "str"}[spec["kind"]]
        if default is None:
            kind += ", optional"
        else:
            kind += f", default {shown}"
        lines.append(f"    {name} : {kind}")
        text = f"{spec['help'][0].upper()}{spec['help'][1:]}; {spec['must_be']}."
        if default is None:
            text += f" By default {shown}."
        lines.extend("        " + part for part in _wrap(text, 68))
    return "\n".join(lines)


def _wrap(text, width):
    import textwrap
    return textwrap.wrap(text, width)


# The warnings track and link give, in both docstrings.
_WARNS = """\
    Warns
    -----
    FramesWarning
        Frame numbers that all differ by a multiple of some k > 1, or a
        movie in which no detection has another within reach.
    ModelWarning
        A gate that crowds the measured steps, a max_gap that no link can
        pay for, or features that no weight uses."""

_MODEL = """\
    Units: positions in any unit, the gate R (max_distance, trackpy's
    search_range) in the same unit, costs in units of R^2, frames whole
    numbers.

    A candidate link joins a detection to one g frames later, 1 <= g <=
    max_gap + 1, within max_distance * sqrt(g) ('brownian' motion, the
    default) or max_distance * g ('linear'). A link over a distance d costs
    d^2 / (g max_distance^2) + gap_cost (g - 1) (brownian; d^2 / (g^2
    max_distance^2) + ... for linear), in units of max_distance^2. The links
    chosen minimise, exactly and over the whole movie, their costs plus
    end_cost / 2 for every track's start and for its end, division_cost for
    every second successor and merge_cost for every second predecessor; a
    link is taken only when it costs less than end_cost. Ties break by row
    order: the same input gives the same tracks, on any number of threads.

    That is the model with costs='fixed'. By default (costs='measured') the
    first pass's tracks give the movie's own statistics (the step scale per
    axis of diffusive and of directed motion, the gaps' rate and length, the
    rate of starts and ends) and the movie is solved once or twice more
    with their log-likelihood ratios as costs, each pass exactly; motion
    'auto' predicts a detection from its track's local velocity where that
    is significant; max_distance then only bounds the search (at most twice
    it, or itself with strict_gate=True), end_cost and gap_cost set the
    first pass, and info["model"] says what was measured, with link costs in
    units of info["model"]["search_range"]^2 (flowtrack's help in Octave
    has the formulas).

    With features, a link from i to j also pays sum_c w_c (F[j, c] -
    F[i, c])^2. Measured costs take w_c = 1 / (2 sigma_c^2) nats from the
    spread sigma_c of feature c's change along the first pass's links, so
    the features' units do not matter (info["model"]["feature_weights"]);
    feature_weights gives them instead, in units of max_distance^2 per
    squared feature unit, and with costs='fixed' they must be given (else
    they are 0, with a warning). Each daughter of a division and each
    parent of a merge is weighed against the other detection of its link."""


def _signature(function, positional, names, first=None):
    params = [inspect.Parameter(p, inspect.Parameter.POSITIONAL_OR_KEYWORD, default=d) for p, d in positional]
    if first:
        params += [inspect.Parameter(n, inspect.Parameter.KEYWORD_ONLY, default=d) for n, d in first]
    params += [inspect.Parameter(n, inspect.Parameter.KEYWORD_ONLY, default=OPTIONS[n]["default"]) for n in names]
    params.append(inspect.Parameter("progress", inspect.Parameter.KEYWORD_ONLY, default=False))
    function.__signature__ = inspect.Signature(params)


_LINK_NAMES = [n for n in _KEYWORDS if n != "max_gap"]
track.__doc__ = track.__doc__.format(options=_option_docs(_KEYWORDS), model=_MODEL, warns=_WARNS)
link.__doc__ = link.__doc__.format(options=_option_docs(_LINK_NAMES), model=_MODEL, warns=_WARNS)
to_napari.__doc__ = to_napari.__doc__.format()
_signature(track, [("coords", inspect.Parameter.empty), ("frames", inspect.Parameter.empty),
                   ("max_distance", inspect.Parameter.empty)], _KEYWORDS, first=[("features", None)])
_signature(link, [("f", inspect.Parameter.empty), ("search_range", inspect.Parameter.empty),
                  ("pos_columns", None), ("t_column", "frame")],
           _LINK_NAMES, first=[("memory", OPTIONS["max_gap"]["default"]), ("features", None)])
