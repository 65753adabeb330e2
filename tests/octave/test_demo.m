% The tracking demo runs headless, draws its picture and recovers most of
% the simulated particles' true links; as a function it leaves the
% caller's variables, warning states, random generators, graphics toolkit
% and figures as they were.
here = fileparts (mfilename ("fullpath"));
addpath (fullfile (here, "..", "..", "examples"));
if (exist ("demo_tracks.png", "file")) delete ("demo_tracks.png"); end

% Names the demo uses inside, set here to values it would overwrite.
links = "mine"; C = 17; h = -1; state = {};
warning ("on", "Octave:gnuplot-graphics");
warning ("error", "Octave:some-user-warning");
toolkit = graphics_toolkit ();
rand ("state", 11); randn ("state", 12);
expected_rand = rand (1, 3); expected_randn = randn (1, 3);
rand ("state", 11); randn ("state", 12);

out = evalc ("flowlink_demo");

assert (links, "mine"); assert (C, 17); assert (h, -1); assert (state, {});
w = warning ("query", "Octave:gnuplot-graphics");
assert (w.state, "on");
w = warning ("query", "Octave:some-user-warning");
assert (w.state, "error");
assert (graphics_toolkit (), toolkit);
assert (rand (1, 3), expected_rand);
assert (randn (1, 3), expected_randn);
assert (isempty (findall (0, "type", "figure")));

assert (exist ("demo_tracks.png", "file") == 2);
info = dir ("demo_tracks.png");
assert (info.bytes > 1000);
% The whole movie in one flowtrack call links at least as well as the
% frame-to-frame costlinkb recipe.
f1 = str2double (regexp (out, "flowtrack F1 ([\\d.]+).*costlinkb frame to frame F1 ([\\d.]+)", "tokens", "once"));
assert (numel (f1) == 2 && f1(1) >= f1(2) && f1(1) >= 0.95, "F1 of flowtrack and costlinkb: %s", mat2str (f1));
share = sscanf (regexp (out, "recovered: \\d+ of \\d+ \\((\\d+)%\\)", "tokens", "once"){1}, "%d");
assert (share >= 70);

% A figure of the caller's stays open.
mine = figure ("visible", "off");
evalc ("flowlink_demo");
assert (isfigure (mine));
assert (numel (findall (0, "type", "figure")), 1);
close (mine);

% help shows the demo's own text, not a comment from inside it.
text = evalc ("help flowlink_demo");
assert (! isempty (strfind (text, "Track simulated particles through a short movie")));
assert (isempty (strfind (text, "Chains of three frames")));
disp ("demo end-to-end: ok");
