%FLOWTRACK  Track particles through a whole movie: a trajectory number per detection.
%
%   IDS = flowtrack(X, FRAME, MaxDistance)
%   [IDS, LINKS, INFO] = flowtrack(X, FRAME, MaxDistance, Name, Value, ...)
%   [IDS, LINKS, INFO] = flowtrack(C, MaxDistance, Name, Value, ...)
%   [IDS, LINKS, INFO] = flowtrack(movieInfo, MaxDistance, Name, Value, ...)
%
%   X is an N-by-d real double matrix of detections, one per row, in d = 1,
%   2 or 3 dimensions; FRAME is a vector of N whole numbers, the frame of
%   each row (any integers, in any order; a frame number with no detection
%   is a frame where nothing was seen). C is a cell array with one N_k-by-d
%   matrix per frame: element k is frame k, and an element without rows
%   ([] included) is a frame without detections; its rows are those of
%   vertcat(C{:}). movieInfo is u-track's struct array of detections, one
%   element per frame: the first columns of its fields xCoord, yCoord and
%   (3-D) zCoord are the coordinates (the second ones, the uncertainties,
%   and amp are not used); rows as for C. flowtrack_tracks gives u-track's
%   tracksFinal back. Every detection of the movie is linked at once, by one
%   exact minimum-cost flow; nothing is written to any folder.
%
%   The model
%     Detections are rows, known by their row number and never by their
%     coordinates: two detections at the same place are two detections.
%     A candidate link joins detection i to a detection j whose frame is g
%     frames later, 1 <= g <= MaxGap + 1, at a distance of at most
%     MaxDistance * sqrt(g) ('brownian' motion, the default) or
%     MaxDistance * g ('linear'). Candidates are found with a spatial grid
%     per frame, never by trying all pairs.
%     A link's cost, in units of MaxDistance^2, is
%       brownian:  d^2 / (g * MaxDistance^2) + GapCost * (g - 1)
%       linear:    d^2 / (g^2 * MaxDistance^2) + GapCost * (g - 1)
%     for a link of length d over g frames. The links chosen minimise,
%     exactly and over the whole movie, the sum of their costs plus
%     EndCost/2 for every detection without a predecessor (a start),
%     EndCost/2 for every detection without a successor (an end),
%     DivisionCost for every second successor and MergeCost for every
%     second predecessor. Every detection has at most one successor and one
%     predecessor (two successors with Divisions, two predecessors with
%     Merges). A link is worth taking only when its cost is below EndCost:
%     it saves one end and one start.
%     'drift' motion: a second exact pass whose links are measured from
%     the predicted position x_i + g * v, v the mean one-frame displacement
%     of the detection's track from the first pass, with the same gate
%     around the prediction.
%     That is the model with 'Costs', 'fixed'. By default ('Costs',
%     'measured') the costs come from the movie itself, as below.
%     Costs are exact to a resolution of 1e-6 MaxDistance^2, so the result
%     does not depend on the unit of the coordinates: a factor of 1024 on
%     the coordinates and MaxDistance gives identical results, another
%     factor or a shift the same tracks wherever no two choices cost the
%     same to within that resolution. Ties break by row order: the same
%     input gives the same output, whatever the number of threads.
%     Branches: with divisions or merges a track is cut into branches, a
%     branch being a run of detections without a division or merge inside.
%     At a division the mother's branch ends and each daughter starts one;
%     at a merge both branches end and the merged detection starts one.
%
%   Measured costs (the default)
%     A first exact pass links the movie with the fixed costs above. Its
%     tracks give the movie's statistics: the scale sigma of a one-frame
%     step per axis, of diffusive detections and, around their velocity,
%     of directed ones; the share p of links that open a gap and the
%     chance q that a gap goes on another frame; the share of detections
%     that end a track and the density of starts per frame (both away from
%     the movie's first and last frames). Under Gaussian steps these make
%     a link's cost, against an end plus a start, a log-likelihood ratio:
%     in nats, over g frames,
%       sum_k dx_k^2 / (2 g sigma_k^2) + (d/2) log(g)
%         + (for g > 1) -log(p) - log(1 - q) - (g - 2) log(q)
%     against EndCost = -log(end share) - log(start density)
%     - sum_k log(2 pi sigma_k^2)/2, and the movie is solved again with
%     these costs (a third time when the statistics moved by more than
%     2%), each pass an exact solve of its own costs. A detection predicted
%     with a velocity uses the directed sigma, one the pass left without a
%     successor a sigma as wide as the mixture of both motions (it may
%     have sped up), each paying the log of its wider spread. The search
%     reaches as far as a link can still pay (about 4 to 5 sigma), but at
%     most 2 * MaxDistance, or MaxDistance itself with 'StrictGate', true:
%     MaxDistance bounds the search and is no longer the cost scale, so a
%     gate set too tight costs no accuracy. A call whose first-pass steps
%     crowd the gate, or whose MaxGap asks for gaps no link can pay for,
%     says so in a warning. 'Motion', 'auto' (the default) predicts each
%     detection at x + g * v, v its displacement per frame over up to 4
%     links either side along its track, wherever that displacement is
%     significant (1% tests against its own scatter and against the
%     diffusive sigma), else at x: a track that switches between directed
%     and diffusive motion is predicted by the stretch it is in. With
%     measured costs 'drift' predicts each track by its mean velocity,
%     'brownian' and 'linear' at x; EndCost and GapCost set the first pass
%     only, DivisionCost and MergeCost keep their share of EndCost. A movie
%     whose first pass makes fewer than 20 links keeps that pass. With
%     'Window', the model is measured once, on the movie's first 100
%     frames (fewer where they hold a million detections by then, never
%     less than a window; its statistics leave out the window context at
%     its end, where tracks are cut), and every window carries it: INFO.model
%     is that model, and all link costs are in its units.
%     INFO.model says what was measured (see Results); link costs and
%     total_cost are then in units of INFO.model.search_range^2. To fix
%     the model by hand, call with 'Costs', 'fixed', 'MaxDistance',
%     info.model.search_range, 'EndCost', info.model.end_cost and
%     'GapCost', info.model.gap_cost from a run on similar data (the same
%     costs but for the gap opening, log(g) and per-detection terms), and
%     change the one you disagree with: a lower EndCost for more clutter,
%     a lower GapCost for longer gaps, a larger MaxDistance for faster
%     particles.
%
%   MaxDistance is one number, or one per axis ([rx ry rz]) for a gate
%   that is an ellipse: a step (dx, dy, dz) is then measured as
%   sqrt((dx/rx)^2 + (dy/ry)^2 + (dz/rz)^2), in units of the gate, so a
%   z axis with coarser steps gets its own range.
%
%   Options (names in any case; names and text values as character
%   vectors, 'MaxGap', or as MATLAB string scalars, "MaxGap"; a name given
%   twice is checked both times and the later value counts). They may also
%   come as one struct right after MaxDistance, opts.MaxGap = 2, then
%   flowtrack(X, FRAME, MaxDistance, opts, Name, Value, ...): the names and
%   values after it count last.
%     'MaxGap'        frames a link may skip, a whole number from 0 to
%                     2147483647; default 0. With GapCost above 0 no link
%                     over g frames with GapCost * (g - 1) >= EndCost is
%                     ever worth taking, so frames beyond that are not
%                     searched, whatever MaxGap is.
%     'Motion'        'auto' (default; with fixed costs 'brownian'),
%                     'brownian', 'linear' or 'drift'
%     'Costs'         'measured' (default) or 'fixed'
%     'StrictGate'    true to keep measured searches within MaxDistance;
%                     false
%     'EndCost'       cost of a track's start plus its end, above 0;
%                     default 1.5 (with measured costs: of the first pass)
%     'GapCost'       cost per skipped frame; default 0.35 (with measured
%                     costs: of the first pass)
%     'Divisions'     true to let a detection have two successors; false
%     'DivisionCost'  cost of each second successor; default 0.2 (a
%                     division pays only below EndCost/2)
%     'Merges'        true to let a detection have two predecessors; false
%     'MergeCost'     cost of each second predecessor; default 0.2
%     'Features'      an N x k matrix of per-detection features (intensity,
%                     size, ...), one row per detection: a link from i to
%                     j adds sum_c w_c (F(j,c) - F(i,c))^2 to its cost. In a
%                     division or a merge each daughter's link is weighed
%                     against the mother's features on its own.
%     'FeatureWeights' k weights w_c, numbers from 0 to 1000, in units of
%                     MaxDistance^2 per squared feature unit; default
%                     measured: each w_c from the spread sigma_c of the
%                     feature's change along the first pass's links, as
%                     1/(2 sigma_c^2) nats, which makes the tracks
%                     independent of the features' units (and each link
%                     gains log(spread of the feature / sigma_c) nats
%                     against an end and a start). With 'Costs', 'fixed'
%                     the weights default to 0 and the call warns that
%                     the features are unused. With 'Window' the weights
%                     are measured with the model, on the first frames
%                     (where those have too few links, each window
%                     measures its own: give FeatureWeights there).
%     'MaxCandidates' most candidate links to make, a whole number from 1
%                     to 2^53; default: the machine's physical memory over
%                     64 bytes per candidate. The call fails as soon as
%                     the parameters make more.
%     'Threads'       threads for the independent parts, 0 to 4096;
%                     default 0, the CPUs this process may run on. Under
%                     an address-space limit (ulimit -v), no more than
%                     their stacks and memory arenas fit ('Verbose' says
%                     so). The result never depends on it.
%     'Window'        0 (default) links the whole movie in one exact solve.
%                     A number W of frames above 2 * (MaxGap + 1) solves
%                     windows of W frames one after another, each exactly,
%                     and stitches them: memory then grows with a window,
%                     not with the movie. Windows overlap by 2c frames,
%                     c = max(MaxGap + 1, W/8), and each decides the links
%                     out of its middle W - 2c frames; a link whose target
%                     an earlier window had linked already is dropped. On
%                     10^6 detections at density 4 with gaps, windows of 15
%                     frames or more agreed with the one solve on 99.98% of
%                     the links or more (100 frames: all of them).
%     'Verbose'       true to print stage timings and progress; false
%   Costs are in units of MaxDistance^2, numbers from 0 to 1000 (larger
%   ones would change nothing: a link costs at most 1 + GapCost per
%   skipped frame). Flags are true or false, 1 or 0, or 'on' or 'off'.
%   Coordinates and MaxDistance are at most 1e300 in magnitude, frames at
%   most 2^53. The same options, ranges and messages hold for the
%   command-line tool flowlink-track (--max-gap, --end-cost, ...).
%
%   Results
%     IDS    N-by-1: the track (branch) of each detection, numbered 1..K
%            by each track's first detection (earliest frame, then row).
%            A detection that joins nothing is a track of its own.
%     LINKS  L-by-3: [from_row to_row cost] for every link chosen, rows
%            1-based, sorted by from_row then to_row; cost in model units,
%            without DivisionCost or MergeCost.
%     INFO   a struct:
%              tracks        K, the number of tracks (branches)
%              links         L
%              gaps_closed   links that skip at least one frame
%              divisions     detections with two successors
%              merges        detections with two predecessors
%              total_cost    the objective above, at its minimum
%              candidates    candidate links within the gate, over the
%                            gaps searched (see MaxGap)
%              largest_part  detections in the largest connected part of
%                            the candidate graph (detections joined by
%                            candidate links: 5 for one chain of 5); 1
%                            when no link is a candidate
%              parents       K-by-2: the parent branches of each branch
%                            (0 where none); 0-by-2 when the movie has no
%                            division and no merge
%              time          seconds spent: time.candidates, time.solve,
%                            time.numbering, and time.model (with
%                            measured costs, their statistics and the
%                            set-up of their passes, beyond those three;
%                            0 with 'Costs', 'fixed')
%              model         what the measured costs believed (with
%                            'Costs', 'fixed' only measured = 0):
%                measured        1
%                passes          exact solves run (1 to 3; to 5 where
%                                directed_share is 0.15 or more)
%                step_scale      1-by-d: sigma of a diffusive one-frame
%                                step per axis
%                directed_step_scale  1-by-d: sigma around the velocity
%                directed_share  share of the linked detections predicted
%                                with a velocity
%                speed, speed_spread  median speed of those, per frame,
%                                and its interquartile range / 1.349
%                miss_rate       share of frames missed inside tracks
%                gap_rate        share of links that skip frames
%                gap_continue    chance that a gap goes on another frame
%                end_rate        track ends per detection of tracks
%                clutter_rate    detections per frame joining no track
%                near_gate_share first-pass one-frame steps beyond 0.8
%                                MaxDistance
%                search_range    1-by-d: the one-frame gate of the last
%                                pass, per axis
%                end_cost, gap_cost, gap_open_cost, log_gap_cost  the last
%                                pass's costs in units of search_range^2:
%                                a link over g > 1 frames adds
%                                gap_open_cost + gap_cost (g - 1) +
%                                log_gap_cost log(g)
%                velocity        N-by-d: the v each detection was
%                                predicted with (0: at its position)
%                feature_weights 1-by-k: the last pass's weight of each
%                                feature's squared change, in units of
%                                search_range^2 (empty without Features)
%                feature_step_scale  1-by-k: the measured sigma of each
%                                feature's change along a link
%   An empty movie gives zeros(0,1), zeros(0,3) and zero counts.
%
%   Warnings (identifier flowlink:frames, once a call): frame numbers that
%   all step by a multiple of k > 1 (0, 10, 20, ...: links between them
%   skip k - 1 frames, or none can be made; divide the frame numbers by
%   k), and a movie of several frames where no detection has another
%   within MaxDistance (every detection is a track of its own). Turn them
%   off with warning('off', 'flowlink:frames').
%
%   Warnings (identifier flowlink:model, once a call): with measured costs,
%   one-frame steps crowding the gate (the range the measured motion
%   suggests) and a MaxGap that no link can pay for at the measured gaps;
%   with fixed costs, a MaxGap beyond EndCost/GapCost, and Features left
%   unused without FeatureWeights. With 'Window' the calibration's are
%   given. Turn them off with warning('off', 'flowlink:model').
%
%   Errors (identifier flowlink:badInput): X or FRAME not real, full
%   double arrays; X without 1, 2 or 3 columns; FRAME not one whole number
%   per row of X; NaN, Inf or huge coordinates; a cell array that is not a
%   vector, or with elements of other classes or of different widths;
%   MaxDistance not a positive number (or one per axis); "unknown option
%   'Foo' (the options are ...)"; option values out of range ("MaxGap must
%   be a whole number from 0 to 2147483647."). With identifier
%   flowlink:outOfMemory: more candidates than memory or MaxCandidates
%   allow (use a smaller MaxDistance or MaxGap). Ctrl-C stops a long call
%   as Octave stops its own (try/catch does not catch it, so a loop of
%   calls stops too); in MATLAB, which documents no such call for MEX
%   files, it is the error flowlink:interrupted, which try/catch catches.
%
%   Example:
%     % two particles over five frames; the first one is missed in frame 3
%     X = [0 0; 1 0; 3 0; 4 0;  0 5; 1 5; 2 5; 3 5; 4 5];
%     frame = [1; 2; 4; 5;  1; 2; 3; 4; 5];
%     fixed = {'Costs', 'fixed'};   % the model above, whatever the movie
%     ids = flowtrack(X, frame, 2, fixed{:})'                % [1 1 3 3 2 2 2 2 2]
%     ids = flowtrack(X, frame, 2, fixed{:}, 'MaxGap', 1)'   % [1 1 1 1 2 2 2 2 2]
%     [ids, links, info] = flowtrack(X, frame, 2, fixed{:}, 'MaxGap', 1);
%     links(2, :)          % [2 3 0.85]: 2^2/(2*2^2) + 0.35 for the gap
%     info.gaps_closed     % 1
%     % the same movie as one cell per frame (rows in frame order)
%     C = {[0 0; 0 5], [1 0; 1 5], [2 5], [3 0; 3 5], [4 0; 4 5]};
%     ids = flowtrack(C, 2, fixed{:}, 'MaxGap', 1)'          % [1 2 1 2 2 1 2 1 2]
%
%   See also flowtrack_tracks, flowtrack_msd, flowtrack_plot, costlinkb.

