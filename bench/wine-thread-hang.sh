#!/usr/bin/env bash
# How often Wine leaves a thread hanging in a wait whose waker thread has just
# ended: wine_thread_hang.cpp, cross-built, run TRIES times per kind for up to
# ROUNDS rounds each; a try that has not ended after SECONDS is counted as a
# hang with the rounds it had done. Prints the load beside the figures. Uses
# the windows layer's prefix (run `ctest -L windows` once first).
#   bash bench/wine-thread-hang.sh [build folder, default build-windows]
#   TRIES=5 ROUNDS=20000 SECONDS_PER_TRY=60
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
tries=${TRIES:-5}
rounds=${ROUNDS:-20000}
seconds=${SECONDS_PER_TRY:-60}
wine_folder="$PWD/$build/tests/windows/wine"
[ -d "$wine_folder/prefix" ] || { echo "no prefix in $wine_folder: run ctest -L windows first" >&2; exit 2; }
export WINEPREFIX="$wine_folder/prefix" HOME="$wine_folder/home" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

work=$(mktemp -d "${TMPDIR:-/tmp}/pelikent-wine-hang.XXXXXX")
trap 'rm -rf "$work"' EXIT
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static bench/wine_thread_hang.cpp -o "$work/probe.exe"

echo "load before: $(uptime)"
for kind in promise event joined; do
  hangs=0
  done_rounds=""
  for _ in $(seq "$tries"); do
    status=0
    timeout --kill-after=10 "$seconds" wine "$work/probe.exe" "$rounds" "$kind" >"$work/out" 2>&1 </dev/null || status=$?
    if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
      hangs=$((hangs + 1))
      done_rounds="$done_rounds $(tail -n 1 "$work/out" | grep -E '^[0-9]+$' || echo 0)"
    elif [ "$status" -ne 0 ]; then
      echo "$kind: the probe failed with status $status" >&2
      exit 1
    fi
  done
  echo "$kind: $hangs of $tries tries of $rounds rounds hung (rounds done before each hang:${done_rounds:- none})"
done
echo "load after: $(uptime)"
