function memory_checks (kind)
  % memory_checks(kind): large calls of every tool under an address-space
  % limit, run by memory_limit.sh.
  %   "probe"  makes the tables and prints the most address space used so
  %            far (kB), from which the script sets the limit;
  %   "check"  under the limit: every large call fails with a host error
  %            about memory that the tool raised, leaves no temporary file,
  %            and the next small call of the same tool gives its result.
  n = 1e6;
  x = (1:n)';
  % A million two-link chains, each of three points of its own.
  L1 = [x, x, x + 0.5, x, 100 * ones(n, 2)];
  L2 = [x + 0.5, x, x + 1, x, 100 * ones(n, 2)];
  D = [zeros(n, 2), ones(n, 2)];
  % Two million links of chainsheet, each between points of their own.
  y = (1:2 * n)';
  P = [y, y, y + 1, y];
  A = zeros (3e4, 1);
  % flowtrack: a million detections in two frames, about twenty candidate
  % links each.
  T = [[x; x] / 10, zeros(2 * n, 1)];
  frame = [ones(n, 1); 2 * ones(n, 1)];
  if (strcmp (kind, "probe"))
    printf ("%d\n", address_space_kb ());
    return;
  end

  s1 = [1 2 4 6 100 110];
  s2 = [4 6 7 10 110 120];
  cases = {
    "maxlink",        @() maxlink(L1, L2),            @() maxlink(s1, s2),                [3 0 0 0 0 0]
    "maxlinkb",       @() maxlinkb(L1, 0),            @() maxlinkb(s1, 0),                [1 0 0 0 0 0]
    "costlink",       @() costlink(L1, L2, 3),        @() costlink(s1, s2, 3)(1:8),       [2 1 6 4 6 4 10 7]
    "costlink_plain", @() costlink_plain(L1, L2, 3),  @() costlink_plain(s1, s2, 3)(1:8), [2 1 6 4 6 4 10 7]
    "costlinkb",      @() costlinkb(L1, D, 0, 1),     @() costlinkb(s1, [0 0 3 4], 1, 1)(1:4), [2 1 6 4]
    "chainsheet",     @() chainsheet(P, []),          @() chainsheet([0.1 0.2 0.15 0.25], [])(:, 1)', [0 0.1 0.2 0.15 0.25 0 0 0]
    "pairgaps",       @() pairgaps(A, A),             @() pairgaps([0 0], [3 4]),         5
    "flowtrack",      @() flowtrack(T, frame, 1),     @() flowtrack([0 0; 0.5 0], [1; 2], 1), [1; 1]
  };
  % Load every MEX file before the large calls: what those leave mapped
  % must not keep a later tool from being loaded at all.
  for k = 1:rows (cases)
    cases{k, 3} ();
  end
  for k = 1:rows (cases)
    name = cases{k, 1};
    try
      cases{k, 2} ();
      error ("%s: the large call did not fail under the address-space limit", name);
    catch err
      if (! strncmp (err.message, [name ": "], numel (name) + 2) || isempty (strfind (err.message, "memory"))
          || ! isempty (strfind (err.message, [name ": " name ": "])))
        error ("%s: expected a host error about memory, got: %s", name, err.message);
      end
    end
    expect_no_temporaries ();
    if (! isequal (cases{k, 3} (), cases{k, 4}))
      error ("%s: the next small call went wrong", name);
    end
    printf ("%-15s %s\n", name, err.message);
  end
end

function kb = address_space_kb ()
  status = fileread ("/proc/self/status");
  kb = str2double (regexp (status, 'VmPeak:\s*(\d+)', "tokens", "once"){1});
end
