% pairgaps from Octave: results, the four messages, refused classes.
assert (pairgaps ([1; 4], [3; 0; 10]), [2 -1 9; -1 -4 6]);
assert (pairgaps ([0 0], [3 4]), 5);
assert (pairgaps ([1 2 2], [0 0 0]), 3);
assert (pairgaps ([0 0; 1 1], [3 4; 1 1; 0 0]), [5 sqrt(2) 0; sqrt(13) 0 sqrt(2)], 1e-12);
assert (pairgaps (zeros (5, 0), zeros (2, 0)), zeros (5, 2));
assert (size (pairgaps (zeros (0, 2), [1 2; 3 4])), [0 2]);
pairgaps ([1 2], [3 4]);          % no output asked: still fine
assert (ans, 2 * sqrt (2), 1e-12);

expect_error (@() pairgaps (1), "pairgaps: Two input parameters required.");
expect_error (@() pairgaps (1, 2, 3), "pairgaps: Two input parameters required.");
function two_out ()
  [a, b] = pairgaps (1, 2);
end
expect_error (@() two_out (), "pairgaps: One output parameter required.");
expect_error (@() pairgaps (zeros (1, 4), zeros (1, 2)), ...
              "pairgaps: Point coordinates in more than 3 dimensions are not supported.");
expect_error (@() pairgaps (zeros (1, 2), zeros (1, 3)), ...
              "pairgaps: The points in the coordinate matrices have different number of dimensions.");

% Only real, full double matrices are read as data.
bad = {int32([1 2]), single([1 2]), [1 2] + 1i, sparse([1 2]), logical([1 0]), 'ab'};
for k = 1:numel (bad)
  expect_error (@() pairgaps (bad{k}, [1 2]), ...
                "pairgaps: first point set must be a real, full double matrix.");
  expect_error (@() pairgaps ([1 2], bad{k}), ...
                "pairgaps: second point set must be a real, full double matrix.");
end
% Octave is still running and the next call works.
assert (pairgaps (0, 1), 1);
disp ("pairgaps end-to-end: ok");
