# Configures SOURCE into WORK as the core alone (PELIKENT_BACKEND=fake) where
# pkg-config knows no module at all, as on a machine without GTK, and
# expects it to succeed with the core's tests and no program.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/no-modules")
set(ENV{PKG_CONFIG_LIBDIR} "${WORK}/no-modules")
set(ENV{PKG_CONFIG_PATH} "")
execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${SOURCE}" -B "${WORK}/build" -DPELIKENT_BACKEND=fake
          -DPELIKENT_BUILD_BENCHMARKS=OFF
  RESULT_VARIABLE status
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
set(targets "")
if(status EQUAL 0)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${WORK}/build" --target help
                  OUTPUT_VARIABLE targets ERROR_QUIET)
endif()
file(REMOVE_RECURSE "${WORK}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the core alone does not configure without GTK:\n${err}")
endif()
if(NOT targets MATCHES "core_tests")
  message(FATAL_ERROR "the core alone has no core_tests target:\n${targets}")
endif()
if(targets MATCHES "\\.\\.\\. pelikent\n" OR targets MATCHES "pelikent_gtk")
  message(FATAL_ERROR "the core alone still makes the program or the GTK backend:\n${targets}")
endif()
message(STATUS "the core configures alone, without GTK")
