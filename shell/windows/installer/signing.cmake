# Authenticode signing of what the Windows build hands out (pelikent.exe,
# the NSIS uninstaller and installer, the MSI), when a code-signing
# certificate is given:
#   PELIKENT_SIGNING_CERTIFICATE     a PKCS#12 file (.p12/.pfx) with the key and its chain
#   PELIKENT_SIGNING_PASSWORD_FILE   a file holding its password (never in the cache, the
#                                    command lines or the build's output: osslsigncode reads it)
#   PELIKENT_SIGNING_TIMESTAMP_URL   optional: an RFC 3161 time-stamping server
# Sets PELIKENT_SIGNING (ON/OFF), PELIKENT_SIGN_SCRIPT, PELIKENT_SIGNING_ENVIRONMENT
# (for `cmake -E env`) and PELIKENT_SIGNING_INPUTS (files every output that
# would be signed depends on, signing or not).
set(PELIKENT_SIGNING_CERTIFICATE "" CACHE FILEPATH
    "Windows builds: a PKCS#12 code-signing certificate; pelikent.exe, the installers and the MSI are signed with it")
set(PELIKENT_SIGNING_PASSWORD_FILE "" CACHE FILEPATH
    "Windows builds: a file holding the password of PELIKENT_SIGNING_CERTIFICATE")
set(PELIKENT_SIGNING_TIMESTAMP_URL "" CACHE STRING
    "Windows builds, when signing: an RFC 3161 time-stamping server (empty: no time stamp)")

set(PELIKENT_SIGN_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/sign.sh")
set(PELIKENT_SIGNING OFF)
set(PELIKENT_SIGNING_ENVIRONMENT)
# A file that changes with the settings: what was made unsigned is made
# again when a certificate is given (and the other way round).
set(signing_settings "${CMAKE_BINARY_DIR}/signing-settings.txt")
file(CONFIGURE OUTPUT "${signing_settings}" CONTENT
     "certificate: @PELIKENT_SIGNING_CERTIFICATE@\ntime stamps: @PELIKENT_SIGNING_TIMESTAMP_URL@\n" @ONLY)
set(PELIKENT_SIGNING_INPUTS "${signing_settings}")
if(PELIKENT_SIGNING_CERTIFICATE STREQUAL "" AND PELIKENT_SIGNING_PASSWORD_FILE STREQUAL "")
  return()
endif()

include(${CMAKE_CURRENT_LIST_DIR}/check_signing.cmake)
# Only a release is signed: a signature on a development build (another
# start address, a trusted test certificate) would vouch for it.
if(NOT "${PELIKENT_START_URL}${PELIKENT_TEST_TRUSTED_CERT}" STREQUAL "")
  message(FATAL_ERROR "this is a development build (PELIKENT_START_URL \"${PELIKENT_START_URL}\", "
    "PELIKENT_TEST_TRUSTED_CERT \"${PELIKENT_TEST_TRUSTED_CERT}\"); only a release build is signed")
endif()

set(PELIKENT_SIGNING ON)
set(PELIKENT_SIGNING_ENVIRONMENT
    "PELIKENT_SIGNING_CERTIFICATE=${PELIKENT_SIGNING_CERTIFICATE}"
    "PELIKENT_SIGNING_PASSWORD_FILE=${PELIKENT_SIGNING_PASSWORD_FILE}"
    "PELIKENT_SIGNING_TIMESTAMP_URL=${PELIKENT_SIGNING_TIMESTAMP_URL}")
list(APPEND PELIKENT_SIGNING_INPUTS "${PELIKENT_SIGNING_CERTIFICATE}" "${PELIKENT_SIGNING_PASSWORD_FILE}" "${PELIKENT_SIGN_SCRIPT}")
message(STATUS "Signing with ${PELIKENT_SIGNING_CERTIFICATE}")