%!test
%! % the help example: one particle missed in frame 3
%! X = [0 0; 1 0; 3 0; 4 0;  0 5; 1 5; 2 5; 3 5; 4 5];
%! frame = [1; 2; 4; 5;  1; 2; 3; 4; 5];
%! assert (flowtrack (X, frame, 2)', [1 1 3 3 2 2 2 2 2]);
%! [ids, links, info] = flowtrack (X, frame, 2, 'MaxGap', 1);
%! assert (ids', [1 1 1 1 2 2 2 2 2]);
%! assert (links(2, :), [2 3 0.85], 1e-6);
%! assert ([info.tracks, info.links, info.gaps_closed, info.largest_part], [2 7 1 5]);
%! assert (size (info.parents), [0 2]);
%! C = {[0 0; 0 5], [1 0; 1 5], [2 5], [3 0; 3 5], [4 0; 4 5]};
%! assert (flowtrack (C, 2, 'MaxGap', 1)', [1 2 1 2 2 1 2 1 2]);
%!test
%! % a division: the mother's branch ends, each daughter starts one
%! X = [0 0; 0.1 0; 0.2 0.3; 0.2 -0.3; 0.2 0.6; 0.2 -0.6];
%! [ids, ~, info] = flowtrack (X, [1 2 3 3 4 4]', 1, 'Divisions', true, 'DivisionCost', 0.1);
%! assert (ids', [1 1 2 3 2 3]);
%! assert (info.parents, [0 0; 1 0; 1 0]);
%!warning <divide the frame numbers by 10> flowtrack ([0; 0.1; 0.2], [0; 10; 20], 1);
%!error <MaxDistance must be a positive number> flowtrack ([0; 1], [1; 2], -1)

%!demo
%! % 20 particles over 30 frames, 10% of detections missed: track, then analyse
%! rand ('seed', 1); randn ('seed', 1);
%! X = []; frame = [];
%! for p = 1:20
%!   x = [10 * mod(p, 5), 10 * floor(p / 5)] + cumsum (0.5 * randn (30, 2));
%!   seen = rand (30, 1) > 0.1;
%!   X = [X; x(seen, :)];  frame = [frame; find(seen)];
%! end
%! [ids, links, info] = flowtrack (X, frame, 2, 'MaxGap', 2);
%! printf ('%d detections, %d tracks, %d gaps closed\n', numel (ids), info.tracks, info.gaps_closed);
%! T = flowtrack_tracks (ids, X, frame, 'MinLength', 10);
%! printf ('%d tracks of 10 detections or more\n', numel (T));
%! [lag, msd, n, fit] = flowtrack_msd (ids, X, frame, 'MaxLag', 5, 'Fit', 4);
%! printf ('D = %.3f per frame (0.125 simulated), alpha = %.2f\n', fit(1), fit(2));
