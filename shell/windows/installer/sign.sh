#!/usr/bin/env bash
# Signs one Windows file in place with Authenticode (osslsigncode, SHA-256):
#   sign.sh <file>
# with the code-signing certificate named in the environment, as the build
# settings give it: PELIKENT_SIGNING_CERTIFICATE (a PKCS#12 file),
# PELIKENT_SIGNING_PASSWORD_FILE (a file holding its password), and
# optionally PELIKENT_SIGNING_TIMESTAMP_URL (an RFC 3161 time-stamping
# server, so that the signature outlives the certificate).
# The password is read by osslsigncode from its file; it never passes
# through a command line, an environment variable or the output.
# A file that could not be signed is removed: nothing unsigned is left where
# a signed file is expected.
set -euo pipefail
file=$1
certificate=${PELIKENT_SIGNING_CERTIFICATE:?no signing certificate given}
password_file=${PELIKENT_SIGNING_PASSWORD_FILE:?no password file of the signing certificate given}
signed="$file.signing"

fail() {
  echo "sign.sh: $file: $*" >&2
  rm -f "$file" "$signed"
  exit 1
}
[ -f "$file" ] || fail "no such file to sign"
[ -r "$certificate" ] || fail "the signing certificate $certificate cannot be read"
[ -r "$password_file" ] || fail "the password file $password_file cannot be read"

timestamp=()
[ -z "${PELIKENT_SIGNING_TIMESTAMP_URL:-}" ] || timestamp=(-ts "$PELIKENT_SIGNING_TIMESTAMP_URL")
rm -f "$signed"
if ! log=$(osslsigncode sign -pkcs12 "$certificate" -readpass "$password_file" -h sha256 \
             -n "${PELIKENT_SIGNING_DESCRIPTION:-Pelikent}" "${timestamp[@]}" \
             -in "$file" -out "$signed" 2>&1); then
  # osslsigncode's own words, without the password (it never prints it).
  case "$log" in
    *PKCS12*|*pkcs12*|*"mac verify"*|*password*)
      fail "the signing certificate could not be opened (wrong password, or not a PKCS#12 file): $log" ;;
    *) fail "signing failed: $log" ;;
  esac
fi
mv -f "$signed" "$file"
