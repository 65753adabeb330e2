# cmake -DPROGRAM=<exe> [-DARGS=<a;b>] [-DINPUT=<file for the standard input>]
#       -DEXPECT_STATUS=<n> [-DEXPECT_STDOUT=<file>] [-DEXPECT_STDOUT_REGEX=<regex>]
#       [-DEXPECT_STDERR=<regex>] -P run_cli.cmake
#
# Runs a command-line solver once and checks its exit status, its standard
# output (exactly, or against a pattern) and its standard error; with no
# EXPECT_STDERR the standard error must be empty.
set(input_option)
if(DEFINED INPUT)
  set(input_option INPUT_FILE ${INPUT})
endif()
execute_process(COMMAND ${PROGRAM} ${ARGS} ${input_option}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
set(faults)
if(NOT status STREQUAL EXPECT_STATUS)
  list(APPEND faults "exit status ${status}, expected ${EXPECT_STATUS}")
endif()
if(DEFINED EXPECT_STDOUT)
  file(READ ${EXPECT_STDOUT} expected)
  if(NOT out STREQUAL expected)
    list(APPEND faults "standard output differs from ${EXPECT_STDOUT}")
  endif()
endif()
if(DEFINED EXPECT_STDOUT_REGEX AND NOT out MATCHES "${EXPECT_STDOUT_REGEX}")
  list(APPEND faults "standard output does not match ${EXPECT_STDOUT_REGEX}")
endif()
if(DEFINED EXPECT_STDERR)
  if(NOT err MATCHES "${EXPECT_STDERR}")
    list(APPEND faults "standard error does not match ${EXPECT_STDERR}")
  endif()
elseif(NOT err STREQUAL "")
  list(APPEND faults "unexpected standard error")
endif()
if(faults)
  string(REPLACE ";" "\n  " faults "${faults}")
  message(FATAL_ERROR "${PROGRAM} ${ARGS}:\n  ${faults}\n--- standard output:\n${out}--- standard error:\n${err}")
endif()
