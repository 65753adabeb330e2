%COSTLINKB  Links chosen by a minimum-cost assignment, with a cost for ending.
%
%   R = costlinkb(L, D, F, E)
%
%   L is a table of candidate links, one per row with six columns
%   [x0 y0 x1 y1 w0 w1] (first point, second point, a value per point). D
%   has one row per row of L and at least four columns [sx sy ex ey]: a
%   displacement whose length prices ending at that row's first point. F
%   is the flow amount and E the end factor.
%
%   Every first point can send one unit: along one of its links to the
%   link's second point, or straight to the end; every second point can
%   receive one unit. F units are routed at minimum total cost:
%     link cost  = trunc(La * (R + 1)), La the link's length and
%                  R = |va - vb| / max(va, vb) of its values (truncated
%                  to integers); where max(va, vb) <= 0, R is 0 for equal
%                  values and 1 otherwise
%     end cost   = trunc((E + 0.2) * Ld + 2.5), Ld the length of D's row
%   A cost that is NaN, infinite or past the int32 range becomes
%   2147483647. Rows with the same first point share it (the cheaper end
%   cost stays); rows with the same second point share it.
%
%   R is (4*M1)-by-N1 for an M1-by-N1 L, filled in storage order with four
%   numbers per chosen link, [y0 x0 y1 x1] (second coordinate first),
%   ordered by first point. Elements after the last link are 0.
%
%   F is a number from 0 to 2147483647, truncated toward zero; it cannot
%   exceed the number of distinct first points.
%
%   Files: the empty files "myasiout.txt", "fprintf1.out", "fprintf2.out"
%   and the DIMACS min-cost file "myasiout13.txt", in the current folder.
%
%   Errors: "The function requires 4 inputs."; L or D not real, full
%   double matrices; L with rows but fewer than six columns, or empty; D
%   without one row per row of L or with fewer than four columns; F not a
%   finite number from 0 to 2147483647; E empty or not a real number;
%   "the flow amount cannot be routed through the network." when F is too
%   large.
%
%   Example:
%     L = [1 2 4 6 100 110];           % (1,2) -> (4,6), length 5
%     D = [0 0 3 4];                   % a displacement of length 5
%     r = costlinkb(L, D, 1, 1);       % r(1:4) is [2 1 6 4]: the link wins
%     r = costlinkb(L, D, 1, 0);       % all zeros: ending is cheaper
%
%   See also costlink, maxlinkb.
