function rows = host_timing(mex_dir, instances_dir, runs, csv_file, only)
% HOST_TIMING  Times each linking MEX tool on the benchmark tables, from the host.
%
%   host_timing()                          build/mex, bench/results/instances
%   host_timing(MEX_DIR)                   the MEX files of another folder
%   host_timing(MEX_DIR, INSTANCES, RUNS, CSV)
%   host_timing(MEX_DIR, INSTANCES, RUNS, CSV, ONLY)
%                                          only the instances whose folder
%                                          name ends in ONLY (e.g. '_1e6')
%   ROWS = host_timing(...)                the rows also as a struct array,
%                                          every run's seconds included
%
%   Every instance folder made by bench/run.sh (meta.txt and its tables) is
%   loaded once; the tool named in its meta.txt is then called RUNS times
%   (default 5) on those tables, in a scratch folder, with tic/toc around
%   each call: the whole call as a user sees it (argument checks, build,
%   network file written and read back, solve, result). The median and the
%   fastest run go to CSV (default bench/results/host_timing.csv), one row
%   per instance:
%     instance,tool,target_arcs,arcs,runs,median_s,min_s,result
%   result is the flow value (max-flow tools) or the number of groups
%   written (min-cost tools), for comparing with bench/results/bench.csv.
%   A call that fails gives NaN times and its message on the console.
%
%   Run from the top of the repository, e.g.
%     octave-cli --eval "addpath(fullfile(pwd, 'bench')); host_timing()"
%
%   See also: bench/run.sh, bench/report.sh

  here = fileparts(mfilename('fullpath'));
  root = fileparts(here);
  if nargin < 1 || isempty(mex_dir), mex_dir = fullfile(root, 'build', 'mex'); end
  if nargin < 2 || isempty(instances_dir), instances_dir = fullfile(here, 'results', 'instances'); end
  if nargin < 3 || isempty(runs), runs = 5; end
  if nargin < 4 || isempty(csv_file), csv_file = fullfile(here, 'results', 'host_timing.csv'); end
  if nargin < 5, only = ''; end
  mex_dir = make_absolute(mex_dir);
  instances_dir = make_absolute(instances_dir);
  csv_file = make_absolute(csv_file);
  if ~exist(mex_dir, 'dir'), error('host_timing: no MEX folder %s', mex_dir); end
  if ~exist(instances_dir, 'dir'), error('host_timing: no instance folder %s (run bench/run.sh first)', instances_dir); end
  addpath(mex_dir);

  work = tempname();
  mkdir(work);
  home = pwd();
  unwind_protect
    rows = time_instances(instances_dir, work, home, runs, only);
  unwind_protect_cleanup
    leave(home, work);
  end_unwind_protect
  write_csv(csv_file, rows);
  if nargout == 0, clear rows; end
end

function rows = time_instances(instances_dir, work, home, runs, only)

  listing = dir(instances_dir);
  names = sort({listing([listing.isdir]).name});
  names = names(~strncmp(names, '.', 1));
  if ~isempty(only)
    names = names(cellfun(@(n) numel(n) >= numel(only) && strcmp(n(end - numel(only) + 1:end), only), names));
  end
  rows = struct('instance', {}, 'tool', {}, 'target_arcs', {}, 'arcs', {}, 'runs', {}, ...
                'median_s', {}, 'min_s', {}, 'result', {}, 'seconds', {});
  for k = 1:numel(names)
    folder = fullfile(instances_dir, names{k});
    if ~exist(fullfile(folder, 'meta.txt'), 'file'), continue; end
    meta = read_meta(fullfile(folder, 'meta.txt'));
    args = tool_arguments(meta, folder);
    cd(work);
    seconds = nan(1, runs);
    result = NaN;
    try
      for r = 1:runs
        t = tic();
        out = feval(meta.tool, args{:});
        seconds(r) = toc(t);
      end
      result = summary(meta.tool, out);
    catch err
      fprintf('%s: %s\n', names{k}, err.message);
    end
    cd(home);
    row = struct('instance', names{k}, 'tool', meta.tool, 'target_arcs', str2double(meta.target_arcs), ...
                 'arcs', str2double(meta.arcs), 'runs', runs, 'median_s', median(seconds), ...
                 'min_s', min(seconds), 'result', result, 'seconds', seconds);
    rows(end + 1) = row; %#ok<AGROW>
    fprintf('  %-16s %-10s %9d arcs  %9.4f s median  %9.4f s min  (%g)\n', row.instance, row.tool, ...
            row.arcs, row.median_s, row.min_s, row.result);
  end
end

function write_csv(csv_file, rows)
  out_dir = fileparts(csv_file);
  if ~isempty(out_dir) && ~exist(out_dir, 'dir'), mkdir(out_dir); end
  fid = fopen(csv_file, 'w');
  if fid < 0, error('host_timing: cannot write %s', csv_file); end
  fprintf(fid, 'instance,tool,target_arcs,arcs,runs,median_s,min_s,result\n');
  for k = 1:numel(rows)
    r = rows(k);
    fprintf(fid, '%s,%s,%g,%d,%d,%.6g,%.6g,%.17g\n', r.instance, r.tool, r.target_arcs, r.arcs, r.runs, ...
            r.median_s, r.min_s, r.result);
  end
  fclose(fid);
  fprintf('results: %s\n', csv_file);
end

function p = make_absolute(p)
  if ~is_absolute_filename(p), p = fullfile(pwd(), p); end
end

function leave(home, work)
  cd(home);
  confirm_recursive_rmdir(false, 'local');
  rmdir(work, 's');
end

% "key value" lines
function meta = read_meta(file)
  meta = struct();
  text = fileread(file);
  lines = strsplit(text, "\n");
  for k = 1:numel(lines)
    line = strtrim(lines{k});
    if isempty(line), continue; end
    [key, rest] = strtok(line);
    meta.(key) = strtrim(rest);
  end
end

% The tool's arguments, in its argument order, from the instance's tables.
function args = tool_arguments(meta, folder)
  tables = strsplit(meta.tables, ',');
  loaded = cellfun(@(t) load('-ascii', fullfile(folder, t)), tables, 'UniformOutput', false);
  switch meta.tool
    case 'maxlink'
      args = {loaded{1}, loaded{2}};
    case 'maxlinkb'
      args = {loaded{1}, zeros(1, 1)};  % the second argument is not read
    case 'costlink'
      args = {loaded{1}, loaded{2}, str2double(meta.flow_amount)};
    case 'costlinkb'
      args = {loaded{1}, loaded{2}, str2double(meta.flow_amount), str2double(meta.end_factor)};
    otherwise
      error('host_timing: unknown tool %s', meta.tool);
  end
end

% The flow value, or the groups written before the first group of zeros.
function value = summary(tool, out)
  if any(strcmp(tool, {'maxlink', 'maxlinkb'}))
    value = out(1);
    return;
  end
  width = 8;
  if strcmp(tool, 'costlinkb'), width = 4; end
  groups = floor(numel(out) / width);
  flat = reshape(out(1:groups * width), width, groups);
  empty = find(all(flat == 0, 1), 1);
  if isempty(empty), value = groups; else, value = empty - 1; end
end
