function determinism_run (out_folder)
  % determinism_run(out_folder): every tool's calls on the tables of a few
  % seeds, each made twice in this process; the two must agree bit for bit
  % (results) and byte for byte (network files). The results and files go
  % to out_folder, so that determinism.sh can compare whole runs made by
  % other processes, in other folders.
  if (! exist (out_folder, "dir"))
    mkdir (out_folder);
  end
  for seed = [11 12 13]
    for points = [30 150]
      calls = reliability_calls (reliability_tables (seed, points));
      for k = 1:numel (calls)
        c = calls(k);
        [first, first_file] = one_call (c);
        [second, second_file] = one_call (c);
        name = sprintf ("%d_%d_%s", seed, points, c.name);
        if (! strcmp (bits (first), bits (second)))
          error ("%s: two calls in a row gave different results", name);
        end
        if (! strcmp (first_file, second_file))
          error ("%s: two calls in a row wrote different network files", name);
        end
        write_bytes (fullfile (out_folder, [name ".result"]), bits (first));
        if (c.links)
          write_bytes (fullfile (out_folder, [name ".network"]), first_file);
        end
      end
    end
  end
end

function [r, file] = one_call (c)
  r = c.run ();
  file = "";
  if (c.links)
    file = fileread ("myasiout13.txt");
  end
end

% The result's size and the bytes of its doubles, as text.
function b = bits (r)
  b = char ([typecast(double (size (r)), "uint8"), typecast(r(:)', "uint8")]);
end

function write_bytes (name, text)
  fid = fopen (name, "w");
  fwrite (fid, text, "char");
  fclose (fid);
end
