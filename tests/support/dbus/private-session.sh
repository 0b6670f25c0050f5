#!/usr/bin/env bash
# Runs a command on a private session bus of its own that starts no service
# on demand (session.conf beside this script):
#   private-session.sh <command> [arguments…]
set -euo pipefail
exec dbus-run-session --config-file="$(dirname "$(realpath "$0")")/session.conf" -- "$@"
