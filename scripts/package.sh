#!/usr/bin/env bash
# Builds the Debian package of a release build: no development start
# address, no test certificate, with Debian's hardening flags.
#   bash scripts/package.sh [build folder] [output folder]
# defaults: build-release and build-release/packages; prints the .deb's path.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-release}
output=${2:-$build/packages}
jobs=${PELIKENT_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}

# The compiler and linker flags Debian builds its own packages with.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_SHARED_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DCMAKE_MODULE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
    -DPELIKENT_START_URL= -DPELIKENT_TEST_TRUSTED_CERT= \
    -DPELIKENT_BUILD_TESTS=OFF -DPELIKENT_BUILD_BENCHMARKS=OFF -DPELIKENT_BUILD_FUZZERS=OFF >&2
cmake --build "$build" -j"$jobs" >&2
mkdir -p "$output"
cpack --config "$build/CPackConfig.cmake" -B "$output" >&2
ls "$output"/*.deb
