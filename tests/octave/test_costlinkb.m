% costlinkb from Octave: the worked assignment, end factors, files, costs
% where the value ratio is undefined, refused input.
L = [1 2 4 6 100 110];
D = [0 0 3 4];
r = costlinkb (L, D, 1, 1);
assert (size (r), [4 6]);
assert (r(:)', [2 1 6 4 zeros(1, 20)]);
expect_file ("myasiout13.txt", {
  "c"
  "c        e the"
  "c     bms."
  "c"
  "c pre :"
  "p min 5 5"
  "c"
  "c noes :"
  "n 1 1"
  "n 2 -1"
  "c"
  "c arc descriptor lines :"
  "a 1 3 0 1 1"
  "a 3 4 0 1 1"
  "a 4 5 0 1 5"
  "a 4 2 0 1 8"
  "a 5 2 0 1 1"});
for f = {"myasiout.txt", "fprintf1.out", "fprintf2.out"}
  assert (exist (f{1}, "file") == 2 && isempty (fileread (f{1})));
end
expect_no_temporaries ();

% A cheap end sends the unit straight to the sink.
assert (costlinkb (L, D, 1, 0), zeros (4, 6));
% No flow: zeros, and the file says so.
assert (costlinkb (L, D, 0, 1), zeros (4, 6));
text = strsplit (fileread ("myasiout13.txt"), "\n");
assert (any (strcmp (text, "n 1 0")) && any (strcmp (text, "n 2 0")));

% Two links from one first point: the cheaper one carries the unit.
r = costlinkb ([0 0 3 4 10 10; 0 0 6 8 10 10], [0 0 30 40; 0 0 30 40], 1, 1);
assert (r(1:4), [0 0 4 3]);
assert (all (r(5:end) == 0));
% Two first points, one second point: at most one link arrives.
r = costlinkb ([0 0 3 4 10 10; 1 0 3 4 10 10], [0 0 30 40; 0 0 30 40], 2, 1);
assert (sum (any (reshape (r(1:8), 4, 2) != 0)), 1);

% Undefined value ratios and costs: zeros and negatives have fixed rules.
% Equal values 0 and 0: ratio 0, link cost trunc(5) = 5 < end cost 8.
assert (costlinkb ([1 2 4 6 0 0], D, 1, 1)(1:4), [2 1 6 4]);
% Values 0 and 50: ratio 1, link cost 10 > end cost 8.
assert (costlinkb ([1 2 4 6 0 50], D, 1, 1), zeros (4, 6));
% An undefined end cost is the largest cost: the unit takes the link.
assert (costlinkb (L, D, 1, NaN)(1:4), [2 1 6 4]);
assert (costlinkb (L, [0 0 Inf 0], 1, 1)(1:4), [2 1 6 4]);

expect_error (@() costlinkb (L, D, 2, 1), ...
              "costlinkb: the flow amount cannot be routed through the network.");
expect_error (@() costlinkb (L, D, 1), "costlinkb: The function requires 4 inputs.");
expect_error (@() costlinkb (L, D, 1, 1, 1), "costlinkb: The function requires 4 inputs.");
expect_error (@() costlinkb (L, [D; D], 1, 1), ...
              "costlinkb: displacement table must have one row per row of the link table.");
expect_error (@() costlinkb (L, [0 0 3], 1, 1), ...
              "costlinkb: displacement table must have at least four columns (sx sy ex ey).");
expect_error (@() costlinkb (L, D, -1, 1), ...
              "costlinkb: flow amount must be a finite number from 0 to 2147483647.");
expect_error (@() costlinkb (L, D, 1, []), "costlinkb: end factor is empty.");
expect_error (@() costlinkb (L, D, 1, {1}), ...
              "costlinkb: end factor must be a real, non-sparse numeric or logical value.");
expect_error (@() costlinkb (L, int32 (D), 1, 1), ...
              "costlinkb: displacement table must be a real, full double matrix.");
expect_error (@() costlinkb ([], [], 1, 1), "costlinkb: link table must not be empty.");
assert (costlinkb (L, D, 1, 1)(1:4), [2 1 6 4]);
disp ("costlinkb end-to-end: ok");
