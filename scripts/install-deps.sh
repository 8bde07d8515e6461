#!/usr/bin/env bash
# Installs the Debian packages a task needs, on Debian 12 (bookworm) and
# Debian 13 (trixie), from a minimal system on. Runs apt only when something
# is missing, and only then needs root (or sudo).
#
#   scripts/install-deps.sh           everything: builds, every test, packages
#   scripts/install-deps.sh demo      only what building and opening the demo needs
#   scripts/install-deps.sh release   what scripts/test-release.sh needs on the machine
set -euo pipefail

release=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
case $release in
  bookworm | trixie) ;;
  *) echo "install-deps.sh: Debian 12 (bookworm) and Debian 13 (trixie) are supported, not '${release:-unknown}'; trying the Debian 13 names" >&2 ;;
esac

demo=(
  # a minimal system has no compiler, git or certificates
  build-essential git ca-certificates
  cmake ninja-build g++ pkg-config
  # the build turns the resource scripts into C++
  python3
  qt6-base-dev libgl-dev
  # the tool's window on a Wayland desktop
  qt6-wayland
  # the libusb interface library is built with the tool
  libusb-1.0-0-dev
)
full=(
  "${demo[@]}"
  googletest libgtest-dev libgmock-dev
  # a headless Wayland compositor for the Wayland smoke test
  weston
  # the USB emulation
  umockdev libumockdev-dev
  # real-window tests, screenshots
  xvfb xauth xdotool openbox imagemagick x11-apps x11-utils fonts-dejavu-core dbus
  # the dialog in Japanese, Chinese and Korean (Qt and Wine), and the
  # locales that the language tests start the tool in
  fonts-noto-cjk locales
  # the probe that reads the cursor and times windows (tests/e2e/x_probe.cpp)
  libx11-dev libxfixes-dev
  at-spi2-core python3-pyatspi
  # the Windows builds (32- and 64-bit), their tests under Wine, installers
  g++-mingw-w64-x86-64-win32 binutils-mingw-w64-x86-64
  g++-mingw-w64-i686-win32 binutils-mingw-w64-i686
  wine64 wine wine32:i386 fonts-wine nsis zip unzip
  # the MSI packages and the signing of the Windows files (and its test's certificate)
  wixl msitools osslsigncode openssl
  # Debian packages and their checks
  debhelper dpkg-dev fakeroot lintian desktop-file-utils appstream man-db
  # hardening-check, on the installed release build
  devscripts
  # fuzzing: the release's clang and its runtime (libFuzzer, sanitizers)
  clang libclang-rt-dev
  # benchmarks
  time
)

# scripts/test-release.sh: a Debian root made with debootstrap, the checkout cloned into it
release_tools=(debootstrap git ca-certificates)

case ${1:-full} in
  demo) packages=("${demo[@]}") ;;
  full) packages=("${full[@]}") ;;
  release) packages=("${release_tools[@]}") ;;
  *) echo "usage: scripts/install-deps.sh [demo|full|release]" >&2; exit 64 ;;
esac

# Root, or sudo, is needed only once something is found missing.
sudo=""
need_sudo() {  # what is missing
  [ "$(id -u)" -eq 0 ] && return 0
  sudo="sudo"
  command -v sudo >/dev/null ||
    { echo "install-deps.sh: $1 missing: run it as root, or install sudo first" >&2; return 1; }
}

# The locales of the shipped languages, English and one that is not
# shipped: Wine and Qt take the user's language only from a locale that
# exists on the machine.
locales=(en_US de_DE fr_FR es_ES it_IT pt_BR ja_JP zh_CN ko_KR ru_RU nl_NL)

generate_locales() {
  [ "${1:-full}" = full ] || return 0
  local have wanted=()
  have=$(locale -a 2>/dev/null)
  for l in "${locales[@]}"; do
    grep -qix "$l.utf8" <<<"$have" || wanted+=("$l")
  done
  [ ${#wanted[@]} -eq 0 ] && return 0
  need_sudo "the locales ${wanted[*]}" || return 1
  echo "Generating the locales: ${wanted[*]}"
  for l in "${wanted[@]}"; do
    $sudo sed -i "s/^# *\($l\.UTF-8 UTF-8\)\$/\1/" /etc/locale.gen
    grep -qx "$l.UTF-8 UTF-8" /etc/locale.gen || echo "$l.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
  done
  $sudo locale-gen
}

missing=()
need_i386=0
for p in "${packages[@]}"; do
  # A package whose triggers are pending (while another apt run processes
  # them) is installed all the same.
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null |
    grep -Eqx "install ok (installed|triggers-pending|triggers-awaited)" || missing+=("$p")
  case $p in *:i386) need_i386=1 ;; esac
done
if [ ${#missing[@]} -eq 0 ]; then
  generate_locales "${1:-full}"
  exit
fi

need_sudo "${missing[*]}" || exit 1
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
if [ $need_i386 -eq 1 ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
fi
# Another apt run on the machine is waited for, not failed on.
$sudo apt-get -o DPkg::Lock::Timeout=600 update -q
$sudo apt-get -o DPkg::Lock::Timeout=600 install -y -q --no-install-recommends "${missing[@]}"
generate_locales "${1:-full}"
