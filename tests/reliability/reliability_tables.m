function t = reliability_tables (seed, points)
  % t = reliability_tables(seed, points): inputs for every tool, made from
  % simulated particles seen in three frames (points per frame, on a 0.1
  % grid so that a point has the same coordinates in every table that
  % names it). The same seed gives the same tables in every run.
  state = rand ("state");
  rand ("state", seed);
  f0 = round (rand (points, 2) * 1000) / 10;
  f1 = f0 + round ((rand (points, 2) - 0.5) * 40) / 10 + [1 0.5];
  f2 = f1 + round ((rand (points, 2) - 0.5) * 40) / 10 + [1 0.5];
  w = round (100 + 40 * rand (points, 3));
  rand ("state", state);

  radius = 4;
  [i, j] = find (pairgaps (f0, f1) < radius);
  t.L1 = [f0(i, :), f1(j, :), w(i, 1), w(j, 2)];
  [i, j] = find (pairgaps (f1, f2) < radius);
  t.L2 = [f1(i, :), f2(j, :), w(i, 2), w(j, 3)];
  % costlink's flow amount: reliability_calls sets one that routes.
  t.F = 3;
  % costlinkb: every first point may end, so one unit per first point routes.
  t.D = [zeros(rows (t.L1), 2), t.L1(:, 5:6) / 50];
  t.Fb = rows (unique (t.L1(:, 1:2), "rows"));
  t.e = 1;
  % chainsheet: the links of both frame pairs, one separator row between.
  t.P = [t.L1(:, 1:4) / 100; 0 0 0 0; t.L2(:, 1:4) / 100];
  t.S = rows (t.L1) + 1;
  t.A = f0;
  t.B = f1;
  % flowtrack: the three frames as one movie, a third of frame 2 missed
  % (on the grid, points of one frame may share coordinates).
  missed = (1:points)' <= points / 3;
  t.X = [f0; f1(! missed, :); f2];
  t.frame = [ones(points, 1); 2 * ones(nnz (! missed), 1); 3 * ones(points, 1)];
  t.R = 3;
end
