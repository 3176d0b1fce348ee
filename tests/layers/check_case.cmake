# Runs cmake/check_layers.cmake on one tree of tests/layers/ and judges it:
# a tree with expected-faults.txt must fail with exactly those faults (one
# a line, in the check's words), a tree without it must pass.
# Usage: cmake -DCHECK=... -DTREE=... -DSTAMP=... -P check_case.cmake
cmake_minimum_required(VERSION 3.20)
file(REMOVE ${STAMP})
execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${TREE} -DSTAMP=${STAMP} -P ${CHECK}
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
# The faults as the check lists them: "  layer/file:line: what".
string(REGEX MATCHALL "[a-z]+/[A-Za-z0-9_.]+:[0-9]+: [^\n]*" got "${err}")
if(EXISTS ${TREE}/expected-faults.txt)
  file(STRINGS ${TREE}/expected-faults.txt want)
  if(status EQUAL 0 OR EXISTS ${STAMP})
    message(FATAL_ERROR "the check passed a tree that breaks the rules:\n${want}")
  endif()
  if(NOT got STREQUAL want)
    list(JOIN want "\n  " want_text)
    list(JOIN got "\n  " got_text)
    message(FATAL_ERROR "faults expected:\n  ${want_text}\nfaults found:\n  ${got_text}\n${err}")
  endif()
elseif(NOT status EQUAL 0 OR NOT EXISTS ${STAMP})
  message(FATAL_ERROR "the check refused a tree that keeps the rules:\n${err}")
endif()
