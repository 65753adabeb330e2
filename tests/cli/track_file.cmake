# cmake -DPROGRAM=<exe> -DINPUT=<csv> -DWORKDIR=<dir> -DEXPECT_STATUS=<n>
#       [-DARGS=<a;b>] [-DEXPECT_FILE=<file>] [-DEXPECT_STDERR=<regex>]
#       [-DVIA_LINK=ON | -DDEVICE=<path>] -P track_file.cmake
#
# Runs flowlink-track from INPUT to a file in WORKDIR and checks the file: the
# expected text on success; on failure no file at all, not even a partial one
# left beside it. An output file of an earlier run is replaced on success and
# kept as it was on failure. VIA_LINK writes through a symbolic link, which
# must stay a link to the replaced file; DEVICE writes to a character device
# (/dev/null), which must stay one.
include(${CMAKE_CURRENT_LIST_DIR}/run_checks.cmake)
file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
set(output ${WORKDIR}/tracks.csv)
file(WRITE ${output} "an older file\n")
set(destination ${output})
if(VIA_LINK)
  set(destination ${WORKDIR}/link.csv)
  file(CREATE_LINK tracks.csv ${destination} SYMBOLIC)
elseif(DEFINED DEVICE)
  set(destination ${DEVICE})
endif()
execute_process(COMMAND ${PROGRAM} ${INPUT} ${destination} ${ARGS}
                OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
set(faults)
check_status("${status}" "${EXPECT_STATUS}")
file(READ ${output} written)
if(DEFINED DEVICE)
  execute_process(COMMAND test -c ${DEVICE} RESULT_VARIABLE device_status)
  if(NOT device_status EQUAL 0)
    list(APPEND faults "${DEVICE} is no character device any more")
  endif()
  set(EXPECT_FILE_TEXT "an older file\n")
endif()
if(VIA_LINK AND NOT IS_SYMLINK ${destination})
  list(APPEND faults "the link was replaced by a file")
endif()
if(DEFINED EXPECT_FILE_TEXT)
  if(NOT written STREQUAL EXPECT_FILE_TEXT)
    list(APPEND faults "writing to ${DEVICE} changed the file beside it")
  endif()
elseif(DEFINED EXPECT_FILE)
  file(READ ${EXPECT_FILE} expected)
  if(NOT written STREQUAL expected)
    list(APPEND faults "the output differs from ${EXPECT_FILE}:\n${written}")
  endif()
elseif(NOT written STREQUAL "an older file\n")
  list(APPEND faults "a failed run changed the output file")
endif()
file(GLOB left ${WORKDIR}/*)
list(REMOVE_ITEM left ${output} ${WORKDIR}/link.csv)
if(left)
  list(APPEND faults "files left behind: ${left}")
endif()
check_stderr("${err}")
if(NOT out STREQUAL "")
  list(APPEND faults "unexpected standard output")
endif()
report_faults("${PROGRAM} ${INPUT} ${ARGS}" "${out}" "${err}")
