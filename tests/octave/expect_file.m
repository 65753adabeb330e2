function expect_file (name, lines)
  % expect_file(name, lines): the file holds exactly these lines, each ended
  % by a newline.
  text = fileread (name);
  expected = [strjoin(lines, "\n"), "\n"];
  if (! strcmp (text, expected))
    error ("file %s differs:\n--- got\n%s--- expected\n%s", name, text, expected);
  end
end
