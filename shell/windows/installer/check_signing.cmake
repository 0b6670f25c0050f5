# Whether the code-signing certificate can sign: both settings given, both
# files there, osslsigncode at hand, and the password opening a PKCS#12
# file with a private key. Stops with a message otherwise. Included by
# signing.cmake, and run by the release command before it builds anything:
#   cmake -DPELIKENT_SIGNING_CERTIFICATE=<.p12> -DPELIKENT_SIGNING_PASSWORD_FILE=<file> -P check_signing.cmake
if("${PELIKENT_SIGNING_CERTIFICATE}" STREQUAL "" OR "${PELIKENT_SIGNING_PASSWORD_FILE}" STREQUAL "")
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

