function fs_fault_checks (kind, normal_folder)
  % fs_fault_checks(kind, normal_folder): the linking tools in a current
  % folder that fails them, run by fs_faults.sh, which sets up the folder.
  %   "unwritable"  the folder cannot be written: every linking tool gives
  %                 "file myasiout1.txt could not open" and the folder is
  %                 left exactly as it was;
  %   "full"        writes fail part-way (a full file system, or a file
  %                 size limit): every linking tool gives a host error,
  %                 "myasiout13.txt" stays the previous call's whole file,
  %                 no temporary file is left, and once there is room again
  %                 the next call writes its own whole file.
  % normal_folder is a writable folder elsewhere, where the same calls are
  % made for reference. After the faults the tools must still work there.
  L1 = [1 2 4 6 100 110];
  L2 = [4 6 7 10 110 120];
  small = {@() maxlink(L1, L2), @() maxlinkb(L1, 0), @() costlink(L1, L2, 3), ...
           @() costlink_plain(L1, L2, 3), @() costlinkb(L1, [0 0 3 4], 1, 1)};
  names = {"maxlink", "maxlinkb", "costlink", "costlink_plain", "costlinkb"};
  here = pwd ();
  [small_results, small_files] = reference (small, normal_folder, here);

  switch (kind)
    case "unwritable"
      before = listing ();
      for k = 1:numel (small)
        expect_error (small{k}, [names{k} ": file myasiout1.txt could not open"]);
        if (! isequal (listing (), before))
          error ("%s changed the unwritable folder", names{k});
        end
      end
      printf ("unwritable folder: all %d linking tools refused, folder unchanged\n", numel (small));

    case "full"
      % Networks too large for the room left, whatever the tool.
      t = reliability_tables (5, 1000);
      large = {@() maxlink(t.L1, t.L2), @() maxlinkb(t.L1, 0), @() costlink(t.L1, t.L2, t.F), ...
               @() costlink_plain(t.L1, t.L2, t.F), @() costlinkb(t.L1, t.D, t.Fb, t.e)};
      for k = 1:numel (small)
        % A small call fits and leaves its whole file ...
        assert (small{k} (), small_results{k});
        previous = fileread ("myasiout13.txt");
        assert (strcmp (previous, small_files{k}), "%s: the small network file differs", names{k});
        % ... a large one fails and leaves the small one's file in place.
        try
          large{k} ();
          error ("%s: a network larger than the room left was solved", names{k});
        catch err
          prefix = [names{k} ": file myasiout13.txt could not be written"];
          if (! strncmp (err.message, prefix, numel (prefix)))
            error ("%s: unexpected error: %s", names{k}, err.message);
          end
        end
        if (! strcmp (fileread ("myasiout13.txt"), previous))
          error ("%s: a failed write changed myasiout13.txt", names{k});
        end
        expect_no_temporaries ();
        printf ("%-15s %s\n", names{k}, err.message);
      end
      % There is room again: the next call writes its own whole file.
      assert (small{1} (), small_results{1});
      assert (strcmp (fileread ("myasiout13.txt"), small_files{1}));

    otherwise
      error ("unknown fault %s", kind);
  end

  % flowtrack writes nothing: the faulty folder does not hinder it.
  before = listing ();
  assert (flowtrack ([0 0; 0.5 0; 3 3], [1; 2; 2], 1), [1; 1; 2]);
  if (! isequal (listing (), before))
    error ("flowtrack changed the current folder");
  end

  % The tools still work, in a folder that can be written.
  cd (normal_folder);
  for k = 1:numel (small)
    assert (small{k} (), small_results{k});
  end
  cd (here);
end

% Results and network files of the calls in a folder that works.
function [results, files] = reference (calls, folder, back)
  cd (folder);
  results = cell (size (calls));
  files = cell (size (calls));
  for k = 1:numel (calls)
    results{k} = calls{k} ();
    files{k} = fileread ("myasiout13.txt");
  end
  cd (back);
end

% Names and contents of the files in the current folder.
function l = listing ()
  d = dir ();
  d = d(! [d.isdir]);
  l = cell (numel (d), 2);
  for k = 1:numel (d)
    l{k, 1} = d(k).name;
    l{k, 2} = fileread (d(k).name);
  end
end
