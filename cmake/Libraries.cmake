# pelikent_find_library(<name> PKG <pkg-config module> HEADER <header> NAMES <library>...
#                       [REQUIRED])
#
# Finds a C library as the imported target pelikent::<name>: through
# pkg-config where the build has it (a cross build points PKG_CONFIG_LIBDIR at
# the target's modules), otherwise by its header and library file under the
# search roots (CMAKE_FIND_ROOT_PATH in a cross build). Sets
# PELIKENT_<NAME>_FOUND in the caller; without REQUIRED a missing library
# only leaves the target undefined, for a cross target that lacks it.
function(pelikent_find_library name)
  cmake_parse_arguments(L "REQUIRED" "PKG;HEADER" "NAMES" ${ARGN})
  string(TOUPPER "${name}" upper)
  set(found_var PELIKENT_${upper}_FOUND)
  if(TARGET pelikent::${name})
    set(${found_var} TRUE PARENT_SCOPE)
    return()
  endif()

  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND AND L_PKG)
    pkg_check_modules(PELIKENT_PC_${upper} QUIET IMPORTED_TARGET GLOBAL ${L_PKG})
    if(PELIKENT_PC_${upper}_FOUND)
      add_library(pelikent::${name} ALIAS PkgConfig::PELIKENT_PC_${upper})
      set(${found_var} TRUE PARENT_SCOPE)
      return()
    endif()
  endif()

  find_path(PELIKENT_${upper}_INCLUDE_DIR NAMES ${L_HEADER})
  find_library(PELIKENT_${upper}_LIBRARY NAMES ${L_NAMES})
  if(PELIKENT_${upper}_INCLUDE_DIR AND PELIKENT_${upper}_LIBRARY)
    add_library(pelikent::${name} UNKNOWN IMPORTED GLOBAL)
    set_target_properties(pelikent::${name} PROPERTIES
      IMPORTED_LOCATION "${PELIKENT_${upper}_LIBRARY}"
      INTERFACE_INCLUDE_DIRECTORIES "${PELIKENT_${upper}_INCLUDE_DIR}")
    set(${found_var} TRUE PARENT_SCOPE)
    return()
  endif()

  set(${found_var} FALSE PARENT_SCOPE)
  if(L_REQUIRED)
    message(FATAL_ERROR "${name} not found: neither pkg-config module ${L_PKG} nor "
                        "${L_HEADER} with library ${L_NAMES}")
  endif()
endfunction()

# pelikent_find_nlohmann_json()
#
# nlohmann/json (Debian's nlohmann-json3-dev) as pelikent::nlohmann_json.
# Header-only and free of any platform's headers, so a cross build takes
# the build machine's copy: its folder alone is linked into the build tree
# and put on the include path (never the build machine's whole include
# folder, whose C library headers are not the target's).
function(pelikent_find_nlohmann_json)
  if(TARGET pelikent::nlohmann_json)
    return()
  endif()
  if(NOT CMAKE_CROSSCOMPILING)
    find_package(nlohmann_json 3.10 CONFIG QUIET)
    if(TARGET nlohmann_json::nlohmann_json)
      add_library(pelikent::nlohmann_json ALIAS nlohmann_json::nlohmann_json)
      return()
    endif()
  endif()
  find_path(PELIKENT_NLOHMANN_JSON_DIR nlohmann/json.hpp PATHS /usr/include /usr/local/include
            NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
  if(NOT PELIKENT_NLOHMANN_JSON_DIR)
    message(FATAL_ERROR "nlohmann/json.hpp not found: install nlohmann-json3-dev")
  endif()
  set(headers "${CMAKE_BINARY_DIR}/header-only")
  file(MAKE_DIRECTORY "${headers}")
  file(CREATE_LINK "${PELIKENT_NLOHMANN_JSON_DIR}/nlohmann" "${headers}/nlohmann" SYMBOLIC)
  add_library(pelikent::nlohmann_json INTERFACE IMPORTED GLOBAL)
  set_target_properties(pelikent::nlohmann_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${headers}")
endfunction()
