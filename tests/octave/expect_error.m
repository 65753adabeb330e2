function expect_error (f, expected)
  % expect_error(f, expected): calling f() must raise an error whose message
  % is exactly expected (the host puts the tool's name in front).
  try
    f ();
  catch err
    if (! strcmp (err.message, expected))
      error ("expected error \"%s\", got \"%s\"", expected, err.message);
    end
    return;
  end
  error ("expected error \"%s\", got none", expected);
end
