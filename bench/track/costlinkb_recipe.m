% Frame-to-frame linking of a whole movie with costlinkb, as a user of the
% two-frame functions does it: for every pair of consecutive frames, the
% candidate links within the gate, every detection of the first frame free
% to follow one link or end (an end priced as a move of the gate's length),
% the flow amount one unit per first detection; the chosen links chained
% into tracks. No gap closing: a missed detection ends a track.
%
%   octave-cli costlinkb_recipe.m MOVIE.csv OUT.csv RADIUS
%
% Run from a scratch folder (costlinkb writes its work files into the
% current folder) with the built MEX files on the path. OUT.csv is the
% movie's rows in their order with a `track` column appended. Prints one
% line with the linking time (candidates, solves and chaining; reading and
% writing the files excluded).

1;

function id = chain_ids (succ)
  % Track number per row from successor rows (0: none), numbered by the
  % track's first row.
  n = numel (succ);
  has_pred = false (n, 1);
  has_pred(succ(succ > 0)) = true;
  id = zeros (n, 1);
  k = 0;
  for r = 1:n
    if (! has_pred(r))
      k += 1;
      q = r;
      while (q > 0)
        id(q) = k;
        q = succ(q);
      end
    end
  end
end

args = argv ();
movie = args{1}; out_file = args{2}; radius = str2double (args{3});
M = dlmread (movie, ",", 1, 0);
frame = M(:, 1); xy = M(:, 2:3);
n = rows (M);
succ = zeros (n, 1);
t0 = tic ();
frames = unique (frame);
calls = 0; candidates = 0;
for k = 1:numel (frames) - 1
  if (frames(k + 1) != frames(k) + 1)
    continue;                                   % an empty frame breaks every track
  end
  a = find (frame == frames(k)); b = find (frame == frames(k + 1));
  d = pairgaps (xy(a, :), xy(b, :));
  [i, j] = find (d < radius);
  if (isempty (i))
    continue;
  end
  L = [xy(a(i), :), xy(b(j), :), zeros(numel (i), 2)];
  D = repmat ([0 0 radius 0], numel (i), 1);
  F = numel (unique (i));
  g = costlinkb (L, D, F, 1);
  g = reshape (g(1:4 * floor (numel (g) / 4)), 4, [])';
  g = g(any (g, 2), :);
  calls += 1; candidates += numel (i);
  % results come back as (y, x) pairs; rows are found again by coordinates
  [ok_a, ia] = ismember (g(:, [2 1]), xy(a, :), "rows");
  [ok_b, ib] = ismember (g(:, [4 3]), xy(b, :), "rows");
  ok = ok_a & ok_b;
  succ(a(ia(ok))) = b(ib(ok));
end
ids = chain_ids (succ);
elapsed = toc (t0);
fid = fopen (movie, "r"); header = fgetl (fid); fclose (fid);
fid = fopen (out_file, "w");
fprintf (fid, "%s,track\n", header);
fprintf (fid, "%d,%.6f,%.6f,%d\n", [frame, xy, ids]');
fclose (fid);
printf ("costlinkb_recipe link_s=%.4f detections=%d tracks=%d calls=%d candidates=%d\n", ...
        elapsed, n, max ([ids; 0]), calls, candidates);
