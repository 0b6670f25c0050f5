# Authenticode signing of what the Windows build hands out (pelikent.exe,
# the NSIS uninstaller and installer, the MSI), when a code-signing
# certificate is given:
#   PELIKENT_SIGNING_CERTIFICATE     a PKCS#12 file (.p12/.pfx) with the key and its chain
#   PELIKENT_SIGNING_PASSWORD_FILE   a file holding its password (never in the cache, the
#                                    command lines or the build's output: osslsigncode reads it)
#   PELIKENT_SIGNING_TIMESTAMP_URL   optional: an RFC 3161 time-stamping server
# Sets PELIKENT_SIGNING (ON/OFF), PELIKENT_SIGN_SCRIPT, PELIKENT_SIGNING_ENVIRONMENT
# (for `cmake -E env`) and PELIKENT_SIGNING_INPUTS (files a signed output depends on).
set(PELIKENT_SIGNING_CERTIFICATE "" CACHE FILEPATH
    "Windows builds: a PKCS#12 code-signing certificate; pelikent.exe, the installers and the MSI are signed with it")
set(PELIKENT_SIGNING_PASSWORD_FILE "" CACHE FILEPATH
    "Windows builds: a file holding the password of PELIKENT_SIGNING_CERTIFICATE")
set(PELIKENT_SIGNING_TIMESTAMP_URL "" CACHE STRING
    "Windows builds, when signing: an RFC 3161 time-stamping server (empty: no time stamp)")

set(PELIKENT_SIGN_SCRIPT "${CMAKE_CURRENT_LIST_DIR}/sign.sh")
set(PELIKENT_SIGNING OFF)
set(PELIKENT_SIGNING_ENVIRONMENT)
set(PELIKENT_SIGNING_INPUTS)
if(PELIKENT_SIGNING_CERTIFICATE STREQUAL "" AND PELIKENT_SIGNING_PASSWORD_FILE STREQUAL "")
  return()
endif()

# Everything is checked now, so that a release stops before it builds
# anything rather than with half of its files signed.
if(PELIKENT_SIGNING_CERTIFICATE STREQUAL "" OR PELIKENT_SIGNING_PASSWORD_FILE STREQUAL "")
  message(FATAL_ERROR "signing needs both PELIKENT_SIGNING_CERTIFICATE (a PKCS#12 file) and "
                      "PELIKENT_SIGNING_PASSWORD_FILE (a file holding its password)")
endif()
foreach(setting PELIKENT_SIGNING_CERTIFICATE PELIKENT_SIGNING_PASSWORD_FILE)
  if(NOT IS_ABSOLUTE "${${setting}}" OR NOT EXISTS "${${setting}}" OR IS_DIRECTORY "${${setting}}")
    message(FATAL_ERROR "${setting}: no such file: \"${${setting}}\" (an absolute path to a file is needed)")
  endif()
endforeach()
find_program(PELIKENT_OSSLSIGNCODE osslsigncode)
find_program(PELIKENT_OPENSSL openssl)
if(NOT PELIKENT_OSSLSIGNCODE OR NOT PELIKENT_OPENSSL)
  message(FATAL_ERROR "signing needs osslsigncode and openssl (Debian: apt-get install osslsigncode openssl)")
endif()
# The password opens the certificate, and it holds a key: its output is
# neither shown nor kept (it would be the key).
set(opened FALSE)
foreach(legacy "" "-legacy")  # older PKCS#12 files use ciphers of OpenSSL's legacy provider
  execute_process(COMMAND "${PELIKENT_OPENSSL}" pkcs12 ${legacy} -in "${PELIKENT_SIGNING_CERTIFICATE}"
                          -passin "file:${PELIKENT_SIGNING_PASSWORD_FILE}" -nocerts -nodes
                  RESULT_VARIABLE result OUTPUT_VARIABLE key ERROR_QUIET)
  if(result EQUAL 0 AND key MATCHES "PRIVATE KEY")
    set(opened TRUE)
    break()
  endif()
endforeach()
unset(key)
if(NOT opened)
  message(FATAL_ERROR "PELIKENT_SIGNING_CERTIFICATE \"${PELIKENT_SIGNING_CERTIFICATE}\" cannot be opened "
                      "with the password in PELIKENT_SIGNING_PASSWORD_FILE (a wrong password, or not a "
                      "PKCS#12 file with a private key): nothing is signed")
endif()

set(PELIKENT_SIGNING ON)
set(PELIKENT_SIGNING_ENVIRONMENT
    "PELIKENT_SIGNING_CERTIFICATE=${PELIKENT_SIGNING_CERTIFICATE}"
    "PELIKENT_SIGNING_PASSWORD_FILE=${PELIKENT_SIGNING_PASSWORD_FILE}"
    "PELIKENT_SIGNING_TIMESTAMP_URL=${PELIKENT_SIGNING_TIMESTAMP_URL}")
set(PELIKENT_SIGNING_INPUTS "${PELIKENT_SIGNING_CERTIFICATE}" "${PELIKENT_SIGNING_PASSWORD_FILE}" "${PELIKENT_SIGN_SCRIPT}")
message(STATUS "Signing with ${PELIKENT_SIGNING_CERTIFICATE}")
