#!/usr/bin/env bash
# Builds the Windows Installer package from the .wxs that msi.cmake writes:
#   build_msi.sh <output.msi> <source.wxs> <version> <program.exe> <texts>
# with the package's Turkish texts in the file <texts>, lines of NAME=text
# (PELIKENT_MSI_MANUFACTURER, PELIKENT_MSI_NEWER_INSTALLED,
# PELIKENT_MSI_WEBVIEW2_MISSING), and, when
# a signing certificate is given (PELIKENT_SIGNING_CERTIFICATE, see sign.sh),
# signs the package. On any failure no package is left behind.
set -euo pipefail
output=$1 source=$2 version=$3 program=$4 texts=$5
text() { sed -n "s/^$1=//p" "$texts"; }
PELIKENT_MSI_MANUFACTURER=$(text PELIKENT_MSI_MANUFACTURER)
PELIKENT_MSI_NEWER_INSTALLED=$(text PELIKENT_MSI_NEWER_INSTALLED)
PELIKENT_MSI_WEBVIEW2_MISSING=$(text PELIKENT_MSI_WEBVIEW2_MISSING)

work="$output.parts"
rm -rf "$work" "$output"
mkdir -p "$work"
trap 'rm -rf "$work"; [ -n "${done:-}" ] || rm -f "$output"' EXIT

# wixl takes paths relative to the .wxs's folder only, and runs there.
program=$(realpath --relative-to="$(dirname "$source")" "$program")
output=$(realpath "$output")
(cd "$(dirname "$source")" && wixl --arch x64 -D "Version=$version" -D "Program=$program" -o "$output" "$(basename "$source")")

# wixl keeps every string in code page 1252 (and fails on a letter outside
# it): the database goes to the Turkish code page, then the texts with
# Turkish letters are put in. Imported tables replace what wixl wrote.
crlf() { printf '%s\r\n' "$@"; }
crlf '' '' $'1254\t_ForceCodepage' >"$work/_ForceCodepage.idt"
msibuild "$output" -i "$work/_ForceCodepage.idt"
crlf $'Property\tValue' $'s72\tl0' $'Property\tProperty' >"$work/Property.idt"
msiinfo export "$output" Property | tail -n +4 | tr -d '\r' | grep -v $'^Manufacturer\t' |
  while IFS= read -r row; do crlf "$row"; done >>"$work/Property.idt"
crlf "Manufacturer"$'\t'"$PELIKENT_MSI_MANUFACTURER" >>"$work/Property.idt"
msibuild "$output" -i "$work/Property.idt"
crlf $'Condition\tDescription' $'s255\tl255' $'LaunchCondition\tCondition' \
  "NOT PELIKENT_NEWER_FOUND"$'\t'"$PELIKENT_MSI_NEWER_INSTALLED" >"$work/LaunchCondition.idt"
msibuild "$output" -i "$work/LaunchCondition.idt"
# The log of an install shows an action's text beside its name.
crlf $'Action\tDescription\tTemplate' $'s72\tL0\tL0' $'ActionText\tAction' \
  "PelikentWebView2Missing"$'\t'"$PELIKENT_MSI_WEBVIEW2_MISSING"$'\t' >"$work/ActionText.idt"
msibuild "$output" -i "$work/ActionText.idt"
# The older versions' range includes its maximum, this very version (512:
# msidbUpgradeAttributesVersionMaxInclusive, beside 256 for the minimum).
# Attributes is part of the table's key: the table is written again.
msiinfo export "$output" Upgrade | tr -d '\r' |
  awk -F '\t' 'BEGIN { OFS = "\t" } NR > 3 && $7 == "PELIKENT_OLDER_FOUND" { $5 = 768 } { printf "%s\r\n", $0 }' \
  >"$work/Upgrade.idt"
grep -q $'\t768\t' "$work/Upgrade.idt"
msibuild "$output" -i "$work/Upgrade.idt"
# What wixl leaves otherwise: the old version goes before the new files
# come (so no file of it is left and no file rule compares them), and the
# shortcut points at the program itself (wixl writes an advertised one).
msibuild "$output" -q "UPDATE InstallExecuteSequence SET Sequence = 1401 WHERE Action = 'RemoveExistingProducts'"
msibuild "$output" -q "UPDATE Shortcut SET Target = '[#Program]' WHERE Shortcut = 'StartMenu'"
# The WebView2 question: a library action (type 1) run at once, in the
# interface sequence before the install starts (wixl defers it, after); the
# log's note, a property set (51), at once too.
msibuild "$output" -q "UPDATE CustomAction SET Type = 1 WHERE Action = 'PelikentAskWebView2'"
msibuild "$output" -q "UPDATE CustomAction SET Type = 51 WHERE Action = 'PelikentWebView2Missing'"
msibuild "$output" -q "UPDATE InstallUISequence SET Sequence = 1001 WHERE Action = 'PelikentAskWebView2'"
# A running Pelikent: ended at once just before InstallValidate (which looks
# at the files in use) and started again after InstallFinalize, each a
# library action whose failure is ignored (65: 1 with msidbCustomActionTypeContinue).
msibuild "$output" -q "UPDATE CustomAction SET Type = 65 WHERE Action = 'PelikentEndRunning'"
msibuild "$output" -q "UPDATE CustomAction SET Type = 65 WHERE Action = 'PelikentStartAgain'"
msibuild "$output" -q "UPDATE InstallExecuteSequence SET Sequence = 1399 WHERE Action = 'PelikentEndRunning'"
msibuild "$output" -q "UPDATE InstallExecuteSequence SET Sequence = 6601 WHERE Action = 'PelikentStartAgain'"
# The summary (the file's properties in Explorer): the maker, a new package code.
package_code=$(cat /proc/sys/kernel/random/uuid | tr a-f A-F)
msibuild "$output" -s "$(msiinfo suminfo "$output" | sed -n 's/^Subject: //p')" "$PELIKENT_MSI_MANUFACTURER" \
  "x64;1055" "{$package_code}"
# msibuild writes the summary as code page 1252 with UTF-8 texts: Windows
# would show the maker's Turkish letters as two others each. The summary
# goes to the Turkish code page, as the database did.
python3 "$(dirname "$0")/summary_codepage.py" "$output" 1254

if [ -n "${PELIKENT_SIGNING_CERTIFICATE:-}" ]; then
  bash "$(dirname "$0")/sign.sh" "$output"
fi
done=1
