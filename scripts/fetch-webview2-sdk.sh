#!/usr/bin/env bash
# Fetches the WebView2 SDK (the NuGet package Microsoft.Web.WebView2: its
# header and the x64 loader DLL) with the .NET SDK's own NuGet client into
# .deps/webview2-sdk/<version>/, where the Windows build looks for it.
# The SDK is never committed. Safe to run again: a fetched version is kept.
set -euo pipefail
cd "$(dirname "$0")/.."

version=${PELIKENT_WEBVIEW2_SDK_VERSION:-1.0.4314.35}
target=".deps/webview2-sdk/$version"
if [ -f "$target/build/native/include/WebView2.h" ] && [ -f "$target/build/native/x64/WebView2Loader.dll" ]; then
  exit 0
fi
command -v dotnet >/dev/null || { echo "fetch-webview2-sdk: the .NET SDK (dotnet) is needed" >&2; exit 1; }

# A throwaway project whose only use is to name the package for the restore.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/fetch.csproj" <<PROJECT
<Project Sdk="Microsoft.NET.Sdk">
  <PropertyGroup><TargetFramework>netstandard2.0</TargetFramework></PropertyGroup>
  <ItemGroup><PackageReference Include="Microsoft.Web.WebView2" Version="$version" /></ItemGroup>
</Project>
PROJECT
DOTNET_CLI_TELEMETRY_OPTOUT=1 DOTNET_NOLOGO=1 \
  dotnet restore "$work/fetch.csproj" --packages "$work/packages" >"$work/restore.log" 2>&1 \
  || { cat "$work/restore.log" >&2; exit 1; }
mkdir -p "$(dirname "$target")"
rm -rf "$target"
mv "$work/packages/microsoft.web.webview2/$version" "$target"
echo "fetch-webview2-sdk: Microsoft.Web.WebView2 $version in $target"
