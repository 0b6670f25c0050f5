#!/usr/bin/env bash
# Runs a backend test program on a display and a session bus of its own:
# a fresh Xvfb inside dbus-run-session. Listing the tests needs neither.
set -euo pipefail
for arg in "$@"; do
  if [[ "$arg" == --gtest_list_tests ]]; then exec "$@"; fi
done
if [[ -z "${PELIKENT_TEST_INSIDE_SESSION:-}" ]]; then
  export PELIKENT_TEST_INSIDE_SESSION=1
  exec dbus-run-session -- "$0" "$@"
fi

# Xvfb's -displayfd takes no lock file, and servers started at the same
# moment by parallel tests could share a number. An explicit number takes
# Xvfb's lock file, which is atomic: the server is ours once the lock holds
# its pid and it answers. The range lies above the numbers -displayfd hands
# out, as the end-to-end harness's does, and its lock files keep the two
# apart.
xvfb=
trap '[[ -n "$xvfb" ]] && kill "$xvfb" 2>/dev/null || true' EXIT

server_is_ours() {
  local number=$1 lock
  lock=$(tr -d ' \n' 2>/dev/null <"/tmp/.X$number-lock") || return 1
  [[ "$lock" == "$xvfb" ]] && xprop -root -display ":$number" >/dev/null 2>&1
}

start_xvfb() {
  local attempt number
  for attempt in $(seq 30); do
    number=$((200 + RANDOM % 700))
    # PELIKENT_TEST_SCREEN: another screen, e.g. 1366x768x24 (a laptop's).
    Xvfb ":$number" -screen 0 "${PELIKENT_TEST_SCREEN:-1920x1080x24}" -nolisten tcp -noreset 2>/dev/null &
    xvfb=$!
    # 15 s: a loaded machine can be slow to start a server.
    for _ in $(seq 300); do
      kill -0 "$xvfb" 2>/dev/null || break
      if server_is_ours "$number"; then
        export DISPLAY=":$number"
        return 0
      fi
      sleep 0.05
    done
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
    xvfb=
  done
  echo "with_display.sh: no X display could be started" >&2
  return 1
}

start_xvfb
export NO_AT_BRIDGE=1
"$@"
