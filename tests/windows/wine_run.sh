#!/usr/bin/env bash
# Runs a Windows program of this build under Wine for CTest:
#   wine_run.sh <program.exe> [arguments…]
# The program's output goes through a file, then to CTest: programs it starts
# (Explorer, handlers) and Wine's own server would keep CTest's pipe open
# long after the program has ended.
set -uo pipefail
output=$(mktemp "${TMPDIR:-/tmp}/pelikent-wine-run.XXXXXX")
trap 'rm -f "$output"' EXIT
wine "$@" >"$output" 2>&1 </dev/null
status=$?
cat "$output"
exit "$status"
