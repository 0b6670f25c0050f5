# The NSIS installer (per user, pelikent.nsi).
#   pelikent_nsis_installer(<target> OUTPUT <file> VERSION <x.y.z> PROGRAM <exe>
#                           [FILES <file or $<TARGET_FILE:…>>…] [DEPENDS …] [ALL])
# builds one from the given program and files; the build makes this
# version's, and the windows layer an older one to upgrade from.
find_program(PELIKENT_MAKENSIS NAMES makensis)
if(NOT PELIKENT_MAKENSIS)
  message(STATUS "makensis not found: no NSIS installer")
  return()
endif()

function(pelikent_nsis_installer target)
  cmake_parse_arguments(N "ALL" "OUTPUT;VERSION;PROGRAM" "FILES;DEPENDS" ${ARGN})
  pelikent_installer_version(pelikent_nsis_installer "${N_VERSION}" major minor)
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(install_lines "File \"/oname=${PELIKENT_EXE_NAME}\" \"${N_PROGRAM}\"\n")
  set(uninstall_lines "Delete \"$INSTDIR\\${PELIKENT_EXE_NAME}\"\n")
  foreach(file IN LISTS N_FILES)
    string(APPEND install_lines "File \"${file}\"\n")
    # The name alone ($<TARGET_FILE_NAME:…> for targets, the last part otherwise).
    if(file MATCHES "^\\$<TARGET_FILE:(.+)>$")
      set(name "$<TARGET_FILE_NAME:${CMAKE_MATCH_1}>")
    else()
      get_filename_component(name "${file}" NAME)
    endif()
    string(APPEND uninstall_lines "Delete \"$INSTDIR\\${name}\"\n")
  endforeach()
  # The uninstaller as the installer carries it is kept beside the build's
  # files (<target>/uninstall.exe), so that its signature can be checked.
  set(uninstaller_copy "cp \"%1\" \"${generated}/uninstall.exe\"")
  set(signing_lines "")
  set(environment)
  if(PELIKENT_SIGNING)
    # The uninstaller is signed when makensis has written it and before it
    # is packed, the installer once it is whole: each signature covers the
    # final bytes. A failed signing fails makensis (and sign.sh removes the file).
    set(sign "bash \"${PELIKENT_SIGN_SCRIPT}\" \"%1\"")
    string(APPEND signing_lines "!define PELIKENT_SIGN_INSTALLER '${sign}'\n")
    set(uninstaller_copy "${sign} && ${uninstaller_copy}")
    set(environment "${CMAKE_COMMAND}" -E env ${PELIKENT_SIGNING_ENVIRONMENT})
  endif()
  string(APPEND signing_lines "!define PELIKENT_FINALIZE_UNINSTALLER '${uninstaller_copy}'\n")

  file(GENERATE OUTPUT "${generated}/installer_files.nsh" CONTENT "${install_lines}")
  file(GENERATE OUTPUT "${generated}/installer_uninstall_files.nsh" CONTENT "${uninstall_lines}")
  file(GENERATE OUTPUT "${generated}/installer_settings.nsh" CONTENT
"!define PELIKENT_PRODUCT_NAME \"${PELIKENT_INSTALLER_PRODUCT_NAME}\"
!define PELIKENT_COMPANY \"${PELIKENT_INSTALLER_COMPANY}\"
!define PELIKENT_COPYRIGHT \"${PELIKENT_COPYRIGHT}\"
!define PELIKENT_IDENTIFIER \"${PELIKENT_INSTALLER_IDENTIFIER}\"
!define PELIKENT_VERSION \"${N_VERSION}\"
!define PELIKENT_VERSION_MAJOR ${major}
!define PELIKENT_VERSION_MINOR ${minor}
!define PELIKENT_EXE \"${PELIKENT_EXE_NAME}\"
!define PELIKENT_OUTFILE \"${N_OUTPUT}\"
${signing_lines}")

  set(source "${PELIKENT_INSTALLER_SOURCE_DIR}/pelikent.nsi")
  add_custom_command(
    OUTPUT "${N_OUTPUT}"
    BYPRODUCTS "${generated}/uninstall.exe"
    COMMAND "${CMAKE_COMMAND}" -E rm -f "${N_OUTPUT}" "${generated}/uninstall.exe"
    COMMAND ${environment} "${PELIKENT_MAKENSIS}" -V2 -INPUTCHARSET UTF8 "-X!addincludedir ${generated}" "${source}"
    DEPENDS "${N_PROGRAM}" "${source}" "${generated}/installer_files.nsh"
            "${generated}/installer_uninstall_files.nsh" "${generated}/installer_settings.nsh"
            ${N_FILES} ${N_DEPENDS} ${PELIKENT_SIGNING_INPUTS}
    COMMENT "Building the installer ${N_OUTPUT}"
    VERBATIM)
  pelikent_installer_target(${target} "${N_OUTPUT}" ${N_ALL})
endfunction()

set(installer "${CMAKE_BINARY_DIR}/pelikent-${PROJECT_VERSION}-kurulum.exe")
set(PELIKENT_INSTALLER_FILE "${installer}" CACHE INTERNAL "The installer this build makes")
pelikent_nsis_installer(pelikent_installer ALL OUTPUT "${installer}" VERSION "${PROJECT_VERSION}"
                        PROGRAM "${PELIKENT_INSTALLER_PROGRAM}" FILES ${PELIKENT_INSTALLER_EXTRA_FILES}
                        DEPENDS pelikent_program)
