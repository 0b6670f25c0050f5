#!/usr/bin/env bash
# Installs, builds and runs every test layer (core, scripts, e2e, resources),
# then the core and backend layers in a sanitizer build (ASan + UBSan),
# then, when the fuzz targets are present, a clang build that runs them, and
# the Windows build (mingw-w64) whose windows layer runs under Wine.
# The build starts at the demo panel, which the end-to-end tests serve.
set -euo pipefail
cd "$(dirname "$0")/.."

# PELIKENT_SKIP_SETUP=1 skips the installs on a machine that has them.
[ -n "${PELIKENT_SKIP_SETUP:-}" ] || bash scripts/setup.sh

build=${BUILD_DIR:-build}
# PELIKENT_JOBS caps the parallel build and test jobs on a shared machine.
jobs=${PELIKENT_JOBS:-$(nproc)}
# A test build: it also trusts the https fixture certificate of the backend tests.
cmake -S . -B "$build" -DPELIKENT_START_URL=http://localhost:3001/login \
  -DPELIKENT_TEST_TRUSTED_CERT="$PWD/tests/backend/fixtures/localhost-cert.pem"
cmake --build "$build" -j"$jobs"
ctest --test-dir "$build" --output-on-failure -j"$jobs"

# The core and backend layers again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (a use after free, an overflow or undefined
# behaviour fails the test that meets it). Leaks are not judged: the engine's
# libraries keep what they keep until exit.
sanitize_build=${SANITIZE_BUILD_DIR:-build-sanitize}
(
  export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
  cmake -S . -B "$sanitize_build" -DPELIKENT_SANITIZE=ON -DPELIKENT_BUILD_BENCHMARKS=OFF \
    -DPELIKENT_START_URL=http://localhost:3001/login \
    -DPELIKENT_TEST_TRUSTED_CERT="$PWD/tests/backend/fixtures/localhost-cert.pem"
  cmake --build "$sanitize_build" --target core_tests backend_tests pelikent_web_process -j"$jobs"
  ctest --test-dir "$sanitize_build" --output-on-failure -L 'core|backend' -j"$jobs"
)

if [ -f tests/fuzz/CMakeLists.txt ]; then
  fuzz_build=${FUZZ_BUILD_DIR:-build-fuzz}
  CC=clang-16 CXX=clang++-16 cmake -S . -B "$fuzz_build" -DPELIKENT_BUILD_FUZZERS=ON \
    -DPELIKENT_BUILD_BENCHMARKS=OFF
  cmake --build "$fuzz_build" --target pelikent_fuzzers -j"$jobs"
  ctest --test-dir "$fuzz_build" --output-on-failure -L fuzz -j"$jobs"
fi

# The Windows build: pelikent.exe, the installers and the windows layer under
# Wine; then the release command on this build and the package layer's
# release build (no build of either again).
windows_build=${WINDOWS_BUILD_DIR:-build-windows}
cmake -S . -B "$windows_build" --toolchain cmake/toolchains/mingw-w64-x86_64.cmake \
  -DPELIKENT_RELEASE_TEST_LINUX_BUILD="$(realpath -m "$build")/package-release"
cmake --build "$windows_build" -j"$jobs"
ctest --test-dir "$windows_build" --output-on-failure -L windows -j"$jobs"
ctest --test-dir "$windows_build" --output-on-failure -L release
