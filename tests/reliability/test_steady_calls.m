% A thousand calls in a row of every tool, and of failing calls, in one
% Octave process: every call gives the first call's result (or its error)
% and the same network file, and neither resident memory nor the number of
% open files grows. With DISPLAY set (the test runs under a private Xvfb
% when there is one), winbadge also talks to a real display each time.
1;  % a script, not a function file

function kb = resident_kb ()
  status = fileread ("/proc/self/status");
  kb = str2double (regexp (status, 'VmRSS:\s*(\d+)', "tokens", "once"){1});
end

function n = open_files ()
  n = numel (readdir ("/proc/self/fd"));
end

% The outcome of a call: its result, or its error message.
function out = outcome (f)
  try
    out = f ();
  catch err
    out = err.message;
  end
end

function out = winbadge_outcome (args)
  try
    winbadge (args{:});
    out = "done";
  catch err
    out = err.message;
  end
end

% winbadge where no X server listens.
function out = winbadge_no_display ()
  display = getenv ("DISPLAY");
  setenv ("DISPLAY", ":65000");  % no server there
  out = winbadge_outcome ({"no window has this title", 0, 0, 1, 1});
  setenv ("DISPLAY", display);
end

CALLS = 1000;
WARM_UP = 30;
% Growth allowed over the calls of one tool: far below what one leaked
% network per call would add (tens of kilobytes each), above the host's
% own noise.
GROWTH_KB = 2048;

t = reliability_tables (3, 50);
[calls, t] = reliability_calls (t);
% Calls that fail, so the error paths are counted as well.
calls(end + 1) = struct ("name", "costlink (cannot route)", "run", @() costlink (t.L1, t.L2, t.F + 3), "links", true);
calls(end + 1) = struct ("name", "costlinkb (cannot route)", "run", @() costlinkb (t.L1, t.D, t.Fb + 1, t.e), "links", true);
calls(end + 1) = struct ("name", "maxlink (bad class)", "run", @() maxlink (single (t.L1), t.L2), "links", false);
calls(end + 1) = struct ("name", "costlinkb (bad displacement)", "run", @() costlinkb (t.L1, t.D(2:end, :), t.Fb, t.e), "links", false);
calls(end + 1) = struct ("name", "flowtrack (bad option)", "run", @() flowtrack (t.X, t.frame, t.R, "MaxGap", -1), "links", false);
calls(end + 1) = struct ("name", "flowtrack (cell form)", "run", @() flowtrack (num2cell (t.X, 2)', t.R), "links", false);
calls(end + 1) = struct ("name", "chainsheet (NaN)", "run", @() chainsheet ([t.P; NaN 0 0 0], []), "links", false);
calls(end + 1) = struct ("name", "winbadge (no such display)", ...
                         "run", @() winbadge_no_display (), "links", false);
if (! isempty (getenv ("DISPLAY")))
  calls(end + 1) = struct ("name", "winbadge (on the display)", ...
                           "run", @() winbadge_outcome ({"no window has this title", 1, 0, 1, 3}), "links", false);
  assert (calls(end).run (), "done");
else
  disp ("DISPLAY not set: winbadge is called on its error path only");
end

for k = 1:numel (calls)
  c = calls(k);
  if (exist ("myasiout13.txt", "file"))
    delete ("myasiout13.txt");
  end
  first = outcome (c.run);
  if (c.links && ! ischar (first))
    network = fileread ("myasiout13.txt");
  end
  for n = 1:WARM_UP
    outcome (c.run);
  end
  kb_before = resident_kb ();
  files_before = open_files ();
  for n = 1:CALLS
    r = outcome (c.run);
    if (! isequaln (r, first))
      error ("%s: call %d gave another result than the first", c.name, n);
    end
  end
  kb_after = resident_kb ();
  files_after = open_files ();
  if (c.links && ! ischar (first) && ! strcmp (fileread ("myasiout13.txt"), network))
    error ("%s: the network file changed", c.name);
  end
  expect_no_temporaries ();
  printf ("%-30s %5d calls: resident %7d kB -> %7d kB, open files %d -> %d\n", ...
          c.name, CALLS, kb_before, kb_after, files_before, files_after);
  if (files_after != files_before)
    error ("%s: open files went from %d to %d", c.name, files_before, files_after);
  end
  if (kb_after - kb_before > GROWTH_KB)
    error ("%s: resident memory grew by %d kB", c.name, kb_after - kb_before);
  end
end
disp ("steady calls: ok");
