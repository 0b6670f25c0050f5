# The brotli decoder that reads the asset table, as pelikent::brotlidec: the
# system's libbrotlidec where the build finds one (Debian's on Linux). Debian
# has no Windows build of it, so a Windows build without one compiles the
# decoder from Debian's own source package (scripts/fetch-brotli-source.sh
# puts it into .deps/brotli).
pelikent_find_library(brotlidec PKG libbrotlidec HEADER brotli/decode.h NAMES brotlidec)
if(PELIKENT_BROTLIDEC_FOUND)
  return()
endif()
if(NOT WIN32)
  message(FATAL_ERROR "brotli's decoder (libbrotlidec) not found")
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
# Someone else's code, built as its authors build it: no warnings of ours.
set_target_properties(pelikent_brotli_decoder PROPERTIES C_STANDARD 99)
add_library(pelikent::brotlidec ALIAS pelikent_brotli_decoder)
