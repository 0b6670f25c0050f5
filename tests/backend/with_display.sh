#!/usr/bin/env bash
# Runs a backend test program on a display and a session bus of its own:
# a fresh Xvfb (free display number chosen by Xvfb itself) inside
# dbus-run-session. Listing the tests needs neither.
set -euo pipefail
for arg in "$@"; do
  if [[ "$arg" == --gtest_list_tests ]]; then exec "$@"; fi
done
if [[ -z "${PELIKENT_TEST_INSIDE_SESSION:-}" ]]; then
  export PELIKENT_TEST_INSIDE_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$display_file" 2>/dev/null &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null || true; rm -f "$display_file"' EXIT
for _ in $(seq 100); do
  [[ -s "$display_file" ]] && break
  sleep 0.05
done
export DISPLAY=":$(head -n1 "$display_file")"
export NO_AT_BRIDGE=1
"$@"
