function [L1, L2] = interrupt_tables (n)
  % Two link tables of three frames of N points, every point linked to
  % three points of the next frame near it: costlink on them takes about
  % 9 s at N = 120000 on a 15-core machine (building 4 s, writing and
  % reading 2 s, solving 3 s), long enough to be interrupted in any stage.
  rand ("state", 1); randn ("state", 1);
  side = sqrt (n) * 10;
  P1 = round (rand (n, 2) * side * 100) / 100;
  P2 = P1 + round (randn (n, 2) * 100) / 100 + 2;
  P3 = P2 + round (randn (n, 2) * 100) / 100 + 2;
  i = repmat ((1:n)', 3, 1);
  j = mod (i - 1 + floor (rand (3 * n, 1) * 7) - 3, n) + 1;
  w = round (100 + 50 * rand (n, 1));
  L1 = [P1(i, :), P2(j, :), w(i), w(j)];
  j = mod (i - 1 + floor (rand (3 * n, 1) * 7) - 3, n) + 1;
  L2 = [P2(i, :), P3(j, :), w(i), w(j)];
end
