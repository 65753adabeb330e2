function concurrent_worker (kind, reference_file, seed, rounds, go_file)
  % concurrent_worker(kind, reference_file, ...): one Octave of
  % concurrent.sh.
  %   concurrent_worker("reference", file, seeds): makes the linking calls
  %     of reliability_calls on the tables of every seed, alone, and saves
  %     their results and network files to file;
  %   concurrent_worker("worker", file, seed, rounds, go_file): once
  %     go_file exists, makes the calls of its seed `rounds` times in the
  %     current folder, which other workers share. Every result must equal
  %     the reference, and the network file read after each call must be
  %     one whole network of one of the reference calls (this call's or
  %     another worker's).
  switch (kind)
    case "reference"
      seeds = seed;
      results = cell (numel (seeds), 0);
      files = {};
      for k = 1:numel (seeds)
        calls = linking_calls (seeds(k));
        for j = 1:numel (calls)
          results{k, j} = calls(j).run ();
          files{end + 1} = fileread ("myasiout13.txt");
        end
      end
      save ("-binary", reference_file, "seeds", "results", "files");

    case "worker"
      ref = load (reference_file);
      row = find (ref.seeds == seed);
      calls = linking_calls (seed);
      while (! exist (go_file, "file"))
        pause (0.01);
      end
      started = time ();
      for n = 1:rounds
        for j = 1:numel (calls)
          r = calls(j).run ();
          if (! isequal (r, ref.results{row, j}))
            error ("seed %d, round %d: %s gave another result than alone", seed, n, calls(j).name);
          end
          text = fileread ("myasiout13.txt");
          if (! any (strcmp (text, ref.files)))
            error ("seed %d, round %d: after %s, myasiout13.txt is no whole network of any call", ...
                   seed, n, calls(j).name);
          end
        end
      end
      printf ("seed %d: %d calls from %.2f to %.2f s, each as alone\n", seed, rounds * numel (calls), ...
              mod (started, 100), mod (time (), 100));

    otherwise
      error ("unknown kind %s", kind);
  end
end

function calls = linking_calls (seed)
  calls = reliability_calls (reliability_tables (seed, 60));
  calls = calls([calls.links]);
end
