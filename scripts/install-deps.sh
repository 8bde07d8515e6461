#!/usr/bin/env bash
# Installs the Debian 12 packages that building, the demo and every test need.
# Runs apt only when something is missing; uses sudo when not root.
set -euo pipefail

packages=(
  # build
  cmake ninja-build g++ pkg-config
  # tests
  googletest libgtest-dev libgmock-dev
  # the Linux GUI
  qt6-base-dev libgl-dev
  # the USB interface library and its emulation
  libusb-1.0-0-dev umockdev libumockdev-dev
  # real-window tests, screenshots
  xvfb xauth xdotool openbox imagemagick x11-apps x11-utils fonts-dejavu-core dbus
  at-spi2-core python3-pyatspi
  # the Windows build and its tests under Wine
  g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64 wine64 wine fonts-wine
  # benchmarks
  time
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -q
$sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
