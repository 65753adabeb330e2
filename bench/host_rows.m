function rows = host_rows (mex_dir, sizes, runs, tools)
% HOST_ROWS  Whole-call time and peak memory of each linking tool by rows of its tables.
%
%   host_rows ()                      build/mex, 10^4 10^5 10^6 rows, fastest of 3 runs
%   host_rows (MEX_DIR, SIZES, RUNS, TOOLS)   TOOLS a cell of tool names
%   ROWS = host_rows (...)            the figures as a struct array
%
%   Each size is the number of rows of every link table a call gets: a
%   scene of three frames of SIZE/3 points, each point with three candidate
%   links to points of the next frame (as a search radius gives on tracked
%   particles). maxlink and costlink get two such tables (frames 1-2 and
%   2-3), maxlinkb and costlinkb the first one. For each tool and size it
%   prints the whole call as Octave sees it (tic/toc, fastest of RUNS), the
%   peak memory the call adds to the process (the peak resident size,
%   reset before the call, less the size before it; Linux only; taken from
%   the first run, so run one tool per process, as bench/host_rows.sh
%   does: memory an earlier call freed may stay with the process), the arcs
%   of the network (the file's problem line) and the size of the network
%   file, and returns them. Run from a scratch folder: the calls write
%   their files into the current folder.

  if (nargin < 1 || isempty (mex_dir))
    mex_dir = fullfile (fileparts (fileparts (mfilename ("fullpath"))), "build", "mex");
  end
  if (nargin < 2 || isempty (sizes)) sizes = [1e4 1e5 1e6]; end
  if (nargin < 3 || isempty (runs)) runs = 3; end
  if (nargin < 4 || isempty (tools)) tools = {"maxlink", "maxlinkb", "costlink", "costlinkb"}; end
  addpath (mex_dir);
  rows = struct ("tool", {}, "rows", {}, "arcs", {}, "seconds", {}, "peak_mb", {}, "file_mb", {});
  printf ("%-10s %9s %10s %9s %9s %9s %12s\n", "tool", "rows", "arcs", "seconds", "peak MB", "file MB", "bytes/row");
  for n = sizes
    [L1, L2] = scene (round (n / 3));
    D = repmat ([0 0 6 0], rows_of (L1), 1);
    starts = rows_of (unique (L1(:, 1:2), "rows"));
    F = 0;
    if (any (strcmp (tools, "costlink")))
      r = maxlink (L1, L2);
      F = 3 * floor (r(1) / 3);
    end
    calls = {"maxlink", @() maxlink(L1, L2); "maxlinkb", @() maxlinkb(L1, []); ...
             "costlink", @() costlink(L1, L2, F); "costlinkb", @() costlinkb(L1, D, starts, 1)};
    calls = calls(ismember (calls(:, 1), tools), :);
    for k = 1:rows_of (calls)
      times = zeros (1, runs);
      peak = NaN;
      for t = 1:runs
        before = memory_now ();
        tic; out = calls{k, 2} (); times(t) = toc;
        if (t == 1)
          peak = memory_peak () - before;
        end
        clear out;
      end
      info = dir ("myasiout13.txt");
      arcs = problem_arcs ("myasiout13.txt");
      row = struct ("tool", calls{k, 1}, "rows", rows_of (L1), "arcs", arcs, "seconds", min (times), ...
                    "peak_mb", peak / 2^20, "file_mb", info.bytes / 1e6);
      rows(end + 1) = row;
      printf ("%-10s %9d %10d %9.3f %9.0f %9.1f %12.0f\n", row.tool, row.rows, row.arcs, row.seconds, ...
              row.peak_mb, row.file_mb, info.bytes / row.rows);
      fflush (stdout);
    end
  end
  if (nargout == 0)
    clear ("rows");
  end
end

function n = rows_of (x)
  n = size (x, 1);
end

function [L1, L2] = scene (n)
  % Three frames of n points drifting with noise; every point linked to
  % three points of the next frame near it.
  rand ("state", 1); randn ("state", 1);
  side = sqrt (n) * 10;
  P1 = round (rand (n, 2) * side * 100) / 100;
  P2 = P1 + round (randn (n, 2) * 100) / 100 + 2;
  P3 = P2 + round (randn (n, 2) * 100) / 100 + 2;
  i = repmat ((1:n)', 3, 1);
  j = mod (i - 1 + floor (rand (3 * n, 1) * 7) - 3, n) + 1;
  w = round (100 + 50 * rand (n, 1));
  L1 = [P1(i, :), P2(j, :), w(i), w(j)];
  j = mod (i - 1 + floor (rand (3 * n, 1) * 7) - 3, n) + 1;
  L2 = [P2(i, :), P3(j, :), w(i), w(j)];
end

function bytes = memory_now ()
  % The resident size now; the peak is reset to it (Linux 4.0 and later).
  bytes = status_field ("VmRSS");
  fid = fopen ("/proc/self/clear_refs", "w");
  if (fid >= 0)
    fputs (fid, "5");
    fclose (fid);
  end
end

function bytes = memory_peak ()
  bytes = status_field ("VmHWM");
end

function bytes = status_field (name)
  bytes = NaN;
  text = fileread ("/proc/self/status");
  kb = regexp (text, [name ':\s*(\d+) kB'], "tokens", "once");
  if (! isempty (kb)) bytes = 1024 * str2double (kb{1}); end
end

function arcs = problem_arcs (file)
  fid = fopen (file, "r");
  arcs = NaN;
  while (true)
    line = fgetl (fid);
    if (! ischar (line)) break; end
    if (strncmp (line, "p ", 2))
      arcs = sscanf (line(7:end), "%d %d")(2);
      break;
    end
  end
  fclose (fid);
end
