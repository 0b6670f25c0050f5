#!/usr/bin/env bash
# The Wine prefix of one run of the windows layer (a CTest fixture).
#   wine_prefix.sh create <folder>   a fresh prefix in <folder>/prefix, HOME in
#                                    <folder>/home, its server kept running
#   wine_prefix.sh stop <folder>     ends that prefix's server and every
#                                    program of it (nothing else)
# The prefix draws with the null graphics driver, so windows, message loops
# and message boxes work without a display. Wine's own output goes to
# <folder>/wine.log: its server would hold a pipe open past the test.
set -euo pipefail
action=$1
folder=$2
export WINEPREFIX="$folder/prefix" HOME="$folder/home" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
unset DISPLAY WAYLAND_DISPLAY
log="$folder/wine.log"

case "$action" in
  create)
    if [ -d "$WINEPREFIX" ]; then
      wineserver -k >/dev/null 2>&1 || true
      wineserver -w >/dev/null 2>&1 || true
    fi
    rm -rf "$folder"
    mkdir -p "$HOME"
    wine wineboot --init >>"$log" 2>&1 </dev/null
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >>"$log" 2>&1 </dev/null
    # Start again on the null driver, with a server that stays for the run.
    wineserver -w >>"$log" 2>&1 </dev/null
    wineserver -p >>"$log" 2>&1 </dev/null  # it goes to the background itself
    wine wineboot >>"$log" 2>&1 </dev/null
    echo "wine prefix ready: $WINEPREFIX"
    ;;
  stop)
    [ -d "$WINEPREFIX" ] && wineserver -k >>"$log" 2>&1 </dev/null || true
    ;;
  *)
    echo "usage: $0 create|stop <folder>" >&2
    exit 2
    ;;
esac
