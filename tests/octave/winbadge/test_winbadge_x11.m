% winbadge under a real X server (a private Xvfb): top-level windows opened
% by the xwindows helper, their _NET_WM_ICON read back after every call to
% see that exactly the chosen windows changed.
1;  % a script, not a function file

function lines = xwindows (args)
  [status, out] = system (sprintf ('"%s" %s', getenv ("WINBADGE_XWINDOWS"), args));
  if (status != 0)
    error ("xwindows %s failed: %s", args, out);
  end
  lines = strsplit (strtrim (out), "\n");
end

% One line per window: its icon images by size, or "none".
function d = icons (ids)
  d = xwindows (["icon" sprintf(" %d", ids)]);
end

% Runs the call and checks that the windows numbered in `changed` (and no
% others) have new icons; returns what all windows have now.
function after = expect_changes (ids, before, call, changed, what)
  call ();
  after = icons (ids);
  for k = 1:numel (ids)
    did_change = ! strcmp (before{k}, after{k});
    if (did_change && ! any (changed == k))
      error ("%s: window %d changed (%s)", what, k, after{k});
    elseif (! did_change && any (changed == k))
      error ("%s: window %d did not change", what, k);
    end
  end
end

% A 4 x 4 BMP of one colour, [r g b].
function write_bmp (file, rgb)
  pixels = repmat (uint8 (rgb([3 2 1])), 1, 16);
  b4 = @(v) typecast (uint32 (v), "uint8");
  b2 = @(v) typecast (uint16 (v), "uint8");
  header = [uint8("BM") b4(54 + numel (pixels)) b4(0) b4(54) ...
            b4(40) b4(4) b4(4) b2(1) b2(24) b4(0) b4(numel (pixels)) b4(2835) b4(2835) b4(0) b4(0)];
  fid = fopen (file, "w");
  fwrite (fid, [header pixels], "uint8");
  fclose (fid);
end

assert (! isempty (getenv ("DISPLAY")), "DISPLAY is not set");
assert (! isempty (getenv ("WINBADGE_XWINDOWS")), "WINBADGE_XWINDOWS is not set");

long_title = [repmat("a", 1, 1023) "zzz"];
specs = {"Report 2024", "report 2024", "Annual Report", "Net title|Legacy title", "|Latin title", ...
         "", long_title, "Icon file target", "Ordering target", "Preset icon"};
quoted = cellfun (@(s) [" '" s "'"], specs, "UniformOutput", false);
% The helper starts in the background: a windows.txt left by an earlier run
% in this folder would be read before the new one is written.
if (exist ("windows.txt", "file"))
  delete ("windows.txt");
end
system (sprintf ('"%s" open%s > windows.txt 2> xwindows.log &', getenv ("WINBADGE_XWINDOWS"), [quoted{:}]));
text = "";
for attempt = 1:300
  if (exist ("windows.txt", "file"))
    text = fileread ("windows.txt");
    if (! isempty (strfind (text, "ready")))
      break;
    end
  end
  pause (0.05);
end
assert (! isempty (strfind (text, "ready")), "the window helper did not start");
lines = strsplit (strtrim (text), "\n");
helper_pid = str2double (lines{1}(5:end));
ids = str2double (lines(2:end-1));
assert (numel (ids), numel (specs));

