#!/usr/bin/env bash
# The release command as a release engineer runs it:
#   release_test.sh <Linux release build> <Windows build> <work folder>
# (from the source tree). Refusals first (they build nothing), then an
# unsigned release, then a signed one in the same build folders, with a
# code-signing certificate made here by a test CA: the folder's files, their
# SHA256SUMS, every signature (the uninstaller's and the MSI's custom
# action's too) checked against the test CA (and not against another one),
# one version in all of them.
set -euo pipefail
linux_build=$1 windows_build=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
failures=0
ok() { echo "ok: $1"; }
bad() {
  echo "FAIL: $1" >&2
  failures=$((failures + 1))
}
expect() {  # <what> <command…>: the command succeeds
  local what=$1
  shift
  if "$@"; then ok "$what"; else bad "$what"; fi
}
refuse() {  # <what> <command…>: the command fails
  local what=$1
  shift
  if "$@"; then bad "$what"; else ok "$what"; fi
}
release() {
  PELIKENT_RELEASE_LINUX_BUILD="$linux_build" PELIKENT_RELEASE_WINDOWS_BUILD="$windows_build" \
    bash scripts/release.sh "$@"
}

# --- a code-signing certificate of a test CA, its password in a file ------------------
pki="$work/pki"
mkdir -p "$pki"
password='gizli parola 7f3a'
printf '%s' "$password" >"$pki/password"
printf 'yanlış parola\n' >"$pki/wrong-password"
for ca in ca other-ca; do
  openssl req -x509 -newkey rsa:2048 -nodes -keyout "$pki/$ca.key" -out "$pki/$ca.pem" -days 2 \
    -subj "/CN=Pelikent release test $ca" -addext "basicConstraints=critical,CA:TRUE" \
    -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
done
openssl req -newkey rsa:2048 -nodes -keyout "$pki/signing.key" -out "$pki/signing.csr" \
  -subj "/CN=Velmora Yazilim release test" 2>/dev/null
printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n' >"$pki/extensions"
openssl x509 -req -in "$pki/signing.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial \
  -out "$pki/signing.pem" -days 2 -extfile "$pki/extensions" 2>/dev/null
openssl pkcs12 -export -inkey "$pki/signing.key" -in "$pki/signing.pem" -certfile "$pki/ca.pem" \
  -out "$pki/signing.p12" -passout "file:$pki/password"

# --- refusals: nothing is built, no release folder is left -----------------------------
refused() {  # <what> <expected message> <environment…>
  local what=$1 message=$2
  shift 2
  local log="$work/refused.log"
  if env "$@" PELIKENT_RELEASE_LINUX_BUILD="$linux_build" PELIKENT_RELEASE_WINDOWS_BUILD="$windows_build" \
       bash scripts/release.sh "$work/refused-release" >"$log" 2>&1; then
    bad "$what: the release went through"
  elif ! tr -s ' \n' '  ' <"$log" | grep -q -- "$message"; then  # CMake wraps its messages
    bad "$what: no \"$message\" in: $(cat "$log")"
  elif [ -e "$work/refused-release" ]; then
    bad "$what: a release folder was left"
  elif grep -qF "$password" "$log"; then
    bad "$what: the password was shown"
  else
    ok "$what"
  fi
}
refused "a wrong password" "cannot be opened" \
  PELIKENT_SIGNING_CERTIFICATE="$pki/signing.p12" PELIKENT_SIGNING_PASSWORD_FILE="$pki/wrong-password"
refused "a missing certificate" "does not exist" \
  PELIKENT_SIGNING_CERTIFICATE="$pki/none.p12" PELIKENT_SIGNING_PASSWORD_FILE="$pki/password"
refused "a missing password file" "does not exist" \
  PELIKENT_SIGNING_CERTIFICATE="$pki/signing.p12" PELIKENT_SIGNING_PASSWORD_FILE="$pki/none"
refused "a certificate without its password file" "needs both" PELIKENT_SIGNING_CERTIFICATE="$pki/signing.p12"
refused "a certificate that is no PKCS#12 file" "cannot be opened" \
  PELIKENT_SIGNING_CERTIFICATE="$pki/ca.pem" PELIKENT_SIGNING_PASSWORD_FILE="$pki/password"
# A development build of Windows is not packed.
development="$work/development-build"
mkdir -p "$development"
printf 'PELIKENT_START_URL:STRING=http://localhost:3001/login\nPELIKENT_TEST_TRUSTED_CERT:FILEPATH=\n' \
  >"$development/CMakeCache.txt"
cp "$windows_build/pelikent.exe" "$windows_build/installer-files.txt" "$development/"
if cmake -S shell/windows/installer -B "$work/development-packing" -DPELIKENT_WINDOWS_BUILD="$development" \
     >"$work/development.log" 2>&1; then
  bad "a development build was packed"
elif grep -q "only a release build is packed" "$work/development.log"; then
  ok "a development build is refused"
else
  bad "a development build: $(cat "$work/development.log")"
fi

# Nor is one signed by the build itself.
if cmake -S . -B "$work/development-signing" --toolchain cmake/toolchains/mingw-w64-x86_64.cmake \
     -DPELIKENT_START_URL=http://localhost:3001/login -DPELIKENT_BUILD_TESTS=OFF \
     -DPELIKENT_SIGNING_CERTIFICATE="$pki/signing.p12" -DPELIKENT_SIGNING_PASSWORD_FILE="$pki/password" \
     >"$work/development-signing.log" 2>&1; then
  bad "a development build was configured to be signed"
elif tr -s ' \n' '  ' <"$work/development-signing.log" | grep -q "only a release build is signed"; then
  ok "a development build is not signed"
