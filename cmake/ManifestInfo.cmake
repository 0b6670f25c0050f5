# Reads the identity and package information out of the manifest the program
# carries (shell/src/lib/core/manifest.cpp), so that the installed files and
# the package describe the program with the very texts it was built with.
# Sets PELIKENT_MANIFEST_PRODUCT_NAME, _VERSION, _IDENTIFIER, _AUTHORS and
# _DESCRIPTION; a manifest that no longer reads as expected stops the
# configuration rather than packaging a stale copy.
set(PELIKENT_MANIFEST_SOURCE "${PROJECT_SOURCE_DIR}/shell/src/lib/core/manifest.cpp")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${PELIKENT_MANIFEST_SOURCE}")
file(READ "${PELIKENT_MANIFEST_SOURCE}" pelikent_manifest_text)

# pelikent_manifest_text_of(<variable> <regex with one group of the text>)
function(pelikent_manifest_text_of variable pattern)
  string(REGEX MATCHALL "${pattern}" matches "${pelikent_manifest_text}")
  list(LENGTH matches count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "${PELIKENT_MANIFEST_SOURCE}: expected one match of ${pattern}, found ${count}")
  endif()
  string(REGEX REPLACE "${pattern}" "\\1" value "${matches}")
  set(${variable} "${value}" PARENT_SCOPE)
endfunction()

pelikent_manifest_text_of(PELIKENT_MANIFEST_VERSION
  "version_text = \"([0-9]+\\.[0-9]+\\.[0-9]+)\"")
pelikent_manifest_text_of(PELIKENT_MANIFEST_PRODUCT_NAME "\\.product_name = \"([^\"]+)\"")
pelikent_manifest_text_of(PELIKENT_MANIFEST_IDENTIFIER "\\.identifier = \"([^\"]+)\"")
pelikent_manifest_text_of(PELIKENT_MANIFEST_AUTHORS "\\.authors = \"([^\"]+)\"")
pelikent_manifest_text_of(PELIKENT_MANIFEST_DESCRIPTION "\\.description = \"([^\"]+)\"")
unset(pelikent_manifest_text)
