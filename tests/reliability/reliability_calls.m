function [calls, t] = reliability_calls (t)
  % [calls, t] = reliability_calls(t): one call of every tool that returns a
  % result, on the tables t of reliability_tables; calls(k).name names the
  % tool, calls(k).run makes the call and calls(k).links says whether it
  % writes a network file (flowtrack's result is one column of its
  % numbers). costlink's flow amount is set to whole chains,
  % no more than the maximum flow, so that it routes (the t returned
  % holds it).
  r = maxlink (t.L1, t.L2);
  t.F = 3 * floor (r(1) / 3);
  calls = struct ("name", {}, "run", {}, "links", {});
  calls(end + 1) = struct ("name", "maxlink", "run", @() maxlink (t.L1, t.L2), "links", true);
  calls(end + 1) = struct ("name", "maxlinkb", "run", @() maxlinkb (t.L1, 0), "links", true);
  calls(end + 1) = struct ("name", "costlink", "run", @() costlink (t.L1, t.L2, t.F), "links", true);
  calls(end + 1) = struct ("name", "costlink_plain", "run", @() costlink_plain (t.L1, t.L2, t.F), "links", true);
  calls(end + 1) = struct ("name", "costlinkb", "run", @() costlinkb (t.L1, t.D, t.Fb, t.e), "links", true);
  calls(end + 1) = struct ("name", "chainsheet", "run", @() chainsheet (t.P, t.S), "links", false);
  calls(end + 1) = struct ("name", "pairgaps", "run", @() pairgaps (t.A, t.B), "links", false);
  calls(end + 1) = struct ("name", "flowtrack", "run", @() tracked (t), "links", false);
end

% flowtrack's results as one column of numbers, its timings left out.
function r = tracked (t)
  [ids, links, info] = flowtrack (t.X, t.frame, t.R, "MaxGap", 1);
  r = [ids; links(:); info.tracks; info.gaps_closed; info.total_cost; info.candidates; info.largest_part; ...
       info.parents(:)];
end
