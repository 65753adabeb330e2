function flowlink_demo ()
%FLOWLINK_DEMO  Track simulated particles through a short movie.
%
%   flowlink_demo
%
%   Particles drift and diffuse in a box; each frame detects most of them,
%   with noise, plus a little clutter. Candidate links join detections of
%   consecutive frames within a search radius. costlink chooses chains of
%   three frames at minimum cost, costlinkb assigns each detection to one in
%   the next frame, maxlink says how many chain units could be joined at
%   most, and chainsheet turns the chosen links into trajectories. It prints
%   a summary and saves the picture as demo_tracks.png in the current
%   folder, where the linking functions also leave their network files: run
%   it from a folder you can write.
%
%   The demo keeps to itself: it leaves the caller's variables alone, and
%   restores the graphics toolkit, the warning states and the random number
%   generators it changes, and closes the figure it draws, also when it
%   fails. Its coordinates are in pixels (a typical step is a few units),
%   as the linking functions need: see help costlink.
%
%   Read it with: type flowlink_demo
%
%   See also flowlink, costlink, costlinkb, maxlink, chainsheet, pairgaps.

  % Everything the demo changes outside itself, put back when it returns.
  saved = save_state ();
  restore = onCleanup (@() restore_state (saved));

  n_particles = 25; n_frames = 8; box_size = 100; radius = 4.5;
  [det, truth] = simulate (n_particles, n_frames, box_size, 7);
  links = cell (1, n_frames - 1);
  for t = 1:n_frames - 1
    links{t} = candidates (det{t}, det{t + 1}, radius);
  end
  printf ("%d particles over %d frames: %d detections, %d candidate links\n", n_particles, ...
          n_frames, sum (cellfun (@rows, det)), sum (cellfun (@rows, links)));

  % Chains of three frames: maxlink bounds the flow, costlink routes it at
  % minimum cost; every chosen chain gives two links.
  chosen = cell (1, n_frames - 1);
  for t = 1:n_frames - 2
    r = maxlink (links{t}, links{t + 1});
    F = 3 * floor (r(1) / 3);
    g = costlink (links{t}, links{t + 1}, F);
    g = reshape (g(1:8 * floor (numel (g) / 8)), 8, [])';
    g = g(any (g, 2), :);
    % Each group is (y, x) pairs: start and end of the two links.
    chosen{t} = [chosen{t}; g(:, [2 1 4 3])];
    chosen{t + 1} = [chosen{t + 1}; g(:, [6 5 8 7])];
    printf ("frames %d-%d-%d: max flow %d units, %d chains chosen\n", t, t + 1, t + 2, r(1), rows (g));
  end
  for t = 1:n_frames - 1
    chosen{t} = unique (chosen{t}, "rows");
  end

  % Frame-to-frame assignment with costlinkb for comparison: every detection
  % follows one link or ends, at a cost that grows with the link's length.
  first = links{1};
  moves = repmat ([0 0 radius 0], rows (first), 1);
  starts = unique (first(:, 1:2), "rows");
  g = costlinkb (first, moves, rows (starts), 1);
  g = reshape (g(1:4 * floor (numel (g) / 4)), 4, [])';
  g = g(any (g, 2), :);
  printf ("costlinkb on frames 1-2: %d of %d detections follow a link\n", rows (g), rows (starts));

  % Trajectories: the chosen links frame by frame, separated by separator rows.
  P = []; S = [];
  for t = 1:n_frames - 1
    P = [P; chosen{t}];
    P(end + 1, :) = 0;
    S(end + 1) = rows (P);
  end
  C = chainsheet (P, S);
  C = C(:, 1:end - 1);
  n_rows = floor ((rows (C) - 1) / 2);
  lengths = sum (C(2:2:2 * n_rows, :) != 0 | C(3:2:2 * n_rows + 1, :) != 0);
  printf ("%d trajectories, %.1f points long on average, longest %d\n", columns (C), mean (lengths), ...
          max (lengths));

  % Share of true links recovered: a link is true when both detections are of
  % the same particle.
  true_links = 0; found = 0;
  for t = 1:n_frames - 1
    ids = containers.Map ();
    for k = 1:rows (det{t + 1})
      ids(point_key (det{t + 1}(k, 1:2))) = truth{t + 1}(k);
    end
    for k = 1:rows (det{t})
      id = truth{t}(k);
      true_links += id > 0 && any (truth{t + 1} == id);
    end
    for k = 1:rows (chosen{t})
      a = find (det{t}(:, 1) == chosen{t}(k, 1) & det{t}(:, 2) == chosen{t}(k, 2), 1);
      b = ids(point_key (chosen{t}(k, 3:4)));
      found += truth{t}(a) > 0 && truth{t}(a) == b;
    end
  end
  printf ("links chosen: %d, true links recovered: %d of %d (%.0f%%)\n", ...
          sum (cellfun (@rows, chosen)), found, true_links, 100 * found / true_links);
  compare_flowtrack (det, truth, radius);

  % The picture, drawn without a display.
  warning ("off", "Octave:gnuplot-graphics");
  graphics_toolkit ("gnuplot");
  h = figure ("visible", "off");
  hold on;
  all_det = cat (1, det{:});
  plot (all_det(:, 1), all_det(:, 2), ".", "color", [0.6 0.6 0.6], "markersize", 8);
  for k = 1:columns (C)
    n = lengths(k);
    xy = reshape (C(2:1 + 2 * n, k), 2, n)';
    plot (xy(:, 1), xy(:, 2), "-", "linewidth", 1.5);
  end
  hold off; axis equal; box on;
  title (sprintf ("%d trajectories linked by costlink over %d frames", columns (C), n_frames));
  xlabel ("x"); ylabel ("y");
  % gnuplot writes the PNG itself; the note about Ghostscript does not apply.
  state = warning ("off", "all");
  print (h, "demo_tracks.png", "-dpngcairo", "-r120");
  warning (state);
  close (h);
  printf ("picture: %s\n", fullfile (pwd, "demo_tracks.png"));
