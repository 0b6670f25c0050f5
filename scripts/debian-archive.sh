#!/usr/bin/env bash
# Prints the address of the Debian archive this machine's apt already uses,
# so that the fresh system of the package test and the brotli source fetch
# take their packages from the same place as the machine's own installs.
# PELIKENT_DEBIAN_MIRROR overrides it.
set -euo pipefail
if [ -n "${PELIKENT_DEBIAN_MIRROR:-}" ]; then
  echo "$PELIKENT_DEBIAN_MIRROR"
  exit 0
fi
suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
# deb822 sources: the URIs of the stanza whose Suites hold the release itself.
for sources in /etc/apt/sources.list.d/*.sources; do
  [ -f "$sources" ] || continue
  address=$(awk -v suite="$suite" '
    /^[[:space:]]*$/ { if (uri != "" && found) { print uri; exit } uri = ""; found = 0; next }
    /^URIs:/ { uri = $2 }
    /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == suite) found = 1 }
    END { if (uri != "" && found) print uri }' "$sources" | head -n 1)
  if [ -n "$address" ]; then echo "$address"; exit 0; fi
done
# One-line sources.
for list in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$list" ] || continue
  address=$(awk -v suite="$suite" '$1 == "deb" {
      for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i ~ /:\/\//) { if ($(i + 1) == suite) { print $i; exit } break } }' "$list")
  if [ -n "$address" ]; then echo "$address"; exit 0; fi
done
echo "debian-archive: no Debian archive for '$suite' in apt's sources; set PELIKENT_DEBIAN_MIRROR" >&2
exit 1
