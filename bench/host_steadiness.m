function rows = host_steadiness(mex_dir, instances_dir, calls, csv_file)
% HOST_STEADINESS  Consecutive calls of each linking MEX tool on its 10^6-arc table.
%
%   host_steadiness()                       build/mex, bench/results/instances
%   host_steadiness(MEX_DIR, INSTANCES, CALLS, CSV)
%
%   Each 10^6-arc instance made by bench/run.sh is called CALLS times
%   (default 10) in a row in this one process (see host_timing); the row
%   per tool gives the fastest, median and slowest call and slowest over
%   fastest, with every call's seconds in order, in CSV (default
%   bench/results/host_steadiness.csv):
%     tool,target_arcs,arcs,calls,min_s,median_s,max_s,max_over_min,seconds
%
%   A control series of the same length, a fixed piece of Octave's own work
%   that, like the tools, reads memory at random (the same 10^7 numbers
%   gathered in the same random order), runs before and after the tools;
%   its spread is the machine's, and goes in a row named "control".
%
%   Run from the top of the repository, e.g.
%     octave-cli --eval "addpath(fullfile(pwd, 'bench')); host_steadiness('build-rel/mex')"
%
%   See also: host_timing

  here = fileparts(mfilename('fullpath'));
  if nargin < 1 || isempty(mex_dir), mex_dir = fullfile(fileparts(here), 'build', 'mex'); end
  if nargin < 2, instances_dir = []; end
  if nargin < 3 || isempty(calls), calls = 10; end
  if nargin < 4 || isempty(csv_file), csv_file = fullfile(here, 'results', 'host_steadiness.csv'); end
  timing_csv = [tempname() '.csv'];
  control = control_seconds(calls);
  unwind_protect
    rows = host_timing(mex_dir, instances_dir, calls, timing_csv, '_1e6');
  unwind_protect_cleanup
    if exist(timing_csv, 'file'), delete(timing_csv); end
  end_unwind_protect
  control = [control, control_seconds(calls)];
  rows(end + 1) = struct('instance', 'control', 'tool', 'control', 'target_arcs', 0, 'arcs', 0, 'runs', ...
                         numel(control), 'median_s', median(control), 'min_s', min(control), 'result', NaN, ...
                         'seconds', control);

  fid = fopen(csv_file, 'w');
  if fid < 0, error('host_steadiness: cannot write %s', csv_file); end
  fprintf(fid, 'tool,target_arcs,arcs,calls,min_s,median_s,max_s,max_over_min,seconds\n');
  for k = 1:numel(rows)
    r = rows(k);
    fprintf(fid, '%s,%g,%d,%d,%.6f,%.6f,%.6f,%.3f,%s\n', r.tool, r.target_arcs, r.arcs, numel(r.seconds), min(r.seconds), ...
            median(r.seconds), max(r.seconds), max(r.seconds) / min(r.seconds), sprintf('%.4f ', r.seconds));
    fprintf('  %-10s slowest / fastest of %d calls: %.3f\n', r.tool, numel(r.seconds), max(r.seconds) / min(r.seconds));
  end
  fclose(fid);
  fprintf('results: %s\n', csv_file);
  if nargout == 0, clear rows; end
end

% Seconds of each of `calls` runs of the same fixed work.
function seconds = control_seconds(calls)
  state = rand('state');
  rand('state', 1);
  x = rand(1e7, 1);
  order = randperm(1e7);
  rand('state', state);
  seconds = zeros(1, calls);
  for k = 1:calls
    t = tic();
    y = x(order);
    seconds(k) = toc(t);
  end
  if numel(y) ~= numel(x), error('host_steadiness: the gather failed'); end
end
