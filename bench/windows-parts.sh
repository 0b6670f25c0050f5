#!/usr/bin/env bash
# The Windows host's peak memory for one save of 1, 10, 100 MB and of the
# largest file (300 MiB) through the engine double under Wine: the record in
# parts (bridge.js now) beside the record in one web message (before), a
# fresh process for each run (bench_windows_parts.cpp), medians of RUNS runs
# side by side with their ratio. Prints the load beside the figures. Runs in
# a Wine prefix of its own (half a minute to make).
#   bash bench/windows-parts.sh [build folder, default build-windows]
#   RUNS=3 SIZES="0.9537 9.537 95.37 300"   (MiB; 1, 10, 100 MB and 300 MiB)
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
runs=${RUNS:-3}
sizes=${SIZES:-0.9537 9.537 95.37 300}
# A prefix of its own, ended with all it started (each save shows its file
# in Explorer) when the bench ends.
wine_folder=$(mktemp -d "${TMPDIR:-/tmp}/pelikent-windows-parts.XXXXXX")
trap 'bash tests/support/wine/wine_prefix.sh stop "$wine_folder"; rm -rf "$wine_folder"' EXIT
bash tests/support/wine/wine_prefix.sh create "$wine_folder" >/dev/null
export WINEPREFIX="$wine_folder/prefix" HOME="$wine_folder/home" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
cmake --build "$build" --target bench_windows_parts >/dev/null
program="$build/bench/bench_windows_parts.exe"

# The growth of the peak working set over the run's start, in MiB, of one
# run. Through a file: what the program starts (Explorer) keeps a pipe open.
growth() {
  wine "$program" "$1" "$2" >"$wine_folder/run.out" 2>&1 </dev/null
  cat "$wine_folder/run.out" >>"$log"
  sed -nE 's/.*working set +[0-9.]+ MiB \(\+ *([0-9.]+),.*/\1/p' "$wine_folder/run.out"
}
median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

log="$wine_folder/runs.log"
echo "load before: $(uptime)"
printf '%-10s %22s %22s %12s\n' "file MiB" "in parts: growth MiB" "whole: growth MiB" "whole/parts"
for size in $sizes; do
  parts=$(for _ in $(seq "$runs"); do growth parts "$size"; done | median)
  whole=$(for _ in $(seq "$runs"); do growth whole "$size"; done | median)
  awk -v s="$size" -v p="$parts" -v w="$whole" \
    'BEGIN { printf "%-10s %12.1f (%5.2fx) %12.1f (%5.2fx) %12.2f\n", s, p, p / s, w, w / s, w / p }'
done
echo "every run:"
cat "$log"
echo "load after: $(uptime)"
