% The tracking demo runs headless, draws its picture and recovers most of
% the simulated particles' true links.
here = fileparts (mfilename ("fullpath"));
addpath (fullfile (here, "..", "..", "examples"));
if (exist ("demo_tracks.png", "file")) delete ("demo_tracks.png"); end
out = evalc ("flowlink_demo");
assert (exist ("demo_tracks.png", "file") == 2);
info = dir ("demo_tracks.png");
assert (info.bytes > 1000);
% The whole movie in one flowtrack call links at least as well as the
% frame-to-frame costlinkb recipe.
f1 = str2double (regexp (out, "flowtrack F1 ([\\d.]+).*costlinkb frame to frame F1 ([\\d.]+)", "tokens", "once"));
assert (numel (f1) == 2 && f1(1) >= f1(2) && f1(1) >= 0.95, "F1 of flowtrack and costlinkb: %s", mat2str (f1));
share = sscanf (regexp (out, "recovered: \\d+ of \\d+ \\((\\d+)%\\)", "tokens", "once"){1}, "%d");
assert (share >= 70);
disp ("demo end-to-end: ok");
