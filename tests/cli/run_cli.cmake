# cmake -DPROGRAM=<exe> [-DARGS=<a;b>] [-DINPUT=<file for the standard input>]
#       -DEXPECT_STATUS=<n> [-DEXPECT_STDOUT=<file>] [-DEXPECT_STDOUT_REGEX=<regex>]
#       [-DEXPECT_STDERR=<regex>] -P run_cli.cmake
#
# Runs a command-line solver once and checks its exit status, its standard
# output (exactly, or against a pattern) and its standard error; with no
# EXPECT_STDERR the standard error must be empty.
include(${CMAKE_CURRENT_LIST_DIR}/run_checks.cmake)
set(input_option)
if(DEFINED INPUT)
  set(input_option INPUT_FILE ${INPUT})
endif()
execute_process(COMMAND ${PROGRAM} ${ARGS} ${input_option}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
set(faults)
check_status("${status}" "${EXPECT_STATUS}")
if(DEFINED EXPECT_STDOUT)
  file(READ ${EXPECT_STDOUT} expected)
  if(NOT out STREQUAL expected)
    list(APPEND faults "standard output differs from ${EXPECT_STDOUT}")
  endif()
endif()
if(DEFINED EXPECT_STDOUT_REGEX AND NOT out MATCHES "${EXPECT_STDOUT_REGEX}")
  list(APPEND faults "standard output does not match ${EXPECT_STDOUT_REGEX}")
endif()
check_stderr("${err}")
report_faults("${PROGRAM} ${ARGS}" "${out}" "${err}")
