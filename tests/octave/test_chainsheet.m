% chainsheet from Octave: the chain matrix, edge cases through the host,
% every refusal, and a working session after them.
P = [0.1 0.2 0.15 0.25; 0.5 0.5 0.55 0.5; 0 0 0 0; 0.15 0.25 0.2 0.3; 0.9 0.9 0.8 0.8];
expected = [0 0.1 0.2 0.15 0.25 0.2 0.3 0 0 0; ...
            0 0.5 0.5 0.55 0.5 0 0 0 0 0; ...
            1 0.9 0.9 0.8 0.8 0 0 0 0 0; ...
            zeros(1, 10)]';
assert (chainsheet (P, 3), expected);
chainsheet (P, 3);                  % no output asked: the result is still made
assert (ans, expected);
assert (chainsheet ([P, ones(5, 2)], 3), expected);   % further columns ignored
assert (chainsheet (P, 3, "extra"), expected);        % inputs after the second ignored

% The separator list is read in storage order, whatever its shape.
Q = [1 1 2 2; 0 0 0 0; 2 2 3 3; 0 0 0 0; 3 3 4 4];
chain = [0 1 1 2 2 3 3 4 4 0 0 0]';
assert (chainsheet (Q, [2 4]), [chain, zeros(12, 1)]);
assert (chainsheet (Q, [2; 4]), [chain, zeros(12, 1)]);
assert (chainsheet (Q, reshape ([2 4], 1, 1, 2)), [chain, zeros(12, 1)]);
% A link table of more dimensions reads as its 2-D layout.
assert (chainsheet (reshape ([1 2 1 2 2 3 2 3], 2, 2, 2), []), ...
        [0 1 1 2 2 0 0 0; 0 2 2 3 3 0 0 0; zeros(1, 8)]');

% No link rows: the 8 x 1 zeros, whatever the width.
assert (chainsheet ([], []), zeros (8, 1));
assert (chainsheet (zeros (0, 2), 1), zeros (8, 1));
assert (chainsheet (zeros (0, 4), [1 2]), zeros (8, 1));
% Separator rows are never read, NaN in them included.
assert (chainsheet (NaN (3, 4), [1 2 3]), zeros (8, 1));
assert (chainsheet ([NaN NaN NaN NaN; 1 1 2 2], 1), [1 1 1 2 2 0 0 0; zeros(1, 8)]');

% Pixel coordinates, negative coordinates and late frames stay distinct points.
assert (chainsheet ([5 5 1 0; 0 0 0 0; 0 1e6 7 7], 2), ...
        [0 5 5 1 0 0 0 0; 1 0 1e6 7 7 0 0 0; zeros(1, 8)]');
assert (chainsheet ([-1.5 -2.25 -3 -4; 0 0 0 0; -3 -4 -5 -6], 2), ...
        [0 -1.5 -2.25 -3 -4 -5 -6 0 0 0; zeros(1, 10)]');
late = [zeros(400, 4); 1 1 2 2; 0 0 0 0; 2 2 3 3];
assert (chainsheet (late, [1:400, 402]), [400 1 1 2 2 3 3 0 0 0; zeros(1, 10)]');

% Refusals, each a host error with the tool's name in front.
in_count = "chainsheet: Two input parameters required: the link table and its separator row numbers.";
expect_error (@() chainsheet (), in_count);
expect_error (@() chainsheet (P), in_count);
narrow = "chainsheet: link table must have at least four columns (x1 y1 x2 y2).";
expect_error (@() chainsheet (zeros (2, 3), []), narrow);
expect_error (@() chainsheet ([1 2 3], 1), narrow);
expect_error (@() chainsheet ({1, 2}, 1), narrow);
expect_error (@() chainsheet ([1 1 2 2; 0 0 0 0; NaN 1 2 2], 2), ...
              "chainsheet: link table has a NaN coordinate in row 3.");
expect_error (@() chainsheet ([1 1 NaN 2], []), ...
              "chainsheet: link table has a NaN coordinate in row 1.");

% Only real, full double arrays are read as data.
row = [1 1 2 2];
bad = {int32(row), single(row), logical(row), 'abcd', {1, 2, 3, 4}, row + 1i, sparse(row), ...
       int32(zeros(0, 4))};
for k = 1:numel (bad)
  expect_error (@() chainsheet (bad{k}, []), ...
                "chainsheet: link table must be a real, full double matrix.");
end
bad_separators = {int32(1), single(1), true, '1', {1}, 1i, sparse(1), int32([])};
for k = 1:numel (bad_separators)
  expect_error (@() chainsheet (row, bad_separators{k}), ...
                "chainsheet: separator row numbers must be a real, full double matrix.");
end

% Octave is still running and the next call works.
assert (chainsheet (P, 3), expected);
disp ("chainsheet end-to-end: ok");
