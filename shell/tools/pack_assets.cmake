# The asset packer, a program of the build machine (included by this folder's
# CMakeLists.txt, and by host/ in a cross build).
pelikent_find_library(brotlienc PKG libbrotlienc HEADER brotli/encode.h NAMES brotlienc REQUIRED)
pelikent_find_library(brotlidec PKG libbrotlidec HEADER brotli/decode.h NAMES brotlidec REQUIRED)
find_package(PNG REQUIRED)

add_executable(pelikent_pack_assets "${CMAKE_CURRENT_LIST_DIR}/pack_assets.cpp")
target_link_libraries(pelikent_pack_assets PRIVATE pelikent::brotlienc pelikent::brotlidec PNG::PNG)
pelikent_warnings(pelikent_pack_assets)
