% winbadge from Octave without a display: the argument errors, in their
% order, and the host error for the missing display after them.
1;  % a script, not a function file
function six_out ()
  x = winbadge ("t", 0, 0, 0, 1);
end
function nine_and_out ()
  x = winbadge (1, 2, 3, 4, 5, 6, 7, 8, 9);
end

expect_error (@() winbadge (1, 2, 3, 4, 5, 6, 7, 8, 9), ...
              "winbadge: This function supports at most eight input arguments.");
expect_error (@() nine_and_out (), "winbadge: This function supports at most eight input arguments.");
expect_error (@() six_out (), "winbadge: This function should have no output arguments.");
expect_error (@() winbadge (), "winbadge: This function needs at least five input arguments.");
expect_error (@() winbadge ("t", 1, 1, 1), "winbadge: This function needs at least five input arguments.");
expect_error (@() winbadge ("t", 1, 1, 1, 0), "winbadge: Icon mode 0 needs at least six input arguments.");
expect_error (@() winbadge ("t", 1, 1, 1, 0.8), "winbadge: Icon mode 0 needs at least six input arguments.");
expect_error (@() winbadge ("t", 1, 1, 1, -1, "a.ico"), ...
              "winbadge: Icon mode -1 needs at least seven input arguments.");
expect_error (@() winbadge ("t", 1, 1, 1, -2.9, "a.ico", "IDI_ERROR"), ...
              "winbadge: Icon mode -2 needs at least eight input arguments.");
expect_error (@() winbadge ("t", "1", 1, 1, 1), ...
              "winbadge: substring flag must be a real, non-sparse numeric or logical value.");
expect_error (@() winbadge ("t", 1, {1}, 1, 1), ...
              "winbadge: case flag must be a real, non-sparse numeric or logical value.");
expect_error (@() winbadge ("t", 1, 1, [], 1), "winbadge: all-windows flag is empty.");
expect_error (@() winbadge ("t", 1, 1, 1, "1"), ...
              "winbadge: icon mode must be a real, non-sparse numeric or logical value.");
expect_error (@() winbadge ("t", 1, 1, 1, -2, "a.ico", "IDI_ERROR", "1"), ...
              "winbadge: icon id must be a real, non-sparse numeric or logical value.");

% Every well-formed call needs the display, whatever it would change.
assert (isempty (getenv ("DISPLAY")));
no_display = "winbadge: Cannot open the X display: DISPLAY is not set.";
expect_error (@() winbadge ("t", 1, 1, 1, 1), no_display);
expect_error (@() winbadge (42, 1, 1, 1, 1), no_display);
expect_error (@() winbadge ("t", 1, 1, 1, 9), no_display);
expect_error (@() winbadge ("t", int8 (1), true, single (0), 1), no_display);
% Inputs the mode does not read are not checked.
expect_error (@() winbadge ("t", 1, 1, 1, -1, {}, "IDI_ERROR", "not read"), no_display);
setenv ("DISPLAY", ":4242");
expect_error (@() winbadge ("t", 1, 1, 1, 1), "winbadge: Cannot open the X display \":4242\".");
unsetenv ("DISPLAY");
disp ("winbadge errors end-to-end: ok");
