%COSTLINK_PLAIN  Track particles over three frames: chains of candidate links chosen by a minimum-cost flow whose cost ignores the point values.
%
%   R = costlink_plain(L1, L2, F)
%
%   The same as costlink, except that a chain's cost leaves out the
%   steadiness of the point values:
%     W = ((1 + cos)/2) * (2 * balance),  cost = 100 - floor(100 * W)
%   so two straight links of equal length cost 0 whatever their values. A
%   link of length 0 still makes the chain cost 100. Inputs, F (only chains
%   carrying all 3 units come back, at most floor(F/3)), the result layout
%   and its table-of-links idiom, files and errors are those of costlink:
%   see help costlink.
%
%   Example:
%     r = costlink_plain([1 2 4 6 100 110], [4 6 7 10 110 120], 3);
%     % r(1:8) is [2 1 6 4 6 4 10 7]: one chain, (y, x) points
%
%   See also costlink, costlinkb, maxlink, flowlink.

%!demo
%! % Values normalised to [0, 1]: costlink gives every chain the cost 100,
%! % costlink_plain ignores the values and picks the straight chain.
%! L1 = [0 10 10 10 0.1 0.2; 10 0 10 10 0.1 0.2];
%! L2 = [10 10 20 10 0.3 0.4; 10 10 13 14 0.3 0.4];
%! R = costlink_plain (L1, L2, 3);
%! chain = reshape (R(1:8), 2, 4)'   % (y, x) points of its two links

%!test
%! r = costlink_plain ([1 2 4 6 100 110], [4 6 7 10 110 120], 3);
%! assert (r(:)', [2 1 6 4 6 4 10 7 0 0 0 0]);
%!test
%! % Values play no part: values normalised to [0, 1], which make every
%! % costlink chain cost 100, leave the plain cost as it was.
%! L1 = [0 10 10 10 0.1 0.2; 10 0 10 10 0.1 0.2];
%! L2 = [10 10 20 10 0.3 0.4; 10 10 13 14 0.3 0.4];
%! R = costlink_plain (L1, L2, 3);
%! assert (R(1:8), [10 0 10 10 10 10 10 20]);
%!error <requires three inputs> costlink_plain (1)
