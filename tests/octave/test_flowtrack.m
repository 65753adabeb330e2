% flowtrack from Octave: known tracks, gap closing, the cell form, unit
% invariance, divisions and merges, the info struct, empty movies, bad
% inputs with their messages and identifiers, and nothing written.
1;  % a script, not a function file

% The tracks as sets of rows, whatever their numbers.
function p = partition (ids)
  p = accumarray (ids(:), (1:numel (ids))', [], @(r) {sort(r)'});
  p = sortrows (cellfun (@(r) sprintf ("%d ", r), p, "UniformOutput", false));
end

% n particles over frames 1..t with small Brownian steps, far apart.
function [X, frame, truth] = movie (n, t, step, seed)
  rand ("seed", seed); randn ("seed", seed);
  X = []; frame = []; truth = [];
  for p = 1:n
    x = [10 * p, 10 * mod(p * 7, 5)] + step * cumsum (randn (t, 2));
    X = [X; x]; frame = [frame; (1:t)']; truth = [truth; p * ones(t, 1)];
  end
end

costs = {"Costs", "fixed", "EndCost", 1, "GapCost", 0.25};   % the model's figures, whatever the defaults

% ------------------------------------------------------------ known tracks
[X, frame, truth] = movie (3, 6, 0.2, 1);
[ids, links, info] = flowtrack (X, frame, 1, costs{:});
assert (ids, [1 * ones(6, 1); 2 * ones(6, 1); 3 * ones(6, 1)]);
assert (size (links), [15 3]);
from = [1:5, 7:11, 13:17]';
assert (links(:, 1:2), [from, from + 1]);
d2 = sum ((X(from + 1, :) - X(from, :)) .^ 2, 2);
assert (links(:, 3), d2, 1e-6);                    % d^2 / (g R^2) with g = 1, R = 1
assert (info.tracks, 3);
assert (info.links, 15);
assert (info.total_cost, sum (d2) + 3, 1e-5);      % plus EndCost per track
assert (info.gaps_closed, 0);
assert (info.candidates >= 15);
flowtrack (X, frame, 1);                           % no result asked: ans is ids
assert (ans, ids);
assert (isequal (flowtrack (X, frame, 1, costs{:}), flowtrack (X, frame, 1, costs{:})));
assert (flowtrack (X, frame', 1, costs{:}), ids);   % frame as a row

% Rows in another order: the same tracks; frames need not be consecutive,
% sorted or positive.
order = [18 1 7 13 2 8 14 3 9 15 4 10 16 5 11 17 6 12];
shuffled = flowtrack (X(order, :), frame(order), 1, costs{:});
assert (partition (shuffled), partition (ids(order)));
assert (partition (flowtrack (X, 2 * frame - 100, 1, costs{:}, "MaxGap", 1)), partition (ids));

% 1-D and 3-D detections.
assert (flowtrack ([0; 0.1; 5; 5.2], [1; 2; 1; 2], 1, costs{:}), [1; 1; 2; 2]);
assert (flowtrack ([0 0 0; 0 0 0.1; 0 0 5; 0 0 5.2], [1; 2; 1; 2], 1, costs{:}), [1; 1; 2; 2]);

% Detections are rows: two at one place are two detections, each in a track.
ids = flowtrack ([1 1; 1 1; 1.1 1; 1.1 1], [1; 1; 2; 2], 1, costs{:});
assert (ids(1) != ids(2) && ids(3) != ids(4) && sort (ids(3:4))' == [1 2]);

% ------------------------------------------------------------ gap closing
% One particle missed in frames 4 and 5: one track with MaxGap 2, two
% without.
x = (0:0.3:2.1)';
keep = [1:3, 6:8];
X = [x(keep), zeros(6, 1)];
frame = keep';
[ids, links, info] = flowtrack (X, frame, 1, costs{:}, "MaxGap", 2);
assert (ids, ones (6, 1));
assert (info.gaps_closed, 1);
gap = find (links(:, 1) == 3);
assert (links(gap, 1:2), [3 4]);
assert (links(gap, 3), 0.9 ^ 2 / 3 + 0.25 * 2, 1e-6);
[ids, ~, info] = flowtrack (X, frame, 1, costs{:}, "MaxGap", 0);
assert (ids, [1 1 1 2 2 2]');
assert (info.gaps_closed, 0);
assert (flowtrack (X, frame, 1, costs{:}, "MaxGap", 1), [1 1 1 2 2 2]');   % g = 3 is beyond MaxGap 1

% A gap link is worth it only while its cost stays below EndCost.
assert (flowtrack (X, frame, 1, "Costs", "fixed", "EndCost", 1, "GapCost", 0.45, "MaxGap", 2), [1 1 1 2 2 2]');

% Linear motion: the gate and the cost grow with g, not sqrt(g).
X = [0 0; 1.6 0];
[ids, links] = flowtrack (X, [1; 3], 1, costs{:}, "MaxGap", 1, "Motion", "linear");
assert (ids, [1; 1]);
assert (links, [1 2 1.6 ^ 2 / 4 + 0.25], 1e-6);
assert (flowtrack (X, [1; 3], 1, costs{:}, "MaxGap", 1, "Motion", "brownian"), [1; 2]);
assert (flowtrack (X, [1; 3], 1, costs{:}, "maxgap", 1, "motion", "LINEAR"), [1; 1]);   % names and values in any case

% ---------------------------------------------------- the cell form
[X, frame] = movie (4, 7, 0.3, 2);
keep = frame != 4;                            % frame 4 without detections
X = X(keep, :); frame = frame(keep);
[~, byframe] = sort (frame);                  % rows of vertcat(C{:}) are in frame order
X = X(byframe, :); frame = frame(byframe);
C = arrayfun (@(k) X(frame == k, :), 1:7, "UniformOutput", false);
C{4} = [];
[a_ids, a_links, a_info] = flowtrack (X, frame, 1, costs{:}, "MaxGap", 1);
[c_ids, c_links, c_info] = flowtrack (C, 1, costs{:}, "MaxGap", 1);
assert (c_ids, a_ids);
assert (c_links, a_links);
assert (c_info.total_cost, a_info.total_cost);
assert (flowtrack (C', 1, costs{:}, "MaxGap", 1), a_ids);     % a column of cells too
C{4} = zeros (0, 2);
assert (flowtrack (C, 1, costs{:}, "MaxGap", 1), a_ids);

% ------------------------------------------------------- unit invariance
rand ("seed", 3); randn ("seed", 3);
n = 60;
X = [rand(n, 1) * 6, rand(n, 1) * 6];
frame = floor ((0:n - 1)' / 10) + 1;         % 6 frames of 10 detections
X = X + 0.05 * randn (n, 2);
[ids, links, info] = flowtrack (X, frame, 1.2, costs{:}, "MaxGap", 1);
[ids_s, links_s, info_s] = flowtrack (1024 * X, frame, 1024 * 1.2, costs{:}, "MaxGap", 1);
assert (ids_s, ids);
assert (links_s(:, 1:2), links(:, 1:2));
assert (links_s(:, 3), links(:, 3), 1e-9);
assert (info_s.total_cost, info.total_cost, 1e-9);
assert (info_s.candidates, info.candidates);
% Shifted, and solved on one thread: the same tracks.
assert (flowtrack (X + [1e4 -3e3], frame, 1.2, costs{:}, "MaxGap", 1, "Threads", 1), ids);

% ------------------------------------------------- divisions and merges
% A mother over frames 1-3 divides into two daughters over frames 4-6.
X = [0 0; 0.1 0; 0.2 0; 0.2 0.3; 0.2 0.6; 0.2 0.9; 0.2 -0.3; 0.2 -0.6; 0.2 -0.9];
frame = [1 2 3 4 5 6 4 5 6]';
[ids, links, info] = flowtrack (X, frame, 1, costs{:}, "Divisions", true, "DivisionCost", 0.1);
assert (ids, [1 1 1 2 2 2 3 3 3]');
assert (info.parents, [0 0; 1 0; 1 0]);
assert (info.divisions, 1);
assert (info.merges, 0);
assert (info.tracks, 3);
assert (sortrows (links(:, 1:2)), [1 2; 2 3; 3 4; 3 7; 4 5; 5 6; 7 8; 8 9]);
[ids, ~, info] = flowtrack (X, frame, 1, costs{:});   % without divisions: two tracks
assert (numel (unique (ids)), 2);
assert (info.divisions, 0);
assert (size (info.parents), [0 2]);                  % no parents, no rows of zeros
% A division dearer than a new start is not taken.
[~, ~, info] = flowtrack (X, frame, 1, costs{:}, "Divisions", 1, "DivisionCost", 0.6);
assert (info.divisions, 0);

% The same in reverse time: two branches merge into one.
Y = X([6 5 4 9 8 7 3 2 1], :);
frame = [1 2 3 1 2 3 4 5 6]';
[ids, ~, info] = flowtrack (Y, frame, 1, costs{:}, "Merges", true, "MergeCost", 0.1);
assert (ids, [1 1 1 2 2 2 3 3 3]');
assert (info.merges, 1);
assert (info.divisions, 0);
assert (info.parents(1:2, :), zeros (2, 2));
assert (sort (info.parents(3, :)), [1 2]);

% ------------------------------------------------------------- info
[~, ~, info] = flowtrack ([0 0; 0.5 0; 3 3], [1; 2; 2], 1, costs{:});
assert (fieldnames (info)', {"tracks", "links", "gaps_closed", "divisions", "merges", "total_cost", ...
                             "candidates", "largest_part", "parents", "time", "model"});
assert (fieldnames (info.time)', {"candidates", "solve", "numbering", "model"});
assert (info.model, struct ("measured", 0));   % fixed costs measure nothing
for f = {"tracks", "links", "gaps_closed", "divisions", "merges", "total_cost", "candidates", "largest_part"}
  assert (isa (info.(f{1}), "double") && isscalar (info.(f{1})), "info.%s is no number", f{1});
end
for f = fieldnames (info.time)'
  assert (isscalar (info.time.(f{1})) && info.time.(f{1}) >= 0);
end
assert ([info.tracks info.links info.candidates info.largest_part], [2 1 1 2]);
assert (size (info.parents), [0 2]);
assert (info.total_cost, 0.25 + 2, 1e-6);
% largest_part counts the detections of a connected part: a chain of 5.
[~, ~, info] = flowtrack ((0:4)' * 0.1, (1:5)', 1, costs{:});
assert (info.largest_part, 5);
assert (numel (evalc ("info")) < 2000);                 % typing info shows a screenful, not K rows

% Frames that no link joins: one warning, with the remedy.
notices = {
  {[0 0; 0.1 0; 0.2 0], [0; 10; 20], 1},              "divide the frame numbers by 10"
  {[0 0; 0.1 0; 0.2 0], [0; 10; 20], 1, "MaxGap", 9}, "each link between them skips 9 frames"
  {[0 0; 5 5; 0 9], [1; 2; 3], 1},                    "nothing is linked, every detection is a track of its own"
};
for k = 1:rows (notices)
  lastwarn ("");
  [out, ids] = evalc ("flowtrack (notices{k, 1}{:});");
  [message, id] = lastwarn ();
  assert (id, "flowlink:frames");
  assert (! isempty (strfind (message, notices{k, 2})), message);
  assert (numel (strfind (out, notices{k, 2})) <= 1);     % once a call
end
lastwarn ("");
flowtrack ([0 0; 0.1 0], [1; 2], 1);
assert (lastwarn (), "");
state = warning ("off", "flowlink:frames");
assert (isempty (evalc ("flowtrack ([0; 1], [0; 10], 1);")));
warning (state);

% Measured costs (the default): info.model says what the passes believed.
[Xm, fm] = movie (30, 40, 0.3, 1);
[ids_m, links_m, info_m] = flowtrack (Xm, fm, 1.5, "MaxGap", 2);
m = info_m.model;
assert (fieldnames (m)', {"measured", "passes", "step_scale", "directed_step_scale", "directed_share", ...
                          "speed", "speed_spread", "miss_rate", "gap_rate", "gap_continue", "end_rate", ...
                          "clutter_rate", "near_gate_share", "search_range", "end_cost", "gap_cost", ...
                          "gap_open_cost", "log_gap_cost", "velocity", "feature_weights", "feature_step_scale"});
assert (m.measured, 1);
assert (isscalar (info_m.time.model) && info_m.time.model >= 0);
assert (any (m.passes == [2 3]));
assert (size (m.step_scale), [1 2]);
assert (m.step_scale, [0.3 0.3], 0.03);
assert (size (m.search_range), [1 2]);
assert (size (m.velocity), [rows(Xm) 2]);
assert (m.directed_share < 0.05);
assert (numel (unique (ids_m)), 30);   % the 30 particles, whole
% The fixed costs from the measured ones: the last pass again, but for the
% log(g) and per-detection terms, which a movie without gaps never uses.
ids_f = flowtrack (Xm, fm, m.search_range, "Costs", "fixed", "MaxGap", 0, "EndCost", m.end_cost);
assert (numel (unique (ids_f)), 30);

% Verbose prints its stages.
out = evalc ("flowtrack ([0 0; 0.5 0], [1; 2], 1, 'Verbose', true);");
assert (! isempty (out));
lines = strsplit (strtrim (out), "\n");
assert (all (strncmp (lines, "flowtrack: ", 11)), out);      % each line says whose it is
assert (isempty (evalc ("flowtrack ([0 0; 0.5 0], [1; 2], 1);")));

% Too many candidates: a memory error that says what to change.
try
  flowtrack (zeros (20, 2), [ones(10, 1); 2 * ones(10, 1)], 1, "MaxCandidates", 10);
  error ("no error for more candidates than MaxCandidates");
catch err
  assert (err.identifier, "flowlink:outOfMemory");
  assert (! isempty (strfind (err.message, "MaxDistance")), err.message);
end

% ------------------------------------------------------------ empty movies
empty_calls = {@() flowtrack (zeros (0, 2), zeros (0, 1), 1), @() flowtrack ([], [], 1), ...
               @() flowtrack ({}, 1), @() flowtrack ({[], zeros(0, 3)}, 1, "MaxGap", 2)};
for k = 1:numel (empty_calls)
  [ids, links, info] = empty_calls{k} ();
  assert (size (ids), [0 1]);
  assert (size (links), [0 3]);
  assert ([info.tracks info.links info.gaps_closed info.divisions info.merges info.total_cost ...
           info.candidates info.largest_part], zeros (1, 8));
  assert (size (info.parents), [0 2]);
end
expect_error (@() flowtrack ([], [], 1, "MaxGap", -1), "flowtrack: MaxGap must be a whole number from 0 to 2147483647.");

% ------------------------------------------------------------- windows
% A long particle and its neighbour: windows of 6 frames (MaxGap 1) give
% the one solve's tracks, links and cost; a window too short is refused.
t = (0:39)';
Xw = [0.4 * t, zeros(40, 1); 0.4 * t, 5 + zeros(40, 1)];
fw = [t; t];
keep = mod ((1:80)', 9) != 4;
Xw = Xw(keep, :);
fw = fw(keep);
[ids1, links1, info1] = flowtrack (Xw, fw, 1, "Costs", "fixed", "MaxGap", 1);
[idsw, linksw, infow] = flowtrack (Xw, fw, 1, "Costs", "fixed", "MaxGap", 1, "Window", 6);
assert (idsw, ids1);
assert (linksw, links1);
assert (infow.total_cost, info1.total_cost);
assert (info1.tracks, 2);
expect_error (@() flowtrack (Xw, fw, 1, "MaxGap", 1, "Window", 4), ...
              "flowtrack: Window must be 0 or more than 2 (MaxGap + 1) = 4 frames.");

% ------------------------------------------------------------- options as a struct
% As MATLAB users pass them; names and values after the struct count last.
opts = struct ("MaxGap", 1, "Motion", "linear", "Window", "0");
expect_error (@() flowtrack (Xw, fw, 1, opts), "flowtrack: Window must be a whole number from 0 to 2147483647.");
opts = struct ("MaxGap", 1, "Verbose", "off", "Costs", "fixed");
[idss, linkss] = flowtrack (Xw, fw, 1, opts);
assert (idss, ids1);
assert (linkss, links1);
assert (flowtrack (Xw, fw, 1, opts, "MaxGap", 0), flowtrack (Xw, fw, 1));
expect_error (@() flowtrack (Xw, fw, 1, struct ("Gap", 1)), ...
              "flowtrack: unknown option 'Gap' (the options are MaxGap, Motion, Costs, StrictGate, EndCost, GapCost, Divisions, DivisionCost, Merges, MergeCost, FeatureWeights, MaxCandidates, Threads, Window, Verbose, Features).");

% ------------------------------------------------------------- bad inputs
X = [0 0; 0.1 0];   % a link far cheaper than any end cost
f = [1; 2];
options = "(the options are MaxGap, Motion, Costs, StrictGate, EndCost, GapCost, Divisions, DivisionCost, Merges, MergeCost, FeatureWeights, MaxCandidates, Threads, Window, Verbose, Features).";
bad = {
  @() flowtrack (X, f),                     "flowtrack: the function needs X, frame and MaxDistance (or a cell array C and MaxDistance)."
  @() flowtrack ({X}),                      "flowtrack: the cell form needs two inputs before the options: C and MaxDistance."
  @() flowtrack (single (X), f, 1),         "flowtrack: X must be a real, full double matrix. Convert integer, single or logical data with double(X)."
  @() flowtrack (X + 1i, f, 1),             "flowtrack: X must be a real, full double matrix. Convert integer, single or logical data with double(X)."
  @() flowtrack (sparse (X), f, 1),         "flowtrack: X must be a real, full double matrix. Convert integer, single or logical data with double(X)."
  @() flowtrack (X, int32 (f), 1),          "flowtrack: frame must be a real, full double matrix. Convert integer, single or logical data with double(frame)."
  @() flowtrack (zeros (2, 4), f, 1),       "flowtrack: X must have 1, 2 or 3 columns (one per dimension), not 4."
  @() flowtrack (ones (2, 2, 2), f, 1),     "flowtrack: X must be an N x d matrix, not an array of 3 dimensions."
  @() flowtrack (zeros (2, 5), (1:5)', 1),  "flowtrack: X must have one row per detection: it is 2 x 5, with a column per element of frame (use X')."
  @() flowtrack (1:5, 1:5, 1),              "flowtrack: X must have one row per detection: it is 1 x 5, with a column per element of frame (use X')."
  @() flowtrack ({X, ones(1, 2, 2)}, 1),    "flowtrack: C{2} must be an N_k x d matrix, not an array of 3 dimensions."
  @() flowtrack (X, [1; 2; 3], 1),          "flowtrack: frame must be a vector with one element per row of X (2)."
  @() flowtrack (X, [], 1),                 "flowtrack: frame must be a vector with one element per row of X (2)."
  @() flowtrack ([0 0; NaN 0], f, 1),       "flowtrack: X must hold finite coordinates of magnitude at most 1e300: row 2 holds NaN."
  @() flowtrack ([0 Inf; 0 0], f, 1),       "flowtrack: X must hold finite coordinates of magnitude at most 1e300: row 1 holds Inf."
  @() flowtrack (X, [1; 1.5], 1),           "flowtrack: frame must hold whole numbers (of magnitude at most 2^53): element 2 is 1.5."
  @() flowtrack (X, [1; Inf], 1),           "flowtrack: frame must hold whole numbers (of magnitude at most 2^53): element 2 is Inf."
  @() flowtrack (X, f, 0),                  "flowtrack: MaxDistance must be a positive number of at most 1e300, or one per axis."
  @() flowtrack (X, f, -2),                 "flowtrack: MaxDistance must be a positive number of at most 1e300, or one per axis."
  @() flowtrack (X, f, NaN),                "flowtrack: MaxDistance must be a positive number of at most 1e300, or one per axis."
  @() flowtrack (X, f, Inf),                "flowtrack: MaxDistance must be a positive number of at most 1e300, or one per axis."
  @() flowtrack (X, f, [1 2 3 4]),          "flowtrack: MaxDistance must be a positive number of at most 1e300, or one per axis."
  @() flowtrack (X, f, true),               "flowtrack: MaxDistance must be a positive number of at most 1e300, or one per axis."
  @() flowtrack (X, f, [1 2 3]),            "flowtrack: MaxDistance has 3 values, one per axis, but the detections have 2 axes."
  @() flowtrack ({X}, f, 1),                "flowtrack: argument 3 must be an option name (text, such as 'MaxGap'); the cell form takes MaxDistance second: flowtrack(C, MaxDistance, ...)."
  @() flowtrack (X, f, 1, "MaxGap", -1, "MaxGap", 1), "flowtrack: MaxGap must be a whole number from 0 to 2147483647."
  @() flowtrack (X, f, "1"),                "flowtrack: MaxDistance must be a positive number of at most 1e300, or one per axis."
  @() flowtrack (X, f, 1, "Foo", 1),        ["flowtrack: unknown option 'Foo' " options]
  @() flowtrack (X, f, 1, 2, 1),            "flowtrack: argument 4 must be an option name (text, such as 'MaxGap')."
  @() flowtrack (X, f, 1, "MaxGap"),        "flowtrack: option 'MaxGap' has no value."
  @() flowtrack (X, f, 1, "MaxGap", 1.5),   "flowtrack: MaxGap must be a whole number from 0 to 2147483647."
  @() flowtrack (X, f, 1, "maxgap", -1),    "flowtrack: MaxGap must be a whole number from 0 to 2147483647."
  @() flowtrack (X, f, 1, "MaxGap", "2"),   "flowtrack: MaxGap must be a whole number from 0 to 2147483647."
  @() flowtrack (X, f, 1, "MaxGap", [1 2]), "flowtrack: MaxGap must be a whole number from 0 to 2147483647."
  @() flowtrack (X, f, 1, "MaxGap", 3e9),   "flowtrack: MaxGap must be a whole number from 0 to 2147483647."
  @() flowtrack (X, f, 1, "Motion", "fast"), "flowtrack: Motion must be 'brownian', 'linear', 'drift' or 'auto'."
  @() flowtrack (X, f, 1, "Motion", 1),     "flowtrack: Motion must be 'brownian', 'linear', 'drift' or 'auto'."
  @() flowtrack (X, f, 1, "EndCost", -1),   "flowtrack: EndCost must be a positive number of at most 1000."
  @() flowtrack (X, f, 1, "GapCost", NaN),  "flowtrack: GapCost must be a number from 0 to 1000."
  @() flowtrack (X, f, 1, "DivisionCost", Inf), "flowtrack: DivisionCost must be a number from 0 to 1000."
  @() flowtrack (X, f, 1, "MergeCost", {1}), "flowtrack: MergeCost must be a number from 0 to 1000."
  @() flowtrack (X, f, 1, "Divisions", 2),  "flowtrack: Divisions must be true or false (1 or 0, 'on' or 'off')."
  @() flowtrack (X, f, 1, "Merges", "yes"), "flowtrack: Merges must be true or false (1 or 0, 'on' or 'off')."
  @() flowtrack (X, f, 1, "Verbose", []),   "flowtrack: Verbose must be true or false (1 or 0, 'on' or 'off')."
  @() flowtrack (X, f, 1, "MaxCandidates", 0), "flowtrack: MaxCandidates must be a whole number from 1 to 9007199254740992."
  @() flowtrack (X, f, 1, "Threads", -1),   "flowtrack: Threads must be a whole number from 0 to 4096."
  @() flowtrack ({X, [1 2 3]}, 1),          "flowtrack: C{2} has 3 columns where C{1} has 2: every frame needs the same dimensions."
  @() flowtrack ({X, "ab"}, 1),             "flowtrack: C{2} must be a real, full double matrix. Convert integer, single or logical data with double(C{2})."
  @() flowtrack ({X, int32(X)}, 1),         "flowtrack: C{2} must be a real, full double matrix. Convert integer, single or logical data with double(C{2})."
  @() flowtrack ({X, [0 NaN]}, 1),          "flowtrack: C{2} must hold finite coordinates of magnitude at most 1e300: row 1 holds NaN."
  @() flowtrack ({X, X; X, X}, 1),          "flowtrack: C must be a vector cell array, one N_k x d matrix per frame."
  @() flowtrack (cell (1, 2, 2), 1),        "flowtrack: C must be a vector cell array, one N_k x d matrix per frame."
  @() flowtrack ({X}, 0),                   "flowtrack: MaxDistance must be a positive number of at most 1e300, or one per axis."
};
function four_results (X, f)
  [a, b, c, d] = flowtrack (X, f, 1);
end
bad(end + 1, :) = {@() four_results (X, f), "flowtrack: at most three results: ids, links and info."};

before = dir ();
for k = 1:rows (bad)
  try
    bad{k, 1} ();
    error ("case %d: no error, expected: %s", k, bad{k, 2});
  catch err
    assert (err.message, bad{k, 2});
    assert (err.identifier, "flowlink:badInput");
  end
  assert (flowtrack (X, f, 1), [1; 1]);   % the next good call still works
end

% ------------------------------------------------------------- features
% Two particles of intensities near 100 and 200 pass through each other
% at frame 8: positions alone bounce them back, their intensities say
% they cross.
t = (0:15)';
ya = (t >= 8) * 2 - (t == 8) * 0.8;
yb = 2 - ya;
jitter = 0.05 * (2 * mod (t, 2) - 1);
wobble = 1.5 * (mod (t, 3) - 1);
Xc = [t, ya - jitter; t, yb + jitter];
fc = [t; t];
Fc = [100 + wobble; 200 - wobble];
truth = [ones(16, 1); 2 * ones(16, 1)];
plain = flowtrack (Xc, fc, 3, "Motion", "brownian");
assert (! isequal (plain, truth));
assert (flowtrack (Xc, fc, 3, "Motion", "brownian", "Features", Fc), truth);
assert (flowtrack (Xc, fc, 3, "Costs", "fixed", "Features", Fc, "FeatureWeights", 1e-4), truth);
[~, ~, infoc] = flowtrack (Xc, fc, 3, "Motion", "brownian", "Features", 1000 * Fc);
assert (numel (infoc.model.feature_weights), 1);
assert (flowtrack (Xc, fc, 3, "Motion", "brownian", "features", 1000 * Fc), truth);
lastwarn ("");
flowtrack (Xc, fc, 3, "Costs", "fixed", "Features", Fc);
[message, id] = lastwarn ();
assert (message, "flowtrack: Features are not used: with Costs 'fixed' their weights default to 0; FeatureWeights gives them, one per column.");
assert (id, "flowlink:model");
% The model's notices have an identifier of their own, apart from the frames'.
state = warning ("off", "flowlink:frames");
lastwarn ("");
flowtrack (Xc, fc, 3, "Costs", "fixed", "Features", Fc);
assert (! isempty (lastwarn ()));
warning ("off", "flowlink:model");
assert (isempty (evalc ("flowtrack (Xc, fc, 3, 'Costs', 'fixed', 'Features', Fc);")));
warning (state);
expect_error (@() flowtrack (Xc, fc, 3, "Features", Fc(1:end-1)), ...
              "flowtrack: Features must have one row per detection (32), not 31.");
expect_error (@() flowtrack (Xc, fc, 3, "Features", zeros (32, 0)), ...
              "flowtrack: Features must have at least one column (one per feature).");
expect_error (@() flowtrack (Xc, fc, 3, "Features", [Fc(1:4); NaN; Fc(6:end)]), ...
              "flowtrack: Features must hold finite numbers of magnitude at most 1e300 (row 5, column 1 holds NaN).");
expect_error (@() flowtrack (Xc, fc, 3, "Features", Fc, "FeatureWeights", [1 1]), ...
              "flowtrack: FeatureWeights has 2 values, one per column of Features, but Features has 1 column.");

% ------------------------------------------------ nothing written anywhere
after = dir ();
assert (sort ({after.name}), sort ({before.name}));
expect_no_temporaries ();

% ------------------------------------------------------------- help text
[text, format] = get_help_text ("flowtrack");
assert (format, "plain text");
assert (strncmp (text, "FLOWTRACK  ", 11));
for word = {"MaxGap", "EndCost", "GapCost", "Divisions", "Merges", "parents", "See also", "Example"}
  assert (! isempty (strfind (text, word{1})), "help flowtrack does not mention %s", word{1});
end
for word = {"track", "particle", "trajectory"}
  assert (any (strcmp (lookfor (word{1}), "flowtrack")), "lookfor %s does not find flowtrack", word{1});
end

disp ("flowtrack end-to-end: ok");
