# Configures SOURCE into WORK as the core alone where no program of the
# system's folders can be found (the compilers and make named outright), and
# expects the configure to fail on the scripts layer's browser: a layer whose
# tool is missing stops the build, it does not quietly leave the layer out.
file(REMOVE_RECURSE "${WORK}")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}" -DPELIKENT_BACKEND=fake -DPELIKENT_BUILD_BENCHMARKS=OFF
          "-DCMAKE_IGNORE_PATH=/usr/bin;/bin;/usr/local/bin;/usr/sbin;/sbin"
          "-DCMAKE_MAKE_PROGRAM=${MAKE}" "-DCMAKE_C_COMPILER=${CC}" "-DCMAKE_CXX_COMPILER=${CXX}"
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
file(REMOVE_RECURSE "${WORK}")
if(status EQUAL 0)
  message(FATAL_ERROR "the tree configured with node and chromium out of reach:\n${out}")
endif()
string(REGEX REPLACE "[ \t\r\n]+" " " said "${err}")
if(NOT said MATCHES "node or chromium is missing")
  message(FATAL_ERROR "the configure failed, but not on the missing browser:\n${err}")
endif()
message(STATUS "refused as expected: a layer's tool is missing")
