#!/usr/bin/env bash
# The tests' private session bus starts no service at all, even one installed
# where the standard session bus looks (a service file planted in this run's
# data folder, as a file manager's package installs one):
#   starts_nothing_test.sh <launcher> [its arguments…]
# runs the checks on a bus of <launcher> (private-session.sh).
set -euo pipefail
if [ "${1:-}" = --inside ]; then
  # The names the bus would start.
  names=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.ListActivatableNames | sed -n 's/^ *string "\(.*\)"$/\1/p' | grep -v '^org\.freedesktop\.DBus$' || true)
  if [ -n "$names" ]; then
    echo "the private bus would start these services:" >&2
    echo "$names" >&2
    exit 1
  fi
  # A call to a name no one owns starts nothing.
  if gdbus call --session --dest org.freedesktop.FileManager1 --object-path /org/freedesktop/FileManager1 \
       --method org.freedesktop.FileManager1.ShowItems '[]' '' >/dev/null 2>&1; then
    echo "a call to org.freedesktop.FileManager1 was answered" >&2
    exit 1
  fi
  sleep 0.5
  if [ -e "$STARTED_MARK" ]; then
    echo "the private bus started the planted file manager" >&2
    exit 1
  fi
  echo "the private bus starts nothing"
  exit 0
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/data/dbus-1/services"
cat >"$work/data/dbus-1/services/org.freedesktop.FileManager1.service" <<SERVICE
[D-BUS Service]
Name=org.freedesktop.FileManager1
Exec=/bin/sh -c 'touch $work/started'
SERVICE
export XDG_DATA_HOME="$work/data" STARTED_MARK="$work/started"
"$@" bash "$0" --inside
