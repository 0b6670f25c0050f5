# Configures SOURCE into WORK with a backend that does not exist and expects
# the configure step to fail, naming the backend and every known one (KNOWN, as "a, b").
file(REMOVE_RECURSE "${WORK}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}" -DPELIKENT_BACKEND=cocoa
          -DPELIKENT_BUILD_TESTS=OFF -DPELIKENT_BUILD_BENCHMARKS=OFF
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
file(REMOVE_RECURSE "${WORK}")
if(status EQUAL 0)
  message(FATAL_ERROR "configure with PELIKENT_BACKEND=cocoa succeeded:\n${out}")
endif()
string(REGEX REPLACE "[ \t\r\n]+" " " said "${err}")
if(NOT said MATCHES "PELIKENT_BACKEND=cocoa is not a backend of this tree")
  message(FATAL_ERROR "configure failed, but not on the backend:\n${err}")
endif()
if(KNOWN STREQUAL "")
  message(FATAL_ERROR "the build knows no backend")
endif()
if(NOT said MATCHES "known backends: ${KNOWN}")
  message(FATAL_ERROR "the refusal does not list the known backends (${KNOWN}):\n${err}")
endif()
message(STATUS "refused as expected: ${said}")
