% costlink and costlink_plain from Octave: the worked chain, flow amounts,
% files, two chains, refused input.
L1 = [1 2 4 6 100 110];
L2 = [4 6 7 10 110 120];
chain = [2 1 6 4 6 4 10 7];
r = costlink (L1, L2, 3);
assert (size (r), [2 6]);
assert (r(:)', [chain 0 0 0 0]);
expect_file ("myasiout13.txt", {
  "c"
  "c        This is a simple example file to demonstrate the"
  "c     DIMACS input file format for minimum-cost flow problems."
  "c"
  "c problem line :"
  "p min 9 10"
  "c"
  "c node descriptor lines :"
  "n 1 3"
  "n 2 -3"
  "c"
  "c arc descriptor lines :"
  "a 1 3 0 3 12"
  "a 3 6 0 1 1"
  "a 3 5 0 1 1"
  "a 3 4 0 1 1"
  "a 4 7 0 1 1"
  "a 5 8 0 1 1"
  "a 6 9 0 1 1"
  "a 7 2 0 1 1"
  "a 8 2 0 1 1"
  "a 9 2 0 1 1"});
for f = {"myasiout.txt", "fprintf1.out", "fprintf2.out"}
  assert (exist (f{1}, "file") == 2 && isempty (fileread (f{1})));
end
expect_no_temporaries ();

% Fewer than three units leave the chain unchosen; 3.9 means 3.
for F = [0 1 2]
  assert (costlink (L1, L2, F), zeros (2, 6));
end
assert (costlink (L1, L2, 3.9)(:)', [chain 0 0 0 0]);
assert (costlink (L1, L2, int8 (3))(:)', [chain 0 0 0 0]);
costlink (L1, L2, 3);
assert (ans(1:8), chain);

% The plain build ignores the point values: this straight chain costs 0.
assert (costlink_plain (L1, L2, 3)(:)', [chain 0 0 0 0]);
assert (any (strcmp (strsplit (fileread ("myasiout13.txt"), "\n"), "a 1 3 0 3 0")));

% Two separate chains, both chosen.
A = [1 2 4 6 100 110; 11 12 14 16 100 110];
B = [4 6 7 10 110 120; 14 16 17 20 110 120];
r = costlink (A, B, 6);
assert (size (r), [4 6]);
groups = sortrows (reshape (r(1:16), 8, 2)');
assert (groups, [chain; 12 11 16 14 16 14 20 17]);
assert (all (r(17:end) == 0));

% A chain starting at a coordinate 0 is returned like any other.
r = costlink ([0 0 3 4 100 100], [3 4 6 8 100 100], 3);
assert (r(1:8), [0 0 4 3 4 3 8 6]);

% No chain: zeros with no flow to route, an error with some.
assert (costlink (L1, [], 0), zeros (2, 6));
expect_error (@() costlink (L1, [], 3), ...
              "costlink: the flow amount cannot be routed through the network.");
% More than the network can carry is the caller's error, not a crash.
expect_error (@() costlink (L1, L2, 6), ...
              "costlink: the flow amount cannot be routed through the network.");
assert (costlink (L1, L2, 3)(1:8), chain);

expect_error (@() costlink (L1, L2), "costlink: The function requires three inputs.");
expect_error (@() costlink (L1, L2, 3, 4), "costlink: The function requires three inputs.");
for F = {-1, NaN, Inf, 1e10, 2^31}
  expect_error (@() costlink (L1, L2, F{1}), ...
                "costlink: flow amount must be a finite number from 0 to 2147483647.");
end
expect_error (@() costlink (L1, L2, []), "costlink: flow amount is empty.");
expect_error (@() costlink (L1, L2, "3"), ...
              "costlink: flow amount must be a real, non-sparse numeric or logical value.");
expect_error (@() costlink (L1, L2, 3i), ...
              "costlink: flow amount must be a real, non-sparse numeric or logical value.");
expect_error (@() costlink (zeros (0, 6), L2, 3), "costlink: first link table must not be empty.");
expect_error (@() costlink (L1(1:5), L2, 3), ...
              "costlink: first link table must have at least six columns (x0 y0 x1 y1 w0 w1).");
expect_error (@() costlink (L1, single (L2), 3), ...
              "costlink: second link table must be a real, full double matrix.");
disp ("costlink end-to-end: ok");
