%PAIRGAPS  Distances between every point of one set and every point of another (candidate links for tracking).
%
%   D = pairgaps(A, B)
%
%   A is an M1-by-N matrix and B an M2-by-N matrix of points, one point per
%   row, in N = 1, 2 or 3 dimensions (the same N for both). D is M1-by-M2:
%   D(i, j) relates point i of A to point j of B.
%
%     N = 1   D(i, j) = B(j) - A(i), the signed difference (not its absolute value)
%     N = 2   D(i, j) = sqrt((B(j,1) - A(i,1))^2 + (B(j,2) - A(i,2))^2)
%     N = 3   the same with the third coordinate added
%     N = 0   D is all zeros
%
%   Both inputs must be real, full double matrices. Errors:
%     "Two input parameters required."
%     "One output parameter required."
%     "Point coordinates in more than 3 dimensions are not supported."
%     "The points in the coordinate matrices have different number of dimensions."
%
%   Example:
%     pairgaps([1; 4], [3; 0; 10])     % [2 -1 9; -1 -4 6]
%     pairgaps([0 0], [3 4])           % 5
%
%   Example, candidate links of particles within 4.5 pixels, for costlinkb:
%     A = [10 10 120; 30 12 90];       % x y intensity, frame t
%     B = [12 11 118; 31 14 95];       % frame t+1
%     [i, j] = find (pairgaps (A(:, 1:2), B(:, 1:2)) < 4.5);
%     L = [A(i, 1:2), B(j, 1:2), A(i, 3), B(j, 3)]
%
%   See also maxlink, costlink, costlinkb, chainsheet, flowlink.

%!demo
%! % Candidate links of particles within 4.5 pixels between two frames.
%! A = [10 10 120; 30 12 90];       % x y intensity, frame t
%! B = [12 11 118; 31 14 95];       % frame t+1
%! D = pairgaps (A(:, 1:2), B(:, 1:2))
%! [i, j] = find (D < 4.5);
%! L = [A(i, 1:2), B(j, 1:2), A(i, 3), B(j, 3)]

%!assert (pairgaps ([1; 4], [3; 0; 10]), [2 -1 9; -1 -4 6])
%!assert (pairgaps ([0 0], [3 4]), 5)
%!assert (pairgaps ([0 0 0], [1 2 2]), 3)
%!test
%! A = [10 10 120; 30 12 90]; B = [12 11 118; 31 14 95];
%! [i, j] = find (pairgaps (A(:, 1:2), B(:, 1:2)) < 4.5);
%! assert ([A(i, 1:2), B(j, 1:2), A(i, 3), B(j, 3)], [10 10 12 11 120 118; 30 12 31 14 90 95]);
%!error <Two input parameters required> pairgaps (1)
%!error <different number of dimensions> pairgaps ([1 2], [1 2 3])
