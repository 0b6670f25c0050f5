#!/usr/bin/env bash
# Builds the shell to start at the local demo panel and runs both. Without a
# display it runs them on a virtual one (Xvfb with a tray host, on a private
# session bus), takes a screenshot after a few seconds and says where it is.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build=build-demo  # the demo preset's

if [ "${PELIKENT_DEMO_STAGE:-}" != headless ]; then
  # PELIKENT_SKIP_SETUP=1 skips the installs on a machine that has them.
  [ -n "${PELIKENT_SKIP_SETUP:-}" ] || bash scripts/setup.sh
  cmake --preset demo
  cmake --build --preset demo -j"${PELIKENT_JOBS:-$(nproc)}"
  if [ -z "${DISPLAY:-}" ]; then
    PELIKENT_DEMO_STAGE=headless exec bash tests/support/dbus/private-session.sh bash "$0" "$@"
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
  # The tests' own way to a display of its own (its number taken by Xvfb's
  # lock file, safe next to test runs that start servers at the same moment).
  coproc xvfb { exec bash tests/support/xvfb/xvfb.sh 1920x1080x24; }
  pids+=("$xvfb_PID")
  read -r display server <&"${xvfb[0]}" || { echo "demo: no free X display" >&2; exit 1; }
  pids+=("$server")
  export DISPLAY=$display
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
