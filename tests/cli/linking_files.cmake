# cmake -DOCTAVE=<octave-cli> -DMEX_DIR=<dir> -DMAXFLOW=<exe> -DMINCOST=<exe>
#       -DWORKDIR=<dir> -P linking_files.cmake
#
# The network files that maxlink and costlink leave behind, solved by the
# command-line solvers: the max-flow value must be maxlink's result, and the
# min-cost file must solve.
file(REMOVE_RECURSE ${WORKDIR})
file(MAKE_DIRECTORY ${WORKDIR})
set(script [=[
rand ("seed", 3); randn ("seed", 3);
P = rand (40, 2) * 20; Q = P + 0.6 * randn (40, 2); R = Q + 0.6 * randn (40, 2);
[i, j] = find (pairgaps (P, Q) < 2.5); L1 = [P(i, :), Q(j, :), 100 + i, 100 + j];
[i, j] = find (pairgaps (Q, R) < 2.5); L2 = [Q(i, :), R(j, :), 100 + i, 100 + j];
r = maxlink (L1, L2);
copyfile ("myasiout13.txt", "maxlink_network.txt");
fid = fopen ("maxlink_value.txt", "w"); fprintf (fid, "%d\n", r(1)); fclose (fid);
c = costlink (L1, L2, 3 * floor (r(1) / 3));
copyfile ("myasiout13.txt", "costlink_network.txt");
]=])
execute_process(COMMAND ${OCTAVE} --no-init-file --no-site-file --no-history --quiet
                        --eval "addpath('${MEX_DIR}'); ${script}"
                WORKING_DIRECTORY ${WORKDIR} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the linking tools failed (status ${status})")
endif()
file(READ ${WORKDIR}/maxlink_value.txt value)
string(STRIP "${value}" value)
if(value LESS 3)
  message(FATAL_ERROR "the test links give a flow of ${value}: too small to test anything")
endif()

execute_process(COMMAND ${MAXFLOW} maxlink_network.txt WORKING_DIRECTORY ${WORKDIR}
                OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "^s ${value}\n(f [0-9]+ [0-9]+ [0-9]+\n)+$")
  message(FATAL_ERROR "flowlink-maxflow on maxlink's file (status ${status}), expected s ${value}:\n${out}")
endif()
execute_process(COMMAND ${MINCOST} costlink_network.txt WORKING_DIRECTORY ${WORKDIR}
                OUTPUT_VARIABLE out RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR NOT out MATCHES "^s -?[0-9]+\n(f [0-9]+ [0-9]+ [0-9]+\n)+$")
  message(FATAL_ERROR "flowlink-mincost on costlink's file (status ${status}):\n${out}")
endif()
message(STATUS "maxlink's and costlink's files solve; flow value ${value}")
