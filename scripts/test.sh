#!/usr/bin/env bash
# Installs, builds and runs every test layer, each build by its preset
# (CMakePresets.json):
#   development  core, scripts, conformance, gtk, e2e, resources, build, support
#   package      the Debian package (beside the development build's tests)
#   sanitizer    the core and gtk layers again, with ASan + UBSan
#   fuzz         the fuzz targets, built with clang
#   windows      the Windows layers under Wine, then the release command on
#                that build and the package layer's release build
# Every layer a build is expected to have must have tests: a layer that
# vanished (a missing tool, a folder left out) stops the run.
set -euo pipefail
cd "$(dirname "$0")/.."

# PELIKENT_SKIP_SETUP=1 skips the installs on a machine that has them.
[ -n "${PELIKENT_SKIP_SETUP:-}" ] || bash scripts/setup.sh

# PELIKENT_JOBS caps the parallel build and test jobs on a shared machine.
jobs=${PELIKENT_JOBS:-$(nproc)}

# The development build: it starts at the demo panel, which the end-to-end
# tests serve, and trusts the https fixture certificate of the GTK tests.
cmake --preset development
cmake --build --preset development -j"$jobs"
bash scripts/check-layers.sh build core scripts conformance gtk e2e resources build support

# The Debian package's tests (a release build of their own, then a fresh
# Debian system) run beside the development build's, on a share of the jobs.
cmake --preset package >/dev/null
bash scripts/check-layers.sh build-package package
package_jobs=$(( jobs < 12 ? (jobs + 1) / 2 : 6 ))
ctest --preset package -j"$package_jobs" >build-package/ctest.log 2>&1 &
package_run=$!
status=0
ctest --preset development -j"$(( jobs - package_jobs > 0 ? jobs - package_jobs : 1 ))" || status=$?
package_status=0
wait "$package_run" || package_status=$?
echo "--- the package layer (build-package/ctest.log)"
cat build-package/ctest.log
[ "$status" -eq 0 ] && [ "$package_status" -eq 0 ] || { echo "test: the development or package layers failed" >&2; exit 1; }

# The core and gtk layers again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (a use after free, an overflow or undefined
# behaviour fails the test that meets it). Leaks are not judged: the engine's
# libraries keep what they keep until exit.
cmake --preset sanitizer
cmake --build --preset sanitizer -j"$jobs"
bash scripts/check-layers.sh build-sanitize core gtk
ctest --preset sanitizer -j"$jobs"

cmake --preset fuzz
cmake --build --preset fuzz -j"$jobs"
bash scripts/check-layers.sh build-fuzz fuzz
ctest --preset fuzz -j"$jobs"

# The Windows build: pelikent.exe, the installers and the Windows layers
# under Wine; then the release command on this build and the package
# layer's release build (no build of either again).
cmake --preset windows
cmake --build --preset windows -j"$jobs"
bash scripts/check-layers.sh build-windows core conformance windows windows-services windows-program wine release
ctest --preset windows -j"$jobs"
ctest --preset release
