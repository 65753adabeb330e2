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
  unwind_protect
    rows = host_timing(mex_dir, instances_dir, calls, timing_csv, '_1e6');
  unwind_protect_cleanup
    if exist(timing_csv, 'file'), delete(timing_csv); end
  end_unwind_protect

  fid = fopen(csv_file, 'w');
  if fid < 0, error('host_steadiness: cannot write %s', csv_file); end
  fprintf(fid, 'tool,target_arcs,arcs,calls,min_s,median_s,max_s,max_over_min,seconds\n');
  for k = 1:numel(rows)
    r = rows(k);
    fprintf(fid, '%s,%g,%d,%d,%.6f,%.6f,%.6f,%.3f,%s\n', r.tool, r.target_arcs, r.arcs, calls, min(r.seconds), ...
            median(r.seconds), max(r.seconds), max(r.seconds) / min(r.seconds), sprintf('%.4f ', r.seconds));
    fprintf('  %-10s slowest / fastest of %d calls: %.3f\n', r.tool, calls, max(r.seconds) / min(r.seconds));
  end
  fclose(fid);
  fprintf('results: %s\n', csv_file);
  if nargout == 0, clear rows; end
end
