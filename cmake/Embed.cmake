# pelikent_embed(<target> SYMBOL <c-name> FILE <path> [CONFIGURE])
#
# Turns a file into a constant byte array compiled into <target>:
#   extern const unsigned char <c-name>[];  extern const std::size_t <c-name>_size;
# The array carries a trailing NUL that the size leaves out, so it can be read
# as a C string too. With CONFIGURE, @VAR@ references in the file are replaced
# by the values of CMake variables first (host settings written into scripts).
function(pelikent_embed target)
  cmake_parse_arguments(E "CONFIGURE" "SYMBOL;FILE" "" ${ARGN})
  get_filename_component(src "${E_FILE}" ABSOLUTE)
  set(input "${src}")
  if(E_CONFIGURE)
    set(input "${CMAKE_CURRENT_BINARY_DIR}/embed/${E_SYMBOL}.configured")
    configure_file("${src}" "${input}" @ONLY)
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
