%CHAINSHEET  Join links of consecutive frames into tracks: one particle trajectory per column.
%
%   C = chainsheet(P, S)
%
%   P lists links between consecutive frames, one per row with at least
%   four columns [x1 y1 x2 y2]: a link from point (x1, y1) of a frame to
%   point (x2, y2) of the next frame. The frames are delimited by separator
%   rows whose 1-based row numbers S lists in increasing order; a separator
%   row's contents are not read. Frames are numbered from 0 and each
%   separator row starts the next frame.
%
%   Coordinates are rounded down to six decimals (floor(v * 1e6) / 1e6), so
%   coordinates in metres or other units where particles lie less than
%   1e-6 apart merge: give them in pixels. A link whose start is the end of
%   a link of the previous frame continues that chain; of two links from
%   one start point in a frame only the first is kept. Each chain is one
%   column of C:
%     C(1, k)        the frame of the chain's first point
%     C(2:3, k)      the first point's x and y
%     C(4:5, k)      the end of the first link
%     C(6:7, k) ...  every further point, x then y
%   and zeros after the chain's end: the first point (0, 0) in a column
%   ends the chain (so keep coordinates away from (0, 0)). C has 2*(L+4)
%   rows, L being the most links followed beyond the first link of any
%   chain, and one more column than there are chains (the last column is
%   all zeros). A P without rows gives an 8-by-1 matrix of zeros. Two
%   chains that reach the same point both list the shared part.
%
%   As trajectories, chain k as an n-by-3 table [frame x y]:
%     xy = reshape (C(2:end - 1, k), 2, [])';
%     n = find (all (xy == 0, 2), 1) - 1;      % the zero padding ends it
%     if (isempty (n)) n = rows (xy); end
%     track = [C(1, k) + (0:n - 1)', xy(1:n, :)];
%
%   A separator value that is never equal to a later row number (smaller
%   than the current row, repeated, or not whole) is never matched and
%   blocks every value after it.
%
%   Errors: fewer than two inputs; P or S not real, full double arrays; P
%   with rows but fewer than four columns; a NaN coordinate in a link row.
%
%   Example:
%     P = [0.1 0.2 0.15 0.25; 0.5 0.5 0.55 0.5; 0 0 0 0; ...
%          0.15 0.25 0.2 0.3; 0.9 0.9 0.8 0.8];
%     C = chainsheet(P, 3)             % row 3 separates frame 0 from frame 1
%
%   See also costlink, costlinkb, flowlink.

%!demo
%! % Links of frames 0->1 and 1->2, separated by row 3.
%! P = [1 2 3 4; 5 5 6 5; 0 0 0 0; 3 4 5 6; 9 9 8 8];
%! C = chainsheet (P, 3)
%! for k = 1:columns (C) - 1
%!   xy = reshape (C(2:end - 1, k), 2, [])';
%!   n = find (all (xy == 0, 2), 1) - 1;
%!   if (isempty (n)) n = rows (xy); end
%!   track = [C(1, k) + (0:n - 1)', xy(1:n, :)]   % [frame x y]
%! end

%!test
%! P = [0.1 0.2 0.15 0.25; 0.5 0.5 0.55 0.5; 0 0 0 0; 0.15 0.25 0.2 0.3; 0.9 0.9 0.8 0.8];
%! C = chainsheet (P, 3);
%! assert (size (C), [10 4]);
%! assert (C(:, 1)', [0 0.1 0.2 0.15 0.25 0.2 0.3 0 0 0], eps);
%! assert (C(:, 2)', [0 0.5 0.5 0.55 0.5 0 0 0 0 0], eps);
%! assert (C(:, 3)', [1 0.9 0.9 0.8 0.8 0 0 0 0 0], eps);
%! assert (C(:, 4), zeros (10, 1));
%!test
%! % The trajectory idiom.
%! C = chainsheet ([1 2 3 4; 5 5 6 5; 0 0 0 0; 3 4 5 6; 9 9 8 8], 3);
%! xy = reshape (C(2:end - 1, 1), 2, [])';
%! n = find (all (xy == 0, 2), 1) - 1;
%! assert ([C(1, 1) + (0:n - 1)', xy(1:n, :)], [0 1 2; 1 3 4; 2 5 6]);
%!test
%! % Six decimals: two points 4e-7 apart are one point.
%! C = chainsheet ([1 1 2 2; 0 0 0 0; 2.0000004 2 3 3], 2);
%! assert (C(6:7, 1)', [3 3]);
%!assert (chainsheet (zeros (0, 4), []), zeros (8, 1))
%!error <Two input parameters required> chainsheet ([1 2 3 4])
%!error <at least four columns> chainsheet ([1 2 3], 1)
