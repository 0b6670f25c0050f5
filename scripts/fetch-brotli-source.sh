#!/usr/bin/env bash
# Debian has no mingw build of brotli, so the Windows build compiles brotli's
# decoder from Debian's own source package: apt-get fetches it from the
# distribution's source archive (checked against the signed release files)
# and dpkg-source unpacks it with Debian's patches applied, into
# .deps/brotli (the default of the build setting PELIKENT_BROTLI_SOURCE_DIR).
# apt's state for this stays in a folder of its own; the system's sources
# list is not touched. Safe to run again: an unpacked tree is kept.
set -euo pipefail
cd "$(dirname "$0")/.."

target=.deps/brotli
[ -f "$target/c/dec/decode.c" ] && exit 0

suite=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/cache/archives/partial"
archive=$(bash scripts/debian-archive.sh)
echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] $archive $suite main" \
  >"$work/sources.list"
apt_options=(-o "Dir::Etc::SourceList=$work/sources.list" -o Dir::Etc::SourceParts=/dev/null
             -o "Dir::State::Lists=$work/lists" -o "Dir::Cache=$work/cache"
             -o APT::Sandbox::User=root -qq)
apt-get "${apt_options[@]}" update
# The version of Debian's own libbrotli-dev, so the two builds decode alike.
version=$(dpkg-query -W -f='${source:Version}' libbrotli-dev 2>/dev/null || true)
(cd "$work" && apt-get "${apt_options[@]}" source --download-only "brotli${version:+=$version}")
dpkg-source --no-check -x "$work"/brotli_*.dsc "$work/unpacked" >/dev/null
mkdir -p .deps
rm -rf "$target"
mv "$work/unpacked" "$target"
echo "fetch-brotli-source: Debian's brotli $(cd "$target" && dpkg-parsechangelog -S Version) in $target"
