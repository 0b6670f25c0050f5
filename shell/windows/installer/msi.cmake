# The Windows Installer package (per machine, pelikent.wxs.in), built with
# Debian's wixl (msitools) by build_msi.sh.
#   pelikent_msi(<target> OUTPUT <file> VERSION <x.y.z> PROGRAM <exe>
#                [FILES <file or $<TARGET_FILE:…>>…] [DEPENDS …] [ALL])
# builds one from the given program and files; the build makes this
# version's, and the windows layer an older one to upgrade from.
find_program(PELIKENT_WIXL NAMES wixl)
find_program(PELIKENT_MSIBUILD NAMES msibuild)
if(NOT PELIKENT_WIXL OR NOT PELIKENT_MSIBUILD)
  message(STATUS "wixl or msibuild not found (Debian: wixl, msitools): no MSI")
  return()
endif()

# Every version of Pelikent is this one product to Windows Installer: never
# change it, or a new version installs beside the old one instead of over it.
set(PELIKENT_MSI_UPGRADE_CODE "C403F2D2-6A07-4D8B-A6FF-B6F402D043F5" CACHE INTERNAL "")
set(PELIKENT_WEBVIEW2_CLIENT "Microsoft\\EdgeUpdate\\Clients\\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}" CACHE INTERNAL "")

