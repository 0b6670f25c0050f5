# Programs that run while building (the asset packer, the permission
# resolver). A native build defines them in place; a cross build builds them
# for the build machine in a project of their own (shell/tools/host) and
# knows them here as imported programs of the same names.
function(pelikent_host_tool name)
  if(NOT CMAKE_CROSSCOMPILING)
    message(FATAL_ERROR "pelikent_host_tool(${name}) is for cross builds")
  endif()
  if(NOT TARGET pelikent_host_tools)
    include(ExternalProject)
    set(PELIKENT_HOST_CXX "c++" CACHE STRING "Cross builds: the build machine's C++ compiler, for the build-time tools")
    set(PELIKENT_HOST_CC "cc" CACHE STRING "Cross builds: the build machine's C compiler, for the build-time tools")
    ExternalProject_Add(pelikent_host_tools
      SOURCE_DIR "${PROJECT_SOURCE_DIR}/shell/tools/host"
      BINARY_DIR "${CMAKE_BINARY_DIR}/host-tools"
      CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release
                 -DCMAKE_C_COMPILER=${PELIKENT_HOST_CC} -DCMAKE_CXX_COMPILER=${PELIKENT_HOST_CXX}
      INSTALL_COMMAND ""
      BUILD_ALWAYS ON
      BUILD_BYPRODUCTS "${CMAKE_BINARY_DIR}/host-tools/pelikent_pack_assets"
                       "${CMAKE_BINARY_DIR}/host-tools/pelikent_resolve_tables")
  endif()
  add_executable(${name} IMPORTED GLOBAL)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${CMAKE_BINARY_DIR}/host-tools/${name}")
  add_dependencies(${name} pelikent_host_tools)
endfunction()