unwind_protect
  d = icons (ids);
  assert (all (strcmp (d, "none")));
  xwindows (sprintf ("preset %d", ids(10)));
  d = icons (ids);
  assert (regexp (d{10}, '^16x16:ff445566:\w+ 48x48:ff112233:\w+$'));

  % Exact, case-sensitive, all windows.
  d = expect_changes (ids, d, @() winbadge ("Report 2024", 0, 1, 1, 1), 1, "exact");
  assert (regexp (d{1}, '^16x16:\w+:\w+ 32x32:\w+:\w+$'));
  error_icon = d{1};
  % Without case: only the first match, then both.
  d = expect_changes (ids, d, @() winbadge ("REPORT 2024", 0, 0, 0, 3), 1, "first only");
  warning_icon = d{1};
  d = expect_changes (ids, d, @() winbadge ("REPORT 2024", 0.9, -1, 1, 3.5), 2, "all, flags truncated");
  assert (d{2}, warning_icon);
  % Substring with case.
  d = expect_changes (ids, d, @() winbadge ("Report", 1, 1, 1, 2), [1 3], "substring");
  assert (d{3}, d{1});
  % _NET_WM_NAME before WM_NAME, WM_NAME where there is no _NET_WM_NAME.
  d = expect_changes (ids, d, @() winbadge ("Legacy title", 0, 1, 1, 5), [], "hidden WM_NAME");
  d = expect_changes (ids, d, @() winbadge ("Net title", 0, 1, 1, 5), 4, "_NET_WM_NAME");
  d = expect_changes (ids, d, @() winbadge ("Latin title", 0, 1, 1, 5), 5, "WM_NAME");
  application_icon = d{4};
  assert (d{5}, application_icon);
  % A long title is compared by its first 1023 characters.
  d = expect_changes (ids, d, @() winbadge (long_title(1:1023), 0, 1, 1, 4), 7, "long title");
  d = expect_changes (ids, d, @() winbadge (long_title, 0, 1, 1, 1), [], "whole long title");
  d = expect_changes (ids, d, @() winbadge ("zzz", 1, 1, 1, 1), [], "beyond 1023");

  % File icons, scaled to 16 and 32 pixels.
  write_bmp ("green.bmp", [0 192 0]);
  write_bmp ("red.bmp", [192 0 0]);
  d = expect_changes (ids, d, @() winbadge ("Icon file target", 0, 1, 0, 0, "green.bmp"), 8, "file");
  assert (regexp (d{8}, '^16x16:ff00c000:\w+ 32x32:ff00c000:\w+$'));
  % Mode -2: id, then name, then file: the file icon remains.
  d = expect_changes (ids, d, @() winbadge ("Ordering target", 0, 1, 0, -2, "green.bmp", "IDI_ERROR", 32514), ...
                      9, "mode -2");
  assert (d{9}, d{8});
  % Mode -1 without a name changes nothing, not even with a file.
  d = expect_changes (ids, d, @() winbadge ("Icon file target", 0, 1, 0, -1, "red.bmp", 5), [], "no name");
  % A name and a numeric input 6: the named icon.
  d = expect_changes (ids, d, @() winbadge ("Icon file target", 0, 1, 0, -1, 0, "IDI_ERROR"), 8, "name");
  assert (d{8}, error_icon);
  % Mode -2 without a name: the id step alone.
  d = expect_changes (ids, d, @() winbadge ("Icon file target", 0, 1, 0, -2, "green.bmp", 0, 32515), ...
                      8, "id only");
  assert (d{8}, warning_icon);
  % A failed load removes that size.
  d = expect_changes (ids, d, @() winbadge ("Icon file target", 0, 1, 0, 0, "missing.ico"), 8, "missing");
  assert (d{8}, "none");
  d = expect_changes (ids, d, @() winbadge ("Ordering target", 0, 1, 0, -2, 0, 0, 7), 9, "unknown id");
  assert (d{9}, "none");
  % Setting a size keeps the other sizes.
  d = expect_changes (ids, d, @() winbadge ("Preset icon", 0, 1, 0, 5), 10, "beside a 48x48");
  words = strsplit (d{10}, " ");
  assert (strjoin (words(1:2), " "), application_icon);
  assert (regexp (words{3}, '^48x48:ff112233:'));
  d = expect_changes (ids, d, @() winbadge ("Preset icon", 0, 1, 0, 0, "missing.ico"), 10, "only 48x48");
  assert (regexp (d{10}, '^48x48:ff112233:\w+$'));

  % An empty title: no window in exact mode, every titled window as a substring.
  d = expect_changes (ids, d, @() winbadge ("", 0, 1, 1, 1), [], "empty exact");
  d = expect_changes (ids, d, @() winbadge ("", 1, 1, 1, 1), [1:5 7:10], "empty substring");
  assert (all (strcmp (d([1:5 7:9]), error_icon)));
  assert (d{6}, "none");
  d = expect_changes (ids, d, @() winbadge ("", 1, 1, 0, 3), 1, "empty substring, first");
  % A title that is not text changes nothing.
  d = expect_changes (ids, d, @() winbadge (42, 1, 1, 1, 2), [], "numeric title");

  % With a window manager's client list, only its windows, in its order;
  % a listed window that no longer exists is passed over.
  xwindows (sprintf ("clientlist %d %d %d %d", ids(3), 2097151, ids(6), ids(2)));
  d = expect_changes (ids, d, @() winbadge ("", 1, 1, 1, 2), [3 2], "client list");
  d = expect_changes (ids, d, @() winbadge ("", 1, 1, 0, 5), 3, "client list, first");
  xwindows ("clientlist");
  d = expect_changes (ids, d, @() winbadge ("", 1, 1, 0, 4), 1, "root children again");
unwind_protect_cleanup
  % A failed stop must not hide the error that ended the test.
  try
    kill (helper_pid, 15);
  catch stop_error
    warning ("could not stop the window helper: %s", stop_error.message);
  end_try_catch
end_unwind_protect
disp ("winbadge X11 end-to-end: ok");
