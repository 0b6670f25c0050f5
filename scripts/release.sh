#!/usr/bin/env bash
# The release: the Debian package, pelikent.exe, the NSIS installer and the
# MSI of release builds, in one folder with their SHA256SUMS; the Windows
# files signed with Authenticode when a code-signing certificate is given.
#   bash scripts/release.sh [output folder]            (default: release)
# Settings, from the environment:
#   PELIKENT_SIGNING_CERTIFICATE    a PKCS#12 code-signing certificate (.p12/.pfx)
#   PELIKENT_SIGNING_PASSWORD_FILE  a file holding its password
#   PELIKENT_SIGNING_TIMESTAMP_URL  optional: an RFC 3161 time-stamping server
#   PELIKENT_RELEASE_LINUX_BUILD    the Linux release build (default build-release, the release
#                                   preset; scripts/package.sh)
#   PELIKENT_RELEASE_WINDOWS_BUILD  the Windows release build (default build-release-windows, the
#                                   release-windows preset);
#                                   an existing folder is built as it is configured, and
#                                   refused when it is a development build
#   PELIKENT_JOBS                   parallel build jobs
# Prints the output folder's files; stops with a message and no release
# folder when anything fails (a wrong password or a missing file among them).
# On a fresh clone it first fetches what the Windows build needs (brotli's
# source, the WebView2 SDK) into .deps/; the system's packages are
# scripts/setup.sh's.
set -euo pipefail
cd "$(dirname "$0")/.."

output=${1:-release}
linux_build=${PELIKENT_RELEASE_LINUX_BUILD:-build-release}
windows_build=${PELIKENT_RELEASE_WINDOWS_BUILD:-build-release-windows}
packing="$windows_build/release-packing"
jobs=${PELIKENT_JOBS:-$(( $(nproc) < 6 ? $(nproc) : 6 ))}
certificate=${PELIKENT_SIGNING_CERTIFICATE:-}
password_file=${PELIKENT_SIGNING_PASSWORD_FILE:-}

fail() {
  echo "release: $*" >&2
  exit 1
}
absolute() { [ -z "$1" ] || realpath -m -- "$1"; }

# The certificate first: a release that is to be signed stops before it
# builds anything when it cannot be.
signing=()
if [ -n "$certificate" ] || [ -n "$password_file" ]; then
  [ -n "$certificate" ] && [ -n "$password_file" ] ||
    fail "signing needs both PELIKENT_SIGNING_CERTIFICATE and PELIKENT_SIGNING_PASSWORD_FILE"
  certificate=$(absolute "$certificate")
  password_file=$(absolute "$password_file")
  [ -f "$certificate" ] || fail "the signing certificate $certificate does not exist"
  [ -f "$password_file" ] || fail "the password file $password_file does not exist"
  cmake -DPELIKENT_SIGNING_CERTIFICATE="$certificate" -DPELIKENT_SIGNING_PASSWORD_FILE="$password_file" \
    -P shell/windows/installer/check_signing.cmake || fail "nothing was built"
fi
signing=(-DPELIKENT_SIGNING_CERTIFICATE="$certificate" -DPELIKENT_SIGNING_PASSWORD_FILE="$password_file"
         -DPELIKENT_SIGNING_TIMESTAMP_URL="${PELIKENT_SIGNING_TIMESTAMP_URL:-}")

# What the Windows build compiles in and a fresh clone lacks: brotli's
# decoder source and the WebView2 SDK (each kept once fetched).
bash scripts/fetch-brotli-source.sh >&2 || fail "brotli's source could not be fetched (scripts/fetch-brotli-source.sh)"
bash scripts/fetch-webview2-sdk.sh >&2 || fail "the WebView2 SDK could not be fetched (scripts/fetch-webview2-sdk.sh)"

# The Debian package (a release build with Debian's flags; cpack refuses a
# development build).
deb=$(PELIKENT_JOBS=$jobs bash scripts/package.sh "$linux_build" "$linux_build/packages") ||
  fail "the Debian package was not built"

# pelikent.exe of a Windows release build, then its installers (packed, and
# signed, by shell/windows/installer as a project of its own).
if [ ! -f "$windows_build/CMakeCache.txt" ]; then
  cmake --preset release-windows -B "$windows_build" >&2 || fail "the Windows release build cannot be configured"
fi
cmake --build "$windows_build" --target pelikent pelikent_msi_question -j"$jobs" >&2 ||
  fail "pelikent.exe was not built"
cmake -S shell/windows/installer -B "$packing" -DPELIKENT_WINDOWS_BUILD="$(absolute "$windows_build")" "${signing[@]}" >&2 ||
  fail "the Windows installers cannot be made from $windows_build"
cmake --build "$packing" >&2 || fail "the Windows installers were not built"

version=$(sed -n 's/.*version_text = "\([0-9.]*\)".*/\1/p' shell/src/lib/core/manifest.cpp)
windows_files=("$packing/program/pelikent.exe" "$packing/pelikent-$version-kurulum.exe" "$packing/pelikent-$version.msi")
for file in "$deb" "${windows_files[@]}"; do
  [ -f "$file" ] || fail "$file was not made"
done
# Signed means signed: every file (and the uninstaller inside the installer,
# the custom action inside the MSI) carries a signature, or there is no release.
if [ -n "$certificate" ]; then
  for file in "${windows_files[@]}" "$packing/pelikent_installer/uninstall.exe" \
              "$packing/msi-question/pelikent-msi-question.dll"; do
    rm -f "$packing/signature.der"  # osslsigncode writes no file over another
    osslsigncode extract-signature -in "$file" -out "$packing/signature.der" >/dev/null 2>&1 ||
      fail "$file is not signed"
    rm -f "$packing/signature.der"
  done
fi

rm -rf "$output"
mkdir -p "$output"
cp "$deb" "${windows_files[@]}" "$output/"
(cd "$output" && sha256sum -- * >SHA256SUMS)
state=unsigned
[ -z "$certificate" ] || state="signed with $certificate"
echo "release: $output (Windows files $state)" >&2
ls -l "$output" >&2
find "$output" -type f | sort
