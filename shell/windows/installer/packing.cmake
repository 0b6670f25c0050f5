# Steps both installers' builds take alike.

# pelikent_packed_copy(<output> FROM <file> DEPENDS <file or target>… COMMENT <text>)
# makes <output>, a file as the installers carry it: <file> without its
# debugging information and symbols (the build folder keeps them), signed
# when signing, before anything packs it.
function(pelikent_packed_copy output)
  cmake_parse_arguments(P "" "FROM;COMMENT" "DEPENDS" ${ARGN})
  get_filename_component(folder "${output}" DIRECTORY)
  set(sign)
  if(PELIKENT_SIGNING)
    set(sign COMMAND "${CMAKE_COMMAND}" -E env ${PELIKENT_SIGNING_ENVIRONMENT} bash "${PELIKENT_SIGN_SCRIPT}" "${output}")
  endif()
  add_custom_command(
    OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${folder}"
    COMMAND "${CMAKE_STRIP}" --strip-all -o "${output}" "${P_FROM}"
    ${sign}
    DEPENDS ${P_DEPENDS} ${PELIKENT_SIGNING_INPUTS}
    COMMENT "${P_COMMENT}"
    VERBATIM)
endfunction()

# pelikent_installer_version(<function> <version> [<major variable> <minor variable>])
# stops the configuration unless <version> is x.y.z, as the installers'
# version blocks take it, and gives its first two numbers.
function(pelikent_installer_version caller version)
  if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
    message(FATAL_ERROR "${caller}: the version \"${version}\" is not x.y.z")
  endif()
  if(ARGC GREATER 2)
    set(${ARGV2} ${CMAKE_MATCH_1} PARENT_SCOPE)
    set(${ARGV3} ${CMAKE_MATCH_2} PARENT_SCOPE)
  endif()
endfunction()

# pelikent_installer_target(<target> <installer> <in all>): the target that
# builds <installer>, part of `all` when <in all> is true.
function(pelikent_installer_target target installer in_all)
  set(all)
  if(in_all)
    set(all ALL)
  endif()
  add_custom_target(${target} ${all} DEPENDS "${installer}")
endfunction()
