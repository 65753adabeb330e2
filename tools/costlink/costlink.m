%COSTLINK  Chains of two link tables chosen by a minimum-cost flow.
%
%   R = costlink(L1, L2, F)
%
%   L1 and L2 are tables of candidate links, one per row with six columns
%   [x0 y0 x1 y1 w0 w1] (first point, second point, a value per point).
%   Wherever a link of L1 ends at the point where a link of L2 begins (the
%   same point to ten significant digits), the two form a chain of three
%   points. Each chain can carry 3 units, each point passes at most 1. F
%   units are routed from a source to a sink at minimum total cost, and
%   every chain that carries its full 3 units is returned.
%
%   Cost of a chain (0 to 100, lower is better): 100 - floor(100 * W) with
%     W = ((1 + cos)/2) * (2 * balance) * steadiness
%   where cos is the cosine of the turn between the two links, balance =
%   sqrt(La*Lb)/(La + Lb) of their lengths (0.5 when equal) and
%   steadiness = 1 - spread/max of the three point values (w0, w1 of the L1
%   row and w1 of the L2 row, truncated to integers). A chain with a link
%   of length 0, a NaN value, or W outside [0, 1] costs 100. Every other arc
%   costs 1. costlink_plain is the same function without the steadiness
%   factor (the point values play no part).
%
%   F is the flow amount, a number from 0 to 2147483647, truncated toward
%   zero (3.9 means 3). A chain is chosen only when 3 units pass through it,
%   so F = 3 * (number of chains wanted).
%
%   R is (2*M1)-by-N1 for an M1-by-N1 L1, filled in storage order with
%   eight numbers per chosen chain: the chain's two links as (y, x) start
%   and end points,
%     [r.y0 r.x0 r.y1 r.x1 r.y1 r.x1 s.y1 s.x1]
%   (note the order: second coordinate first). Elements after the last
%   chain are 0. With no chain at all and F = 0 the result is all zeros.
%
%   Files: every call writes, in the current folder, the empty files
%   "myasiout.txt", "fprintf1.out" and "fprintf2.out" and the network as the
%   DIMACS min-cost file "myasiout13.txt" (written under a temporary name
%   and renamed into place).
%
%   Errors: "The function requires three inputs."; tables that are not
%   real, full double matrices, with rows but fewer than six columns, or an
%   empty L1; F not a finite number from 0 to 2147483647; "the flow amount
%   cannot be routed through the network." when F is more than the chains
%   can carry.
%
%   Example:
%     L1 = [1 2 4 6 100 110];
%     L2 = [4 6 7 10 110 120];
%     r = costlink(L1, L2, 3);         % r(1:8) is [2 1 6 4 6 4 10 7]
%
%   See also costlink_plain, costlinkb, maxlink, chainsheet.