# The package's Turkish texts (build_msi.sh reads them from a file: they
# hold semicolons): the entry's publisher (the version block's CompanyName),
# why a newer version is not replaced, and the install log's note when the
# WebView2 Runtime is missing.
set(PELIKENT_MSI_TEXTS_FILE "${CMAKE_CURRENT_BINARY_DIR}/msi_texts.env" CACHE INTERNAL "")
file(WRITE "${PELIKENT_MSI_TEXTS_FILE}"
"PELIKENT_MSI_MANUFACTURER=${PELIKENT_INSTALLER_COMPANY}
PELIKENT_MSI_NEWER_INSTALLED=Bu bilgisayarda Pelikent'in daha yeni bir sürümü kurulu; bu sürüm onun yerine kurulmaz.
PELIKENT_MSI_WEBVIEW2_MISSING=Pelikent, Microsoft Edge WebView2 Çalışma Zamanı (WebView2 Runtime) ile çalışır; bu bilgisayarda bulunamadı. Kurulum sürüyor: Microsoft'un WebView2 Runtime kurulum programını (Evergreen Bootstrapper) https://go.microsoft.com/fwlink/p/?LinkId=2124703 adresinden indirip kurun.
")

# The custom action's library as the package carries it (signed when signing).
set(question "${CMAKE_CURRENT_BINARY_DIR}/msi-question/pelikent-msi-question.dll")
pelikent_packed_copy("${question}" FROM "${pelikent_msi_question}" DEPENDS ${pelikent_msi_question_depends}
                     COMMENT "Copying the MSI's WebView2 question")
add_custom_target(pelikent_msi_question_packed DEPENDS "${question}")
set(PELIKENT_MSI_QUESTION "${question}" CACHE INTERNAL "")

function(pelikent_msi target)
  cmake_parse_arguments(M "ALL" "OUTPUT;VERSION;PROGRAM" "FILES;DEPENDS" ${ARGN})
  pelikent_installer_version(pelikent_msi "${M_VERSION}")
  set(generated "${CMAKE_CURRENT_BINARY_DIR}/${target}")
  set(PELIKENT_MSI_COMPONENTS "")
  set(PELIKENT_MSI_COMPONENT_REFS "")
  set(index 0)
  foreach(file IN LISTS M_FILES)
    math(EXPR index "${index} + 1")
    string(APPEND PELIKENT_MSI_COMPONENTS
      "          <Component Id=\"Beside${index}\" Guid=\"*\" Win64=\"yes\">\n"
      "            <File Id=\"Beside${index}\" Source=\"$<PATH:RELATIVE_PATH,${file},${generated}>\" KeyPath=\"yes\"/>\n"
      "          </Component>\n")
    string(APPEND PELIKENT_MSI_COMPONENT_REFS "      <ComponentRef Id=\"Beside${index}\"/>\n")
  endforeach()
  # wixl takes no letter outside code page 1252: build_msi.sh puts the Turkish texts in.
  set(PELIKENT_MSI_TURKISH_TEXT "-")
  set(icon "${PROJECT_SOURCE_DIR}/shell/icons/icon.ico")
  # wixl takes paths only relative to the .wxs's folder.
  file(RELATIVE_PATH PELIKENT_ICON_FILE "${generated}" "${icon}")
  file(RELATIVE_PATH PELIKENT_MSI_QUESTION_FILE "${generated}" "${PELIKENT_MSI_QUESTION}")
  configure_file("${PELIKENT_INSTALLER_SOURCE_DIR}/pelikent.wxs.in" "${generated}/pelikent.wxs.in" @ONLY)
  file(GENERATE OUTPUT "${generated}/pelikent.wxs" INPUT "${generated}/pelikent.wxs.in")

  set(environment)
  if(PELIKENT_SIGNING)
    set(environment ${PELIKENT_SIGNING_ENVIRONMENT})
  endif()
  add_custom_command(
    OUTPUT "${M_OUTPUT}"
    COMMAND "${CMAKE_COMMAND}" -E env ${environment}
            bash "${PELIKENT_INSTALLER_SOURCE_DIR}/build_msi.sh" "${M_OUTPUT}" "${generated}/pelikent.wxs"
            "${M_VERSION}" "${M_PROGRAM}" "${PELIKENT_MSI_TEXTS_FILE}"
    DEPENDS "${M_PROGRAM}" "${PELIKENT_MSI_TEXTS_FILE}" "${generated}/pelikent.wxs" "${PELIKENT_INSTALLER_SOURCE_DIR}/build_msi.sh"
            "${PELIKENT_INSTALLER_SOURCE_DIR}/summary_codepage.py"
            "${icon}" ${M_FILES} ${M_DEPENDS} ${PELIKENT_SIGNING_INPUTS}
            "${PELIKENT_MSI_QUESTION}" pelikent_msi_question_packed
    COMMENT "Building the Windows Installer package ${M_OUTPUT}"
    VERBATIM)
  pelikent_installer_target(${target} "${M_OUTPUT}" ${M_ALL})
endfunction()

set(msi "${CMAKE_BINARY_DIR}/pelikent-${PROJECT_VERSION}.msi")
set(PELIKENT_MSI_FILE "${msi}" CACHE INTERNAL "The Windows Installer package this build makes")
pelikent_msi(pelikent_msi ALL OUTPUT "${msi}" VERSION "${PROJECT_VERSION}"
             PROGRAM "${PELIKENT_INSTALLER_PROGRAM}" FILES ${PELIKENT_INSTALLER_EXTRA_FILES}
             DEPENDS pelikent_program)

# An older version's package of this very program, to upgrade from: the
# Windows end-to-end suite installs it, starts Pelikent from it and
# installs this version's package over the running program (the windows-e2e
# preset sets it; empty, nothing more is built).
set(PELIKENT_OLDER_MSI_VERSION "" CACHE STRING "Also build an MSI of this older version (x.y.z) of the same program")
if(PELIKENT_OLDER_MSI_VERSION)
  if(NOT PELIKENT_OLDER_MSI_VERSION VERSION_LESS PROJECT_VERSION)
    message(FATAL_ERROR "PELIKENT_OLDER_MSI_VERSION ${PELIKENT_OLDER_MSI_VERSION} is not older than ${PROJECT_VERSION}")
  endif()
  pelikent_msi(pelikent_older_msi ALL OUTPUT "${CMAKE_BINARY_DIR}/pelikent-${PELIKENT_OLDER_MSI_VERSION}-older.msi"
               VERSION "${PELIKENT_OLDER_MSI_VERSION}" PROGRAM "${PELIKENT_INSTALLER_PROGRAM}"
               FILES ${PELIKENT_INSTALLER_EXTRA_FILES} DEPENDS pelikent_program)
endif()
