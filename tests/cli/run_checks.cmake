# The checks that the command-line test scripts share. Each adds what it
# finds wrong to the list `faults` of the script that calls it.

# check_status(<status> <expected>)
function(check_status status expected)
  if(NOT status STREQUAL expected)
    list(APPEND faults "exit status ${status}, expected ${expected}")
    set(faults "${faults}" PARENT_SCOPE)
  endif()
endfunction()

# check_stderr(<text>): the standard error matches the script's EXPECT_STDERR
# where it has one, and is empty where it has none.
function(check_stderr text)
  if(DEFINED EXPECT_STDERR)
    if(NOT text MATCHES "${EXPECT_STDERR}")
      list(APPEND faults "standard error does not match ${EXPECT_STDERR}")
    endif()
  elseif(NOT text STREQUAL "")
    list(APPEND faults "unexpected standard error")
  endif()
  set(faults "${faults}" PARENT_SCOPE)
endfunction()

# report_faults(<run> <stdout> <stderr>): fails the script when it found
# faults, naming the run and showing both outputs.
function(report_faults run out err)
  if(faults)
    string(REPLACE ";" "\n  " faults "${faults}")
    message(FATAL_ERROR "${run}:\n  ${faults}\n--- standard output:\n${out}--- standard error:\n${err}")
  endif()
endfunction()
