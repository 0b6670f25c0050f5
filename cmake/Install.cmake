# `cmake --install` on Linux: the program laid out as a desktop program,
#   bin/pelikent
#   lib/pelikent/pelikent-web-process.so           the web process extension (its own install rule)
#   share/applications/<identifier>.desktop        the menu entry
#   share/metainfo/<identifier>.metainfo.xml       package information for software centres
#   share/icons/hicolor/<n>x<n>/apps/<identifier>.png   the bundle icons at their sizes
# and nothing else. The texts come from the manifest (ManifestInfo.cmake).
include(GNUInstallDirs)
include(${PELIKENT_CMAKE_DIR}/ManifestInfo.cmake)

set(PELIKENT_INSTALLED_EXECUTABLE "$<TARGET_FILE_NAME:pelikent>")
# The GTK backend (platform.cpp) names the windows' WM_CLASS: instance the
# identifier (also the Wayland app id), class the product name with a capital
# first letter and the rest in lower case, "Pelikent". Docks match a desktop
# entry's StartupWMClass against the class.
string(TOLOWER "${PELIKENT_MANIFEST_PRODUCT_NAME}" pelikent_program_name)
string(SUBSTRING "${pelikent_program_name}" 0 1 pelikent_first_letter)
string(SUBSTRING "${pelikent_program_name}" 1 -1 pelikent_other_letters)
string(TOUPPER "${pelikent_first_letter}" pelikent_first_letter)
set(PELIKENT_WM_CLASS "${pelikent_first_letter}${pelikent_other_letters}")

install(TARGETS pelikent RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")

set(pelikent_linux_dir "${PROJECT_SOURCE_DIR}/shell/linux")
set(pelikent_generated_dir "${CMAKE_BINARY_DIR}/linux")
set(desktop_entry "${pelikent_generated_dir}/${PELIKENT_MANIFEST_IDENTIFIER}.desktop")
set(metainfo "${pelikent_generated_dir}/${PELIKENT_MANIFEST_IDENTIFIER}.metainfo.xml")
set(desktop_entry_template desktop-entry.desktop.in)
set(metainfo_template metainfo.xml.in)
# The executable's name is a generator expression: configure, then evaluate.
foreach(generated desktop_entry metainfo)
  configure_file("${pelikent_linux_dir}/${${generated}_template}" "${${generated}}.in" @ONLY)
  file(GENERATE OUTPUT "${${generated}}" INPUT "${${generated}}.in")
endforeach()
install(FILES "${desktop_entry}" DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${metainfo}" DESTINATION "${CMAKE_INSTALL_DATADIR}/metainfo")

# Each PNG of shell/icons goes where the hicolor theme looks for its size,
# read from the image itself (its IHDR chunk), so a redrawn icon lands right.
file(GLOB pelikent_icons "${PROJECT_SOURCE_DIR}/shell/icons/*.png")
foreach(icon IN LISTS pelikent_icons)
  file(READ "${icon}" header LIMIT 24 HEX)
  if(NOT header MATCHES "^89504e470d0a1a0a0000000d49484452")
    message(FATAL_ERROR "${icon} is not a PNG image")
  endif()
  string(SUBSTRING "${header}" 32 8 width_hex)
  string(SUBSTRING "${header}" 40 8 height_hex)
  math(EXPR width "0x${width_hex}")
  math(EXPR height "0x${height_hex}")
  if(NOT width EQUAL height)
    message(FATAL_ERROR "${icon}: an application icon is square, this one is ${width} x ${height}")
  endif()
  install(FILES "${icon}"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/${width}x${height}/apps"
          RENAME "${PELIKENT_MANIFEST_IDENTIFIER}.png")
endforeach()
