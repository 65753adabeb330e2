%WINBADGE  Set the icon of desktop windows chosen by their title.
%
%   winbadge(TITLE, SUBSTRING, CASESENSITIVE, ALL, MODE)
%   winbadge(TITLE, SUBSTRING, CASESENSITIVE, ALL, MODE, FILE)
%   winbadge(TITLE, SUBSTRING, CASESENSITIVE, ALL, MODE, FILE, NAME)
%   winbadge(TITLE, SUBSTRING, CASESENSITIVE, ALL, MODE, FILE, NAME, ID)
%
%   Finds the top-level windows whose title matches TITLE and sets both
%   their small (16x16) and big (32x32) icon. Nothing is returned.
%
%     TITLE          the text to look for (a char array; anything else
%                    changes no window)
%     SUBSTRING      > 0: TITLE may occur anywhere in the window title;
%                    otherwise the whole title must equal it
%     CASESENSITIVE  > 0: compare case-sensitively; otherwise ignore case
%     ALL            > 0: change up to 1024 matching windows; otherwise
%                    only the first one found
%     MODE           where the icon comes from (truncated toward zero):
%                      1 error, 2 question, 3 warning, 4 logo,
%                      5 application (stock icons);
%                      0 the icon file FILE (.ico, .png, .bmp);
%                     -1 the icon named NAME ("IDI_ERROR", "IDI_QUESTION",
%                        "IDI_WARNING", "IDI_WINLOGO", "IDI_APPLICATION"),
%                        then FILE;
%                     -2 the icon numbered ID (32512 to 32517), then NAME,
%                        then FILE; any other mode changes nothing.
%   The flags and MODE and ID are numbers, truncated toward zero (0.5
%   counts as 0). In modes -1 and -2 a later step's icon replaces an
%   earlier one; when NAME is not a char array, nothing is changed. An
%   icon that cannot be loaded removes that icon size from the window.
%   Window titles are compared by their first 1023 characters; a window
%   without a title never matches.
%
%   On Linux the windows are those of the X display named by DISPLAY; on
%   Windows the desktop's top-level windows (a window whose program does
%   not answer within 0.2 s is left alone for the rest of the call, and so
%   are the other windows of the same thread).
%
%   Errors: "This function supports at most eight input arguments.";
%   "This function should have no output arguments."; fewer inputs than
%   the mode needs; no display to connect to.
%
%   Example:
%     winbadge("Figure", 1, 0, 1, 3)   % the warning icon on every window
%                                      % whose title contains "figure"
%
%   See also figure.

%!error <at most eight input arguments> winbadge (1, 2, 3, 4, 5, 6, 7, 8, 9)
%!error <no output arguments> x = winbadge ("no such window", 0, 0, 0, 1)