else
  bad "a development build to sign: $(cat "$work/development-signing.log")"
fi
rm -rf "$work/development-signing"

# --- the release folder --------------------------------------------------------------
version=$(sed -n 's/.*version_text = "\([0-9.]*\)".*/\1/p' shell/src/lib/core/manifest.cpp)
deb="pelikent_${version}_$(dpkg --print-architecture).deb"
expected_files="SHA256SUMS $deb pelikent-$version-kurulum.exe pelikent-$version.msi pelikent.exe"
windows_files=("pelikent.exe" "pelikent-$version-kurulum.exe" "pelikent-$version.msi")
uninstaller="$windows_build/release-packing/pelikent_installer/uninstall.exe"
question="$windows_build/release-packing/msi-question/pelikent-msi-question.dll"  # inside the MSI
check_folder() {  # <folder>
  local folder=$1
  expect "$folder holds the release's files and nothing else" \
    test "$(cd "$folder" && ls | sort | tr '\n' ' ')" = "$(tr ' ' '\n' <<<"$expected_files" | sort | tr '\n' ' ')"
  expect "SHA256SUMS holds every other file, and they match" \
    bash -c "cd '$folder' && sha256sum --check --strict SHA256SUMS >/dev/null && test \$(wc -l <SHA256SUMS) -eq 4"
}
has_signature() {  # osslsigncode writes no file over another
  rm -f "$work/signature.der"
  osslsigncode extract-signature -in "$1" -out "$work/signature.der" >/dev/null 2>&1
}

# Unsigned first: then the signed release must sign what was already made.
unsigned="$work/release-unsigned"
if release "$unsigned" >"$work/unsigned.log" 2>&1; then
  ok "an unsigned release"
  check_folder "$unsigned"
  for file in "${windows_files[@]}"; do
    refuse "unsigned: $file carries no signature" has_signature "$unsigned/$file"
  done
else
  bad "an unsigned release: $(tail -30 "$work/unsigned.log")"
fi

signed="$work/release-signed"
if PELIKENT_SIGNING_CERTIFICATE="$pki/signing.p12" PELIKENT_SIGNING_PASSWORD_FILE="$pki/password" \
     release "$signed" >"$work/signed.log" 2>&1; then
  ok "a signed release"
  check_folder "$signed"
  refuse "the password is not in the release's output" grep -qF "$password" "$work/signed.log"
  for file in "${windows_files[@]/#/$signed/}" "$uninstaller" "$question"; do
    name=${file#"$work/"}
    expect "$name: its Authenticode signature verifies against the test CA" \
      bash -c "osslsigncode verify -CAfile '$pki/ca.pem' -in '$file' >'$work/verify.log' 2>&1"
    expect "$name: signed by the release's certificate" grep -q "Velmora Yazilim release test" "$work/verify.log"
    refuse "$name: its signature does not verify against another CA" \
      bash -c "osslsigncode verify -CAfile '$pki/other-ca.pem' -in '$file' >/dev/null 2>&1"
  done
else
  bad "a signed release: $(tail -30 "$work/signed.log")"
fi

# --- one version everywhere -----------------------------------------------------------
if [ -d "$signed" ]; then
  python3 - "$version" "$signed" "$deb" <<'EOF' || failures=$((failures + 1))
import struct, subprocess, sys
version, folder, deb = sys.argv[1], sys.argv[2], sys.argv[3]

def version_block(path):
    data = open(path, 'rb').read()
    start = data.find('VS_VERSION_INFO'.encode('utf-16-le'))
    fixed = data.find(struct.pack('<I', 0xFEEF04BD), start)
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from('<IIII', data, fixed + 8)
    numbers = lambda ms, ls: f'{ms >> 16}.{ms & 0xffff}.{ls >> 16}.{ls & 0xffff}'
    def string(name):
        key = (name + '\0').encode('utf-16-le')
        at = data.find(key, start) + len(key)
        at += -at % 4  # values start on a 32-bit boundary
        end = at
        while data[end:end + 2] != b'\0\0':
            end += 2
        return data[at:end].decode('utf-16-le')
    return numbers(file_ms, file_ls), numbers(product_ms, product_ls), string('FileVersion'), string('ProductVersion')

found = {}
for name in ('pelikent.exe', f'pelikent-{version}-kurulum.exe'):
    fixed_file, fixed_product, file_text, product_text = version_block(f'{folder}/{name}')
    found[f'{name} fixed file version'] = fixed_file
    found[f'{name} fixed product version'] = fixed_product
    found[f'{name} FileVersion'] = file_text
    found[f'{name} ProductVersion'] = product_text
properties = subprocess.run(['msiinfo', 'export', f'{folder}/pelikent-{version}.msi', 'Property'],
                            capture_output=True, text=True, check=True).stdout
found['MSI ProductVersion'] = dict(line.split('\t', 1) for line in properties.splitlines()[3:] if '\t' in line)['ProductVersion'].strip()
found['Debian package Version'] = subprocess.run(['dpkg-deb', '--field', f'{folder}/{deb}', 'Version'],
                                                 capture_output=True, text=True, check=True).stdout.strip()
wrong = {what: value for what, value in found.items() if value not in (version, version + '.0')}
for what, value in found.items():
    print(f'{"ok" if what not in wrong else "FAIL"}: {what} {value} (the manifest: {version})')
sys.exit(1 if wrong or len(found) != 10 else 0)
EOF
  # The artifacts' sizes.
  (cd "$signed" && for file in *; do printf 'size: %-32s %10d bytes\n' "$file" "$(stat -c %s "$file")"; done)
fi

if [ "$failures" -ne 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
