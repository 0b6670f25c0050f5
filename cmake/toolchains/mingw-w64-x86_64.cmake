# Cross build for 64-bit Windows with Debian's mingw-w64 (GCC 12):
#   cmake -S . -B build-windows --toolchain cmake/toolchains/mingw-w64-x86_64.cmake
# The posix thread model is the one whose libstdc++ has std::thread and
# std::jthread; -static links libstdc++, libgcc and winpthread in, so the
# executable needs nothing beside it but the system's own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(PELIKENT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${PELIKENT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PELIKENT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${PELIKENT_MINGW_TRIPLE}-windres)

# Libraries and headers come from the cross sysroot only; programs (windres,
# makensis, wine) from the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${PELIKENT_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config looks only at the target's own modules (mingw has none, so
# libraries are found by header and file under the root above, or built).
set(ENV{PKG_CONFIG_LIBDIR} "${CMAKE_FIND_ROOT_PATH}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# CTest runs the cross-built tests under Wine.
find_program(PELIKENT_WINE NAMES wine wine64)
if(PELIKENT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${PELIKENT_WINE}")
endif()
