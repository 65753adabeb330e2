%CHAINSHEET  Join links of consecutive frames into chains, one column per chain.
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
%   Coordinates are rounded down to six decimals. A link whose start is the
%   end of a link of the previous frame continues that chain; of two links
%   from one start point in a frame only the first is kept. Each chain is
%   one column of C:
%     C(1, k)        the frame of the chain's first point
%     C(2:3, k)      the first point's x and y
%     C(4:5, k)      the end of the first link
%     C(6:7, k) ...  every further point, x then y
%   and zeros after the chain's end. C has 2*(L+4) rows, L being the most
%   links followed beyond the first link of any chain, and one more column
%   than there are chains (the last column is all zeros). A P without rows
%   gives an 8-by-1 matrix of zeros. Two chains that reach the same point
%   both list the shared part.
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
%   See also costlink, costlinkb.
