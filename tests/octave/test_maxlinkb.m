% maxlinkb from Octave: the worked matching, its file, refused input.
L = [1 2 4 6 0 0; 1 2 7 10 0 0; 3 3 4 6 0 0];
if (exist ("myasiout.txt", "file")) delete ("myasiout.txt"); end
r = maxlinkb (L, []);
assert (r, [2 0 0 0 0 0; zeros(2, 6)]);
expect_file ("myasiout13.txt", {
  "c"
  "c        ate the"
  "c     roblems."
  "c"
  "c probne :"
  "p max 6 7"
  "c"
  "c nones :"
  "n 2 s"
  "n 1 t"
  "c"
  "c ares :"
  "a 2 6 1"
  "a 2 3 1"
  "a 3 5 1"
  "a 3 4 1"
  "a 4 1 1"
  "a 5 1 1"
  "a 6 4 1"});
% maxlinkb writes no side file.
assert (exist ("myasiout.txt", "file"), 0);
expect_no_temporaries ();

% The second argument is present but never read.
assert (maxlinkb (L, "anything")(1), 2);
assert (maxlinkb (L, {1, 2})(1), 2);
% Two identical rows count once; a zero-length link counts.
assert (maxlinkb ([0 0 3 4 1 1; 0 0 3 4 1 1], 0)(1), 1);
assert (maxlinkb ([5 5 5 5 0 0], 0)(1), 1);
% A perfect matching of a 3 x 3 grid of candidates.
P = [];
for i = 1:3
  for j = 1:3
    P(end + 1, :) = [i 0 j 1 0 0];
  end
end
assert (maxlinkb (P, 0)(1), 3);
% Long links and values past int32 are fine.
assert (maxlinkb ([0 0 1e200 1e200 NaN Inf], 0)(1), 1);

expect_error (@() maxlinkb (L), "maxlinkb: The function requires two inputs.");
expect_error (@() maxlinkb (L, 1, 2), "maxlinkb: The function requires two inputs.");
expect_error (@() maxlinkb ([], 0), "maxlinkb: link table must not be empty.");
expect_error (@() maxlinkb (ones (2, 5), 0), ...
              "maxlinkb: link table must have at least six columns (x0 y0 x1 y1 w0 w1).");
expect_error (@() maxlinkb (int32 (L), 0), "maxlinkb: link table must be a real, full double matrix.");
expect_error (@() maxlinkb (sparse (L), 0), "maxlinkb: link table must be a real, full double matrix.");
assert (maxlinkb (L, 0)(1), 2);
disp ("maxlinkb end-to-end: ok");
