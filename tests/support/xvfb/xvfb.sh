#!/usr/bin/env bash
# The one way the tests (and the demo) start an X server:
#   xvfb.sh [screen]              (default screen 1920x1080x24)
# starts Xvfb on a display of its own, prints its name and the server's pid
# (":N PID") on a line once the server is ours and answers, and stays until
# it is ended (TERM or INT end the server with it; so does the server's own
# end). A caller that may be killed outright ends the server by its pid.
#
# Xvfb's -displayfd takes no lock file, and servers started at the same
# moment by parallel tests have been seen to share a number. An explicit
# number takes Xvfb's lock file, which is atomic: the server is ours once
# the lock holds its pid and it answers. The numbers lie far above the ones
# -displayfd and desktop sessions hand out.
set -uo pipefail
screen=${1:-1920x1080x24}
xvfb=
stop() {
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null
  wait 2>/dev/null
  exit 0
}
trap stop TERM INT HUP

server_is_ours() {
  local number=$1 lock
  lock=$(tr -d ' \n' 2>/dev/null <"/tmp/.X$number-lock") || return 1
  [ "$lock" = "$xvfb" ] && xprop -root -display ":$number" >/dev/null 2>&1
}

for attempt in $(seq 30); do
  number=$((200 + RANDOM % 700))
  Xvfb ":$number" -screen 0 "$screen" -nolisten tcp -noreset </dev/null >/dev/null 2>&1 &
  xvfb=$!
  # 15 s: a loaded machine can be slow to start a server.
  for _ in $(seq 300); do
    kill -0 "$xvfb" 2>/dev/null || break
    if server_is_ours "$number"; then
      echo ":$number $xvfb"
      wait "$xvfb"
      exit 1  # the server ended by itself
    fi
    sleep 0.05
  done
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  xvfb=
done
echo "xvfb.sh: no X display could be started" >&2
exit 1
