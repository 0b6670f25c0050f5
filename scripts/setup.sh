#!/usr/bin/env bash
# Installs what building and testing Pelikent needs on Debian 12: the
# compilers and libraries, the desktop tools the end-to-end tests drive, the
# browser for the page-script tests, and the npm packages. Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
  # build
  cmake make g++ pkg-config
  # the C++ format check (scripts/format.sh), Debian's clang-format 14
  clang-format
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libbrotli-dev libpng-dev libssl-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  binutils-mingw-w64-x86-64
  # the Windows build: mingw-w64 with posix threads, Wine to run its tests,
  # NSIS for the installer, wixl and msitools for the MSI (msitools reads it
  # back), osslsigncode and openssl to sign them, dpkg-dev to unpack
  # brotli's Debian source
  g++-mingw-w64-x86-64-posix wine wine64 nsis wixl msitools osslsigncode openssl dpkg-dev
  # fuzzing (clang 16 builds libstdc++ 12's <expected>; libFuzzer is in its runtime package)
  clang-16 libclang-rt-16-dev
  # the tray menu (com.canonical.dbusmenu)
  libdbusmenu-glib-dev
  # end-to-end: display, window manager, tray host, notifications, bus, X tools
  xvfb openbox trayer dunst dbus dbus-bin libnotify-bin libglib2.0-bin
  xdotool wmctrl x11-utils imagemagick shared-mime-info xdg-utils fonts-dejavu-core
  iproute2 util-linux
  # a Wayland desktop: sway, headless; the activation-token tool's protocol;
  # waybar as its bar and tray host, grim for its screenshots
  sway libwayland-dev wayland-protocols waybar grim
  # page scripts in a real browser engine
  chromium
  # the Debian package: dependencies, checks, a fresh system to install it into
  dpkg-dev lintian desktop-file-utils appstream debootstrap
)

sudo_if_needed() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
# Node 20 may come from elsewhere; Debian's own is enough when there is none.
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  sudo_if_needed apt-get update
  sudo_if_needed env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${missing[@]}"
fi

# brotli's decoder for the Windows build, from Debian's source package.
bash scripts/fetch-brotli-source.sh
# The WebView2 SDK (header and loader) for the Windows build, from NuGet.
bash scripts/fetch-webview2-sdk.sh
# PowerShell, whose parser reads the Windows suite's PowerShell.
bash scripts/fetch-powershell.sh

if [ -f package-lock.json ]; then
  npm ci --no-audit --no-fund
else
  npm install --no-audit --no-fund
fi
