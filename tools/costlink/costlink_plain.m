%COSTLINK_PLAIN  Chains chosen by a minimum-cost flow, with a cost that ignores point values.
%
%   R = costlink_plain(L1, L2, F)
%
%   The same as costlink, except that a chain's cost leaves out the
%   steadiness of the point values:
%     W = ((1 + cos)/2) * (2 * balance),  cost = 100 - floor(100 * W)
%   so two straight links of equal length cost 0 whatever their values. A
%   link of length 0 still makes the chain cost 100. Inputs, result, files
%   and errors are those of costlink.
%
%   Example:
%     r = costlink_plain([1 2 4 6 100 110], [4 6 7 10 110 120], 3);
%
%   See also costlink, costlinkb.
