#!/usr/bin/env bash
# Runs a Windows program of this build under Wine for CTest:
#   wine_run.sh <program.exe> [arguments…]
# The program's output goes through a file, then to CTest: programs it starts
# (Explorer, handlers) and Wine's own server would keep CTest's pipe open
# long after the program has ended.
#
# On a heavily loaded machine Wine 8 now and then leaves a thread blocked for
# good: a wait whose waker thread has just ended, or a thread's start while
# another ends (a program that only starts threads and waits for them shows
# it too). Such a run never ends. PELIKENT_WINE_HANG_SECONDS (default 180)
# bounds one run: a run still going then is ended (that program only, not
# what it started), its output so far is shown, and the program runs once
# more from the start. A second hang, or any failure, is the result.
# A test that finds a program it started stopped in the same way ends with
# status 75 after saying so; that run counts as a hang too.
set -uo pipefail
hang_seconds=${PELIKENT_WINE_HANG_SECONDS:-180}
output=$(mktemp "${TMPDIR:-/tmp}/pelikent-wine-run.XXXXXX")
trap 'rm -f "$output"' EXIT

run_once() {
  # --foreground: only the program is ended, not Explorer or the handlers
  # it started, which other tests of the run may be using.
  timeout --foreground --kill-after=15 "$hang_seconds" wine "$@" >"$output" 2>&1 </dev/null
}

run_once "$@"
status=$?
hung() { [ "$1" -eq 124 ] || [ "$1" -eq 137 ] || [ "$1" -eq 75 ]; }
if hung "$status"; then
  echo "wine_run: $(basename "$1") did not end within ${hang_seconds} s, or a program it started stopped; its output so far:"
  cat "$output"
  echo "wine_run: $(basename "$1") ended; running it once more"
  run_once "$@"
  status=$?
  hung "$status" && echo "wine_run: $(basename "$1") hung again"
fi
cat "$output"
exit "$status"
