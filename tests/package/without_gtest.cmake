# cmake -DSOURCE=<top> -DWORK=<folder> -P without_gtest.cmake
#
# Configures the project as on a machine without GoogleTest: the plain
# configure and the package route succeed with a message, while a build
# that requires the tests (scripts/run.sh test) stops with an error.
foreach(var SOURCE WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "${var} not set")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK})
set(no_gtest -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON)

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/plain ${no_gtest}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configure without GoogleTest failed (${status}):\n${out}\n${err}")
endif()
if(NOT "${out}${err}" MATCHES "GoogleTest not found: the tests are not built")
  message(FATAL_ERROR "configure without GoogleTest said nothing about the tests:\n${out}\n${err}")
endif()
if(EXISTS ${WORK}/plain/CTestTestfile.cmake)
  message(FATAL_ERROR "configure without GoogleTest still set up tests")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} --build ${WORK}/plain --target octave_package
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the package route without GoogleTest failed (${status}):\n${out}\n${err}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE} -B ${WORK}/required ${no_gtest} -DFLOWLINK_REQUIRE_TESTS=ON
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "configure with FLOWLINK_REQUIRE_TESTS=ON passed without GoogleTest")
endif()
if(NOT err MATCHES "GoogleTest not found, and FLOWLINK_REQUIRE_TESTS is on")
  message(FATAL_ERROR "configure with FLOWLINK_REQUIRE_TESTS=ON failed for another reason:\n${err}")
endif()
file(REMOVE_RECURSE ${WORK})
message(STATUS "without GoogleTest: plain configure and package route pass, a required test build stops")
