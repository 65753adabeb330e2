# cmake -DCXX=<mingw g++> -DNM=<mingw nm> -DSOURCE_DIR=<tree> -DOUT_DIR=<dir> -P win32_compile.cmake
#
# Compiles winbadge's Win32 build (shared logic, Win32 back end, MEX entry)
# with MinGW and checks that the object file calls the desktop's functions.
file(MAKE_DIRECTORY ${OUT_DIR})
foreach(source winbadge win32_window_system winbadge_mex)
  execute_process(
    COMMAND ${CXX} -std=c++20 -Wall -Wextra -Werror -I${SOURCE_DIR}
            -c ${SOURCE_DIR}/tools/winbadge/${source}.cpp -o ${OUT_DIR}/${source}.obj
    RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${source}.cpp does not compile for Win32")
  endif()
endforeach()

execute_process(COMMAND ${NM} -u ${OUT_DIR}/win32_window_system.obj
                OUTPUT_VARIABLE imports RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cannot list the imports of win32_window_system.obj")
endif()
foreach(call EnumWindows InternalGetWindowText LoadIconW LoadImageW SendMessageTimeoutW)
  if(NOT imports MATCHES "__imp_${call}\n")
    message(FATAL_ERROR "win32_window_system.obj does not call ${call}")
  endif()
endforeach()
message(STATUS "winbadge compiles for Win32")
