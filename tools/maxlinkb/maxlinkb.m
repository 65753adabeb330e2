%MAXLINKB  Largest set of candidate links that uses no point twice (maximum matching).
%
%   R = maxlinkb(L, ~)
%
%   L is a table of candidate links, one per row with six columns
%   [x0 y0 x1 y1 w0 w1]: first point, second point and two values (the
%   values play no part). R(1) is the size of the largest set of rows in
%   which no first point and no second point is used twice: a maximum
%   flow source -> first point -> second point -> sink with capacity 1
%   everywhere. Points are the same when their coordinates agree to ten
%   significant digits. The second argument must be given and is not read.
%
%   R has the size of L, with the matching size in R(1) and zeros elsewhere.
%
%   Files: every call writes the network as the DIMACS max-flow file
%   "myasiout13.txt" in the current folder (under a temporary name renamed
%   into place).
%
%   Errors: "The function requires two inputs."; L not a real, full double
%   matrix, with rows but fewer than six columns, or empty.
%
%   Example:
%     L = [1 2 4 6 0 0; 1 2 7 10 0 0; 3 3 4 6 0 0];
%     r = maxlinkb(L, []);             % r(1) is 2
%
%   See also maxlink, costlinkb.