end

function saved = save_state ()
  % What the demo changes: the default graphics toolkit, warning states and
  % both random number generators (rand ("seed") switches them to their
  % old generator); figures open before it are left open.
  saved.toolkit = graphics_toolkit ();
  saved.warnings = warning ();
  saved.rand = rand ("state");
  saved.randn = randn ("state");
  saved.figures = findall (0, "type", "figure");
end

function restore_state (saved)
  % A figure left open would keep its plotting process to the host's exit.
  opened = setdiff (findall (0, "type", "figure"), saved.figures);
  for h = opened(:)'
    close (h);
  end
  graphics_toolkit (saved.toolkit);
  warning (saved.warnings);
  rand ("state", saved.rand);
  randn ("state", saved.randn);
end

function [det, truth] = simulate (n_particles, n_frames, box_size, seed)
  % det{t}: [x y intensity] per detection of frame t; truth{t}: particle
  % id per detection (0 for clutter).
  rand ("seed", seed); randn ("seed", seed);
  pos = rand (n_particles, 2) * box_size;
  drift = [1.5 0.8];
  intensity = 100 + 50 * rand (n_particles, 1);
  det = cell (1, n_frames); truth = cell (1, n_frames);
  for t = 1:n_frames
    if (t > 1)
      pos = pos + drift + 0.7 * randn (n_particles, 2);
    end
    seen = rand (n_particles, 1) > 0.04;                    % a few missed detections
    noisy = pos(seen, :) + 0.1 * randn (nnz (seen), 2);
    clutter = rand (2, 2) * box_size;
    det{t} = [noisy, round(intensity(seen) + 3 * randn (nnz (seen), 1)); ...
              clutter, round(100 + 50 * rand (2, 1))];
    truth{t} = [find(seen); 0; 0];
  end
end

function L = candidates (a, b, radius)
  % Candidate links [x0 y0 x1 y1 w0 w1] between detections a and b.
  d = pairgaps (a(:, 1:2), b(:, 1:2));
  [i, j] = find (d < radius);
  L = [a(i, 1:2), b(j, 1:2), a(i, 3), b(j, 3)];
end

function key = point_key (xy)
  key = sprintf ("%.9g,%.9g", xy(1), xy(2));
end

function compare_flowtrack (det, truth, radius)
  % The whole movie in one call: flowtrack links every detection at once,
  % closing gaps of up to two missed frames, beside the frame-to-frame
  % costlinkb recipe. Both are scored against the simulation: a true link
  % joins consecutive detections of one particle (across a missed frame
  % too); F1 is the harmonic mean of the links' precision and recall.
  if (exist ("flowtrack") != 3)
    disp ("flowtrack is not built here: no whole-movie comparison");
    return;
  end
  counts = cellfun (@rows, det);
  X = cat (1, det{:})(:, 1:2);
  frame = repelem ((1:numel (det))', counts(:));
  id = cat (1, truth{:});
  % True links: each particle's detections in frame order, pair by pair.
  real = find (id > 0);
  [~, order] = sortrows ([id(real), frame(real)]);
  r = real(order);
  same = id(r(1:end - 1)) == id(r(2:end));
  true_pairs = [r([same; false]), r([false; same])];

  [~, tracked] = flowtrack (X, frame, radius, "MaxGap", 2);
  f1_track = link_f1 (tracked(:, 1:2), true_pairs);

  % costlinkb frame by frame: every detection follows one candidate link
  % or ends; its links come back as coordinates, matched to rows here.
  first_row = cumsum ([0; counts(:)]);
  assigned = zeros (0, 2);
  for t = 1:numel (det) - 1
    L = candidates (det{t}, det{t + 1}, radius);
    if (isempty (L))
      continue;
    end
    starts = unique (L(:, 1:2), "rows");
    g = costlinkb (L, repmat ([0 0 radius 0], rows (L), 1), rows (starts), 1);
    g = reshape (g(1:4 * floor (numel (g) / 4)), 4, [])';
    g = g(any (g, 2), :);
    for k = 1:rows (g)
      a = find (det{t}(:, 1) == g(k, 2) & det{t}(:, 2) == g(k, 1), 1);
      b = find (det{t + 1}(:, 1) == g(k, 4) & det{t + 1}(:, 2) == g(k, 3), 1);
      assigned(end + 1, :) = [first_row(t) + a, first_row(t + 1) + b];
    end
  end
  f1_assign = link_f1 (assigned, true_pairs);
  printf ("whole movie: flowtrack F1 %.3f (%d links), costlinkb frame to frame F1 %.3f (%d links)\n", ...
          f1_track, rows (tracked), f1_assign, rows (assigned));
end

function f1 = link_f1 (chosen, true_pairs)
  right = sum (ismember (chosen, true_pairs, "rows"));
  precision = right / max (rows (chosen), 1);
  recall = right / max (rows (true_pairs), 1);
  f1 = 2 * precision * recall / max (precision + recall, eps);
end
