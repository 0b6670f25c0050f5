# The brotli decoder that reads the asset table, as the target
# pelikent_brotli_decoder. On Linux it is Debian's libbrotlidec; for Windows,
# which Debian has no build of, it is compiled here from Debian's own source
# package (scripts/fetch-brotli-source.sh puts it into .deps/brotli).
if(TARGET pelikent_brotli_decoder)
  return()
endif()

if(NOT WIN32)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BROTLI_DEC REQUIRED IMPORTED_TARGET libbrotlidec)
  add_library(pelikent_brotli_decoder INTERFACE)
  target_link_libraries(pelikent_brotli_decoder INTERFACE PkgConfig::BROTLI_DEC)
  return()
endif()

set(PELIKENT_BROTLI_SOURCE_DIR "${PROJECT_SOURCE_DIR}/.deps/brotli" CACHE PATH
    "Windows builds: brotli's source tree (Debian's source package), whose decoder is compiled in")
if(NOT EXISTS "${PELIKENT_BROTLI_SOURCE_DIR}/c/dec/decode.c")
  message(FATAL_ERROR "No brotli source in ${PELIKENT_BROTLI_SOURCE_DIR}: run scripts/fetch-brotli-source.sh "
                      "(or set PELIKENT_BROTLI_SOURCE_DIR)")
endif()
file(GLOB brotli_decoder_sources "${PELIKENT_BROTLI_SOURCE_DIR}/c/common/*.c" "${PELIKENT_BROTLI_SOURCE_DIR}/c/dec/*.c")
add_library(pelikent_brotli_decoder STATIC ${brotli_decoder_sources})
target_include_directories(pelikent_brotli_decoder SYSTEM PUBLIC "${PELIKENT_BROTLI_SOURCE_DIR}/c/include")
# Someone else's code: built as its authors do, without our warnings.
target_compile_options(pelikent_brotli_decoder PRIVATE -w)
set_target_properties(pelikent_brotli_decoder PROPERTIES C_STANDARD 99)
