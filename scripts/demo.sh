#!/usr/bin/env bash
# Builds the shell to start at the local demo panel and runs both. Without a
# display it runs them on a virtual one (Xvfb with a tray host, on a private
# session bus), takes a screenshot after a few seconds and says where it is.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=${BUILD_DIR:-build-demo}

if [ "${PELIKENT_DEMO_STAGE:-}" != headless ]; then
  # PELIKENT_SKIP_SETUP=1 skips the installs on a machine that has them.
  [ -n "${PELIKENT_SKIP_SETUP:-}" ] || bash scripts/setup.sh
  cmake -S . -B "$build" -DPELIKENT_START_URL=http://localhost:3001/login
  cmake --build "$build" -j"$(nproc)" --target pelikent
  if [ -z "${DISPLAY:-}" ]; then
    PELIKENT_DEMO_STAGE=headless exec dbus-run-session -- bash "$0" "$@"
  fi
fi

pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
}
trap cleanup EXIT

if [ "${PELIKENT_DEMO_STAGE:-}" = headless ]; then
  export NO_AT_BRIDGE=1
  # An explicit display number takes Xvfb's lock file in /tmp, which is safe
  # next to test runs that start servers at the same moment.
  for number in $(seq 100 199); do
    [ -e "/tmp/.X$number-lock" ] && continue
    Xvfb ":$number" -screen 0 1920x1080x24 -nolisten tcp 2>/dev/null &
    xvfb=$!
    for _ in $(seq 100); do
      xdpyinfo -display ":$number" >/dev/null 2>&1 && break
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$xvfb" 2>/dev/null && [ "$(tr -d ' \n' 2>/dev/null < "/tmp/.X$number-lock")" = "$xvfb" ]; then
      pids+=("$xvfb")
      export DISPLAY=":$number"
      break
    fi
    kill "$xvfb" 2>/dev/null || true
  done
  [ -n "${DISPLAY:-}" ] || { echo "demo: no free X display" >&2; exit 1; }
  dbus-update-activation-environment DISPLAY
  openbox --sm-disable & pids+=($!)
  trayer --edge top --align right --widthtype pixel --width 200 --height 32 \
    --SetDockType false --SetPartialStrut false & pids+=($!)
  dunst & pids+=($!)
fi

node demo-panel/server.mjs & pids+=($!)
for _ in $(seq 100); do
  node -e "fetch('http://localhost:3001/login').then(r => process.exit(r.ok ? 0 : 1), () => process.exit(1))" && break
  sleep 0.1
done

if [ "${PELIKENT_DEMO_STAGE:-}" = headless ]; then
  "$build/pelikent" & pids+=($!)
  sleep "${PELIKENT_DEMO_SECONDS:-6}"
  shot="$root/$build/demo-screenshot.png"
  import -window root "png:$shot"
  echo "demo: screenshot of the virtual display: $shot"
else
  "$build/pelikent"
fi
