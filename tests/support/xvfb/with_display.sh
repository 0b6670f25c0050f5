#!/usr/bin/env bash
# Runs a test program on a display and a session bus of its own: a fresh
# Xvfb (xvfb.sh) on the tests' private session bus (tests/support/dbus).
# Listing the tests needs neither.
set -euo pipefail
for arg in "$@"; do
  if [[ "$arg" == --gtest_list_tests ]]; then exec "$@"; fi
done
here=$(dirname "$(realpath "$0")")
if [[ -z "${PELIKENT_TEST_INSIDE_SESSION:-}" ]]; then
  export PELIKENT_TEST_INSIDE_SESSION=1
  exec "$here/../dbus/private-session.sh" "$0" "$@"
fi

# PELIKENT_TEST_SCREEN: another screen, e.g. 1366x768x24 (a laptop's).
coproc server { exec bash "$here/xvfb.sh" "${PELIKENT_TEST_SCREEN:-1920x1080x24}"; }
helper=$server_PID
xvfb=
trap 'kill $helper $xvfb 2>/dev/null || true' EXIT
read -r display xvfb <&"${server[0]}" || { echo "with_display.sh: no X display could be started" >&2; exit 1; }
export DISPLAY=$display
export NO_AT_BRIDGE=1
"$@"
