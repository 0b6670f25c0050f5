# CPack: the Debian package `pelikent` of what Install.cmake lays out, plus
# the two documents Debian asks of every package (copyright, changelog).
#   cpack --config <build>/CPackConfig.cmake -B <folder>   (scripts/package.sh)
# The version and the texts come from the manifest; the dependencies are
# computed from the binaries by dpkg-shlibdeps, never written here.
set(PELIKENT_PACKAGE_MAINTAINER "Velmora Yazılım <destek@${PELIKENT_PRODUCT_DOMAIN}>" CACHE STRING
    "Maintainer of the Debian package: a name and an e-mail address")

set(PELIKENT_DEBIAN_PACKAGE_NAME pelikent)
# The release the manifest's version names; the changelog wants the RFC 2822 form.
set(PELIKENT_RELEASE_TIME "Mon, 21 Dec 2026 00:00:00 +0000")

# Debian's documents of the package (copyright, changelog, manual page): a
# component of their own that a plain `cmake --install` leaves out.
set(pelikent_documents_dir "${CMAKE_BINARY_DIR}/linux/debian")
string(REGEX REPLACE "^[A-Za-z]+, [0-9]+ ([A-Za-z]+) ([0-9]+) .*" "\\1 \\2"
       PELIKENT_RELEASE_MONTH "${PELIKENT_RELEASE_TIME}")
configure_file("${PROJECT_SOURCE_DIR}/shell/linux/copyright.in" "${pelikent_documents_dir}/copyright" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/shell/linux/changelog.in" "${pelikent_documents_dir}/changelog" @ONLY)
configure_file("${PROJECT_SOURCE_DIR}/shell/linux/pelikent.1.in" "${pelikent_documents_dir}/pelikent.1" @ONLY)
find_program(PELIKENT_GZIP gzip REQUIRED)
set(pelikent_compressed_documents)
foreach(document changelog pelikent.1)
  set(compressed "${pelikent_documents_dir}/${document}.gz")
  add_custom_command(
    OUTPUT "${compressed}"
    # -n keeps the name and time out, so the same text packs the same bytes.
    COMMAND "${PELIKENT_GZIP}" -9nkf "${pelikent_documents_dir}/${document}"
    DEPENDS "${pelikent_documents_dir}/${document}"
    COMMENT "Compressing ${document}"
    VERBATIM)
  list(APPEND pelikent_compressed_documents "${compressed}")
endforeach()
add_custom_target(pelikent_package_documents ALL DEPENDS ${pelikent_compressed_documents})
install(FILES "${pelikent_documents_dir}/copyright" "${pelikent_documents_dir}/changelog.gz"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/doc/${PELIKENT_DEBIAN_PACKAGE_NAME}"
        COMPONENT package-documents EXCLUDE_FROM_ALL)
install(FILES "${pelikent_documents_dir}/pelikent.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
        COMPONENT package-documents EXCLUDE_FROM_ALL)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME "${PELIKENT_DEBIAN_PACKAGE_NAME}")
set(CPACK_PACKAGE_VENDOR "${PELIKENT_MANIFEST_AUTHORS}")
set(CPACK_PACKAGE_VERSION "${PELIKENT_MANIFEST_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# The whole install (every component but the package's documents), then those.
set(CPACK_INSTALL_CMAKE_PROJECTS
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};ALL;/"
    "${CMAKE_BINARY_DIR};${PROJECT_NAME};package-documents;/")
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PELIKENT_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://www.${PELIKENT_PRODUCT_DOMAIN}/")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Debian's synopsis may not start with the package's name, and on this
# desktop the manifest's description (which names macOS) would mislead: the
# package says what it is, in Turkish and in English.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "klinik yönetimi masaüstü uygulaması / clinic management desktop app
${PELIKENT_MANIFEST_PRODUCT_NAME}, klinik yönetim panelini kendi penceresinde açar ve bildirim
alanında bir simge tutar. Panelin sunduğu dosyalar bir masaüstü bildirimiyle
İndirilenler klasörüne kaydedilir, belgeler varsayılan uygulamalarında açılır,
faturalar programın kendi yazdırma penceresinden yazdırılır.
.
${PELIKENT_MANIFEST_PRODUCT_NAME} opens the clinic management panel in a window of its own and keeps
an icon in the notification area. Files the panel offers are saved into the
Downloads folder with a desktop notification, documents open in their default
application, and invoices print through a print window of the program's own.")

# A development build (another start address, a trusted test certificate) is
# never packaged: cpack stops before it installs anything.
set(CPACK_PROJECT_CONFIG_FILE "${CMAKE_BINARY_DIR}/PelikentPackageGuard.cmake")
file(CONFIGURE OUTPUT "${CPACK_PROJECT_CONFIG_FILE}" CONTENT [=[
if(NOT "@PELIKENT_START_URL@" STREQUAL "" OR NOT "@PELIKENT_TEST_TRUSTED_CERT@" STREQUAL "")
  message(FATAL_ERROR "this is a development build (PELIKENT_START_URL \"@PELIKENT_START_URL@\", "
    "PELIKENT_TEST_TRUSTED_CERT \"@PELIKENT_TEST_TRUSTED_CERT@\"); only a release build is packaged")
endif()
]=] @ONLY)

include(CPack)
