# pelikent_embed(<target> SYMBOL <c-name> FILE <path> [CONFIGURE] [PRELUDE <path>]
#                [TEXT_FILE <variable>])
#
# Turns a file into a constant byte array compiled into <target>:
#   extern const unsigned char <c-name>[];  extern const std::size_t <c-name>_size;
# The array carries a trailing NUL that the size leaves out, so it can be read
# as a C string too. With CONFIGURE, @VAR@ references in the file are replaced
# by the values of CMake variables first (host settings written into scripts).
# With PRELUDE, the text embedded is "(function () {", the prelude, the file,
# "})();": a page script and the pieces it shares, in one function scope.
# TEXT_FILE names a variable that receives the path of the text embedded.
function(pelikent_embed target)
  cmake_parse_arguments(E "CONFIGURE" "SYMBOL;FILE;PRELUDE;TEXT_FILE" "" ${ARGN})
  get_filename_component(src "${E_FILE}" ABSOLUTE)
  set(input "${src}")
  if(E_CONFIGURE)
    set(input "${CMAKE_CURRENT_BINARY_DIR}/embed/${E_SYMBOL}.configured")
    configure_file("${src}" "${input}" @ONLY)
  endif()
  if(E_PRELUDE)
    get_filename_component(prelude "${E_PRELUDE}" ABSOLUTE)
    file(READ "${prelude}" prelude_text)
    file(READ "${input}" script_text)
    set(composed_text "(function () {\n${prelude_text}\n${script_text}})();\n")
    set(composed "${CMAKE_CURRENT_BINARY_DIR}/embed/${E_SYMBOL}.js")
    set(old_text "")
    if(EXISTS "${composed}")
      file(READ "${composed}" old_text)
    endif()
    if(NOT old_text STREQUAL composed_text)
      file(WRITE "${composed}" "${composed_text}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${prelude}" "${src}")
    set(input "${composed}")
  endif()
  if(E_TEXT_FILE)
    set(${E_TEXT_FILE} "${input}" PARENT_SCOPE)
  endif()
  set(out "${CMAKE_CURRENT_BINARY_DIR}/embed/${E_SYMBOL}.cpp")
  add_custom_command(
    OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -DINPUT=${input} -DOUTPUT=${out} -DSYMBOL=${E_SYMBOL}
            -P "${PELIKENT_CMAKE_DIR}/EmbedFile.cmake"
    DEPENDS "${input}" "${PELIKENT_CMAKE_DIR}/EmbedFile.cmake"
    COMMENT "Embedding ${E_FILE}"
    VERBATIM)
  target_sources(${target} PRIVATE "${out}")
endfunction()
