function expect_no_temporaries ()
  % No temporary network file is left behind in the current folder.
  left = dir ("myasiout13.txt?*");
  if (! isempty (left))
    error ("temporary files left behind: %s", strjoin ({left.name}, ", "));
  end
end
