# pelikent_start_origin(<address> <variable>): the origin of a development
# start address as the web view reports it for the page's document (and the
# access check compares): scheme and host in lower case, the port only when
# it is not the scheme's own. "http://LocalHost:3471/login" gives
# "http://localhost:3471", "http://localhost:80/" "http://localhost".
# An address that is no plain http(s) address with a host fails the
# configuration.
function(pelikent_start_origin address variable)
  if(NOT address MATCHES "^([A-Za-z][A-Za-z0-9+.-]*)://([^/?#]*)")
    message(FATAL_ERROR "PELIKENT_START_URL \"${address}\" is no absolute address")
  endif()
  string(TOLOWER "${CMAKE_MATCH_1}" scheme)
  string(TOLOWER "${CMAKE_MATCH_2}" authority)
  if(NOT scheme MATCHES "^https?$")
    message(FATAL_ERROR "PELIKENT_START_URL \"${address}\" is not an http or https address")
  endif()
  if(authority MATCHES "@")
    message(FATAL_ERROR "PELIKENT_START_URL \"${address}\" carries user information")
  endif()
  if(NOT authority MATCHES "^([^:]+|\\[[0-9a-f:.]+\\])(:([0-9]*))?$")
    message(FATAL_ERROR "PELIKENT_START_URL \"${address}\" has no host name")
  endif()
  set(host "${CMAKE_MATCH_1}")
  set(port "${CMAKE_MATCH_3}")
  if(port MATCHES "^0+[0-9]")
    string(REGEX REPLACE "^0+" "" port "${port}")
  endif()
  if(port STREQUAL "" OR (scheme STREQUAL "http" AND port STREQUAL "80") OR (scheme STREQUAL "https" AND port STREQUAL "443"))
    set(${variable} "${scheme}://${host}" PARENT_SCOPE)
  else()
    set(${variable} "${scheme}://${host}:${port}" PARENT_SCOPE)
  endif()
endfunction()

# cmake -DPELIKENT_TEST_START_ORIGINS=ON -P StartOrigin.cmake: checks the
# function against its table (a CTest of the core layer).
if(PELIKENT_TEST_START_ORIGINS)
  set(cases
    "http://localhost:3001/login=http://localhost:3001"
    "http://localhost:3471/login=http://localhost:3471"
    "http://LocalHost:3471/giris?x=1=http://localhost:3471"
    "HTTP://127.0.0.1:8080=http://127.0.0.1:8080"
    "http://localhost:80/login=http://localhost"
    "https://panel.ornek.com.tr:443/login=https://panel.ornek.com.tr"
    "https://localhost:8443/login=https://localhost:8443"
    "http://[::1]:3001/login=http://[::1]:3001"
    "http://localhost:03471/=http://localhost:3471"
    "http://localhost/login#a=http://localhost")
  set(failed 0)
  foreach(case IN LISTS cases)
    string(FIND "${case}" "=http" split REVERSE)
    string(SUBSTRING "${case}" 0 ${split} address)
    math(EXPR at "${split} + 1")
    string(SUBSTRING "${case}" ${at} -1 expected)
    pelikent_start_origin("${address}" origin)
    if(NOT origin STREQUAL expected)
      message(SEND_ERROR "${address}: \"${origin}\", expected \"${expected}\"")
      set(failed 1)
    endif()
  endforeach()
  if(NOT failed)
    list(LENGTH cases count)
    message(STATUS "${count} start addresses give their origins")
  endif()
endif()
