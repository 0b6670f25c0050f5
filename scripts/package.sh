#!/usr/bin/env bash
# Builds the Debian package of a release build (the release preset): no
# development start address, no test certificate, with Debian's hardening
# flags.
#   bash scripts/package.sh [build folder] [output folder]
# defaults: build-release and build-release/packages; prints the .deb's path.
set -euo pipefail
cd "$(dirname "$0")/.."

build=${1:-build-release}
output=${2:-$build/packages}
jobs=${PELIKENT_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}

# The compiler and linker flags Debian builds its own packages with, which
# the release preset reads from the environment.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake --preset release -B "$build" >&2
cmake --build "$build" -j"$jobs" >&2
mkdir -p "$output"
cpack --config "$build/CPackConfig.cmake" -B "$output" >&2
ls "$output"/*.deb
