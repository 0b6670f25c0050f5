#!/usr/bin/env bash
# Runs a command on a private session bus of its own that starts no service
# on demand (session.conf beside this script):
#   private-session.sh <command> [arguments…]
set -euo pipefail
# Marked, so a program that would start a bus of its own knows it is on one.
export PELIKENT_PRIVATE_SESSION=1
exec dbus-run-session --config-file="$(dirname "$(realpath "$0")")/session.conf" -- "$@"
