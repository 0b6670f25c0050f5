#!/usr/bin/env bash
# Fetches PowerShell (its .NET global tool, from NuGet) into .deps/powershell,
# where the scripts layer finds it to parse the Windows suite's PowerShell
# (tests/windows-e2e/win32.ps1), which otherwise runs only on Windows.
# Safe to run again: a fetched version is kept.
set -euo pipefail
cd "$(dirname "$0")/.."

version=${PELIKENT_POWERSHELL_VERSION:-7.6.9}
target=.deps/powershell
if [ -x "$target/pwsh" ] && "$target/pwsh" -NoProfile -Command '$PSVersionTable.PSVersion.ToString()' 2>/dev/null |
    grep -qx "$version"; then
  exit 0
fi
command -v dotnet >/dev/null || { echo "fetch-powershell: the .NET SDK (dotnet) is needed" >&2; exit 1; }
rm -rf "$target"
DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 \
  dotnet tool install --tool-path "$target" PowerShell --version "$version" >/dev/null
echo "fetch-powershell: PowerShell $version in $target"
