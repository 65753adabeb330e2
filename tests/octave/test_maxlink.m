% maxlink from Octave: the worked chain, files, empty networks, refused input.
L1 = [1 2 4 6 100 110];
L2 = [4 6 7 10 110 120];
r = maxlink (L1, L2);
assert (r, [3 0 0 0 0 0]);
expect_file ("myasiout13.txt", {
  "c"
  "c        This is a simple example file to demonstrate the"
  "c     DIMACS input file format for maxflow problems."
  "c"
  "c problem line :"
  "p max 9 10"
  "c"
  "c node descriptor lines :"
  "n 2 s"
  "n 1 t"
  "c"
  "c arc descriptor lines :"
  "a 2 3 3"
  "a 3 6 1"
  "a 3 5 1"
  "a 3 4 1"
  "a 4 7 1"
  "a 5 8 1"
  "a 6 9 1"
  "a 7 1 1"
  "a 8 1 1"
  "a 9 1 1"});
assert (exist ("myasiout.txt", "file") == 2 && isempty (fileread ("myasiout.txt")));
expect_no_temporaries ();

% No result asked for: the result is still made.
maxlink (L1, L2);
assert (ans(1), 3);

% The shape of the first table; only six columns are read.
T = [L1 7; 11 12 14 16 1 1 7; 21 22 24 26 1 1 7; 31 32 34 36 1 1 7];
r = maxlink (T, [L2; 14 16 17 20 1 1]);
assert (size (r), [4 7]);
assert (r(1, 1), 6);
assert (nnz (r), 1);

% Links join only where they share a point: equal coordinate sums do not.
assert (maxlink ([1 2 4 6 1 1], [5 5 7 10 1 1])(1), 0);
assert (maxlink ([1 2 4 6 1 1], [0 10 7 10 1 1])(1), 0);
% Points (1, 2) and (10, 20) are different points.
assert (maxlink ([1 2 4 6 1 1], [40 60 7 10 1 1])(1), 0);

% No chain: 0, and the file of the empty network is this call's.
assert (maxlink ([1 2 4 6 1 1], [])(1), 0);
expect_file ("myasiout13.txt", {
  "c"
  "c        This is a simple example file to demonstrate the"
  "c     DIMACS input file format for maxflow problems."
  "c"
  "c problem line :"
  "p max 2 0"
  "c"
  "c node descriptor lines :"
  "n 2 s"
  "n 1 t"
  "c"
  "c arc descriptor lines :"});
assert (maxlink (L1, zeros (0, 6)), zeros (1, 6));

% Values that are NaN or past int32 do not break the call.
assert (maxlink ([1 2 4 6 NaN 1e300], [4 6 7 10 -Inf 5])(1), 3);

% Refused calls.
expect_error (@() maxlink (L1), "maxlink: The function requires two inputs.");
expect_error (@() maxlink (L1, L2, L2), "maxlink: The function requires two inputs.");
expect_error (@() maxlink ([], L2), "maxlink: first link table must not be empty.");
expect_error (@() maxlink (zeros (0, 6), L2), "maxlink: first link table must not be empty.");
expect_error (@() maxlink ([1 2 3 4 5], L2), ...
              "maxlink: first link table must have at least six columns (x0 y0 x1 y1 w0 w1).");
expect_error (@() maxlink (L1, [1 2 3]), ...
              "maxlink: second link table must have at least six columns (x0 y0 x1 y1 w0 w1).");
bad = {int32(L1), single(L1), L1 + 1i, sparse(L1), logical(L1), "abcdef", {L1}, struct("a", 1)};
for k = 1:numel (bad)
  expect_error (@() maxlink (bad{k}, L2), "maxlink: first link table must be a real, full double matrix.");
  expect_error (@() maxlink (L1, bad{k}), "maxlink: second link table must be a real, full double matrix.");
end

% Octave keeps running, and the same call gives the same result and file.
before = fileread ("myasiout13.txt");
assert (maxlink (L1, L2)(1), 3);
again = fileread ("myasiout13.txt");
assert (maxlink (L1, L2)(1), 3);
assert (strcmp (again, fileread ("myasiout13.txt")));
expect_no_temporaries ();
disp ("maxlink end-to-end: ok");
