# Builds, in the build folder BUILD, a source that includes core headers
# with the core's include directories (it must compile) and one that
# includes a backend header with the same (it must fail, on that header).
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD}" --target layering_core_header
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "a core header does not compile with the core's include directories:\n${out}${err}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${BUILD}" --target layering_backend_header
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(status EQUAL 0)
  message(FATAL_ERROR "a backend header compiles with the core's include directories")
endif()
if(NOT "${out}${err}" MATCHES "backends/shared/crash_recovery.hpp: No such file")
  message(FATAL_ERROR "the backend header's source failed, but not on the header:\n${out}${err}")
endif()
message(STATUS "the core reaches no backend header")
