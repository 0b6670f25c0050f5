# The asset packer, a program of the build machine (included by this folder's
# CMakeLists.txt, and by host/ in a cross build).
find_package(PkgConfig REQUIRED)
pkg_check_modules(BROTLI_ENC REQUIRED IMPORTED_TARGET libbrotlienc)
pkg_check_modules(BROTLI_DEC REQUIRED IMPORTED_TARGET libbrotlidec)
find_package(PNG REQUIRED)

add_executable(pelikent_pack_assets "${CMAKE_CURRENT_LIST_DIR}/pack_assets.cpp")
target_link_libraries(pelikent_pack_assets PRIVATE PkgConfig::BROTLI_ENC PkgConfig::BROTLI_DEC PNG::PNG)
