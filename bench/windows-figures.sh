#!/usr/bin/env bash
# Figures of the Windows build: the sizes of pelikent.exe (as built, and as
# the installers carry it) and of the installers, and how long the windows
# layer takes under Wine (its own fresh prefix included). Prints the load
# beside them: the machine is shared.
#   bash bench/windows-figures.sh [build folder, default build-windows]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
jobs=${PELIKENT_JOBS:-6}

[ -f "$build/CMakeCache.txt" ] ||
  cmake -S . -B "$build" --toolchain cmake/toolchains/mingw-w64-x86_64.cmake >/dev/null
cmake --build "$build" -j"$jobs" >/dev/null

size() { stat -c %s "$1" | awk -v name="$2" '{ printf "%-44s %10d bytes (%.2f MiB)\n", name, $1, $1 / 1048576 }'; }
echo "load before: $(uptime)"
size "$build/pelikent.exe" "pelikent.exe as built (with debugging data)"
size "$build/shell/windows/installer/program/pelikent.exe" "pelikent.exe in the installers"
size "$(ls "$build"/pelikent-*-kurulum.exe)" "NSIS installer"
size "$(ls "$build"/pelikent-*.msi)" "MSI"
start=$(date +%s.%N)
# Each program's own time, then the whole run's.
ctest --test-dir "$build" -L windows -j"$jobs" | grep -E ' Test +#'
end=$(date +%s.%N)
awk -v s="$start" -v e="$end" 'BEGIN { printf "windows layer under Wine (ctest -L windows -j'"$jobs"'): %.1f s\n", e - s }'
echo "load after: $(uptime)"
