#!/usr/bin/env bash
# How often Wine leaves a thread hanging in a wait whose waker thread has just
# ended: wine_thread_hang.cpp, cross-built, run TRIES times per kind,
# PARALLEL programs at once, for up to ROUNDS rounds each; a program that has
# not ended after SECONDS_PER_TRY is counted with the rounds it had done (its
# output shows whether it stopped or was only slow). Prints the load beside the figures. Uses
# the windows layer's prefix (run `ctest -L wine` once first).
#   bash bench/wine-thread-hang.sh [build folder, default build-windows]
#   TRIES=5 PARALLEL=4 ROUNDS=20000 SECONDS_PER_TRY=60
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-windows}
tries=${TRIES:-5}
parallel=${PARALLEL:-4}
rounds=${ROUNDS:-20000}
seconds=${SECONDS_PER_TRY:-60}
wine_folder="$PWD/$build/wine"
[ -d "$wine_folder/prefix" ] || { echo "no prefix in $wine_folder: run ctest -L wine first" >&2; exit 2; }
export WINEPREFIX="$wine_folder/prefix" HOME="$wine_folder/home" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY

work=$(mktemp -d "${TMPDIR:-/tmp}/pelikent-wine-hang.XXXXXX")
trap 'rm -rf "$work"' EXIT
x86_64-w64-mingw32-g++-posix -std=c++20 -O2 -static bench/wine_thread_hang.cpp -o "$work/probe.exe"

echo "load before: $(uptime)"
for kind in promise event joined; do
  hangs=0
  done_rounds=""
  for try in $(seq "$tries"); do
    # PARALLEL programs at once share the prefix's Wine server, as the
    # windows layer's tests do under ctest -j.
    for i in $(seq "$parallel"); do
      (
        status=0
        timeout --kill-after=10 "$seconds" wine "$work/probe.exe" "$rounds" "$kind" >"$work/out.$try.$i" 2>&1 </dev/null ||
          status=$?
        echo "$status" >"$work/status.$try.$i"
      ) &
    done
    wait
    for i in $(seq "$parallel"); do
      status=$(cat "$work/status.$try.$i")
      if [ "$status" -eq 124 ] || [ "$status" -eq 137 ]; then
        hangs=$((hangs + 1))
        done_rounds="$done_rounds $(tail -n 1 "$work/out.$try.$i" | grep -E '^[0-9]+$' || echo 0)"
      elif [ "$status" -ne 0 ]; then
        echo "$kind: the probe failed with status $status" >&2
        exit 1
      fi
    done
  done
  echo "$kind: $hangs of $((tries * parallel)) runs of $rounds rounds ($parallel at once) did not end within ${seconds} s" \
    "(rounds done by then:${done_rounds:- none}; a run stuck at a count has hung, a slow one goes on counting)"
done
echo "load after: $(uptime)"
