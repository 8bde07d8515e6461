#!/usr/bin/env bash
# Builds the release packages into dist/.
#
#   scripts/package.sh windows   the Windows packages: for 32- and 64-bit
#                                Windows each a zip, an NSIS installer and an
#                                MSI package,
#                                rx8140kt-sensor-adjust-<version>-win32.zip,
#                                -win32-setup.exe, -win32.msi, -win64.zip,
#                                -win64-setup.exe, -win64.msi
#                                (<version>: the project version and the
#                                build number, cmake/Version.cmake)
#   scripts/package.sh debian    the Debian packages (dpkg-buildpackage -us -uc -b)
#   scripts/package.sh docs [<native build> [<32-bit Windows build>]]
#                                the screenshots of doc/service-guide.md into
#                                doc/screenshots/, from the end-to-end tests'
#                                pictures in those builds (build/, build-win32/)
#   scripts/package.sh [all]     docs (from the default builds when both
#                                hold fresh pictures, else the committed ones
#                                in doc/screenshots/; it says which), then
#                                the Windows and the Debian packages
#   scripts/package.sh windows-from <Windows build folder> <output folder>
#                                the zip and the installers of one existing
#                                Windows build (the Wine tests install them)
#
# Signing: with RX_SIGN_PKCS12=<certificate and key, PKCS#12> the programs,
# the installers' helpers, both installers and the MSI are signed with
# osslsigncode (the uninstaller inside the setup program too, as makensis
# writes it); RX_SIGN_PASSWORD is the file's password (read from
# /dev/stdin, which osslsigncode 2.5 and 2.9 both take; never on a command
# line), RX_SIGN_TIMESTAMP_URL an optional RFC 3161 time-stamp server
# (without one, a line says that the signatures carry no time-stamp).
# Without a certificate they stay unsigned. RX_PACKAGE_VERSION gives the packages another version than the
# build's (a newer package for an upgrade test).
#
# The printer's USB IDs: PRINTER_VENDOR_ID and PRINTER_PRODUCT_ID in the
# environment (e.g. 0x1234), the build's test IDs when unset. RX_JOBS limits
# the build jobs.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dist=$root/dist
jobs=${RX_JOBS:-$(nproc)}

# The version of a configured build: the project's and the build number.
build_version() {  # build folder
    local version
    version=$(sed -n 's/^RX_VERSION:[A-Z]*=//p' "$1/CMakeCache.txt")
    [ -n "$version" ] || { echo "no version in $1/CMakeCache.txt" >&2; return 1; }
    echo "$version"
}

# win32 or win64, from the architecture of the build's program.
build_arch() {  # build folder
    case $(x86_64-w64-mingw32-objdump -f "$1/src/app/rx8140kt-sensor-adjust.exe" | sed -n 's/.*file format //p') in
        pei-i386) echo win32 ;;
        pei-x86-64) echo win64 ;;
        *) echo "$1 holds no Windows program" >&2; return 1 ;;
    esac
}

# The list is read whole: with pipefail, grep -q ending the pipe early would
# fail it now and then.
has_target() {  # build folder, target
    grep -q "^$2: " <<<"$(cmake --build "$1" --target help)"
}

# Signs a Windows file in place when a certificate is given.
sign() {  # file
    [ -n "${RX_SIGN_PKCS12:-}" ] || return 0
    local args=(sign -pkcs12 "$RX_SIGN_PKCS12" -h sha256 -n "RX-8140KT color sensor adjustment tool")
    [ -n "${RX_SIGN_PASSWORD:-}" ] && args+=(-readpass /dev/stdin)
    [ -n "${RX_SIGN_TIMESTAMP_URL:-}" ] && args+=(-ts "$RX_SIGN_TIMESTAMP_URL")
    rm -f "$1.signed"
    # printf is built in: the password appears in no process's arguments.
    if ! printf '%s' "${RX_SIGN_PASSWORD:-}" | osslsigncode "${args[@]}" -in "$1" -out "$1.signed" >"$1.sign.log" 2>&1; then
        echo "cannot sign $1:" >&2
        cat "$1.sign.log" >&2
        rm -f "$1.signed" "$1.sign.log"
        return 1
    fi
    rm -f "$1.sign.log"
    mv -f "$1.signed" "$1"
}

# Said once per run when signing without a time-stamp server.
timestamp_warning() {
    [ -n "${RX_SIGN_PKCS12:-}" ] && [ -z "${RX_SIGN_TIMESTAMP_URL:-}" ] &&
        echo "warning: no RX_SIGN_TIMESTAMP_URL: the signatures carry no time-stamp and stop verifying when the certificate expires"
    return 0
}

# Text files for Windows readers: CRLF line ends.
crlf() {  # from to
    sed 's/\r*$/\r/' "$1" >"$2"
}

# The zip, the NSIS installer and the MSI package of a built Windows tree,
# into <output folder>.
package_windows_build() {  # build folder, output folder
    local build=$1 out=$2 version arch
    version=${RX_PACKAGE_VERSION:-$(build_version "$build")}
    arch=$(build_arch "$build")
    local name=rx8140kt-sensor-adjust-$version-$arch
    local stage=$out/.stage-$name
    rm -rf "$stage"
    mkdir -p "$stage/$name/screenshots" "$stage/tools"
    cp "$build/src/app/rx8140kt-sensor-adjust.exe" "$stage/$name/"
    local diag=() with_diag=0
    if [ -f "$build/src/diag/rx8140kt-diag.exe" ]; then
        cp "$build/src/diag/rx8140kt-diag.exe" "$stage/$name/"
        diag=(-DWITH_DIAG)
        with_diag=1
    fi
    # What the installers run to check the vendor's library.
    cp "$build/packaging/windows/dll_check/rx8140kt-dll-check.exe" \
        "$build/packaging/windows/dll_check/rx8140kt-msi-actions.dll" "$stage/tools/"
    local file
    [ -n "${RX_SIGN_PKCS12:-}" ] || echo "(no RX_SIGN_PKCS12: the Windows files of $name stay unsigned)"
    for file in "$stage/$name"/*.exe "$stage/tools"/*; do
        sign "$file"
    done
    crlf "$root/packaging/windows/README.txt" "$stage/$name/README.txt"
    crlf "$root/LICENSE" "$stage/$name/LICENSE.txt"
    # The service guide with the pictures it shows.
    crlf "$root/doc/service-guide.md" "$stage/$name/service-guide.md"
    cp -r "$root/doc/screenshots"/*/ "$stage/$name/screenshots/"
    # What the setup program installs, each file once.
    (cd "$stage/$name" && find . -type f | sed 's|^\./||' | LC_ALL=C sort |
        awk '{ folder = "."; name = $0; cut = match($0, /\/[^\/]*$/)
               if (cut) { folder = substr($0, 1, cut - 1); name = substr($0, cut + 1); gsub("/", "\\", folder) }
               printf "!insertmacro InstallFile \"%s\" \"%s\"\n", folder, name }') >"$stage/files.nsh"
    # Stable entries: the same tree gives the same zip.
    find "$stage/$name" -exec touch -d "@$(git -C "$root" log -1 --format=%ct 2>/dev/null || echo 0)" {} +
    rm -f "$out/$name.zip"
    (cd "$stage" && zip -q -X -r "$out/$name.zip" "$name")
    # makensis signs the uninstaller it writes into the setup program.
    local signing=()
    [ -n "${RX_SIGN_PKCS12:-}" ] && signing=("-DSIGN=\"$root/scripts/package.sh\" sign-file \"%1\"")
    makensis -V2 -DVERSION="$version" -DARCH="$arch" -DSTAGE="$stage/$name" -DFILES="$stage/files.nsh" \
        -DDLL_CHECK="$stage/tools/rx8140kt-dll-check.exe" \
        -DOUTFILE="$out/$name-setup.exe" "${diag[@]}" "${signing[@]}" "$root/packaging/windows/installer.nsi"
    sign "$out/$name-setup.exe"
    # wixl finds the files by names relative to the current folder.
    local wixl_arch=x86
    [ "$arch" = win64 ] && wixl_arch=x64
    local wix=$stage/wix
    mkdir -p "$wix"
    cp -r "$stage/$name"/* "$wix/"
    cp "$stage/tools/rx8140kt-msi-actions.dll" "$root/src/app/res/app_icon.ico" "$wix/"
    msi_guide_files "$arch" "$wix"
    (cd "$wix" && wixl -a "$wixl_arch" -D Version="$version" -D Arch="$arch" -D WithDiag="$with_diag" \
        -D Actions=rx8140kt-msi-actions.dll -o "$out/$name.msi" "$root/packaging/windows/installer.wxs")
    # What wixl cannot write (the same-version upgrade, the secure
    # properties, ...): msi_tables.py.
    python3 "$root/packaging/windows/msi_tables.py" "$out/$name.msi" "$wix"
    sign "$out/$name.msi"
    rm -rf "$stage"
    echo "$out/$name.zip"
    echo "$out/$name-setup.exe"
    echo "$out/$name.msi"
}

# The MSI's components of the guide's pictures (guide.wxi, inside the
# screenshots folder) and their references (guide-refs.wxi), with GUIDs
# that stay the same for the same architecture and file.
msi_guide_files() {  # arch wix folder
    python3 - "$1" "$2" <<'PY'
import os, sys, uuid
arch, wix = sys.argv[1], sys.argv[2]
win64 = 'yes' if arch == 'win64' else 'no'
parts, refs = ['<Include>'], ['<Include>']


def folder(relative):
    """One folder under screenshots/: a platform's or a language's."""
    name = os.path.basename(relative)
    tag = relative.replace('/', '_').replace('-', '_').replace('.', '_')
    parts.append(f'<Directory Id="Shots_{tag}" Name="{name}">')
    path = os.path.join(wix, 'screenshots', relative)
    for entry in sorted(os.listdir(path)):
        if os.path.isdir(os.path.join(path, entry)):
            folder(f'{relative}/{entry}')
            continue
        key = f'Shot_{tag}_{entry}'.replace('-', '_').replace('.', '_')
        guid = uuid.uuid5(uuid.NAMESPACE_URL, f'rx8140kt/{arch}/screenshots/{relative}/{entry}')
        parts.append(f'<Component Id="{key}" Guid="{str(guid).upper()}" Win64="{win64}">'
                     f'<File Id="{key}" Source="screenshots/{relative}/{entry}" KeyPath="yes"/></Component>')
        refs.append(f'<ComponentRef Id="{key}"/>')
    parts.append('</Directory>')


for entry in sorted(os.listdir(os.path.join(wix, 'screenshots'))):
    folder(entry)
for text, file in (('\n'.join(parts + ['</Include>']), 'guide.wxi'), ('\n'.join(refs + ['</Include>']), 'guide-refs.wxi')):
    with open(os.path.join(wix, file), 'w') as f:
        f.write('<?xml version="1.0" encoding="utf-8"?>\n' + text + '\n')
PY
}

# Release builds in build-release-win32/ and build-release-win64/.
package_windows() {
    local usb_ids=()
    [ -n "${PRINTER_VENDOR_ID:-}" ] && usb_ids+=(-DPRINTER_VENDOR_ID="$PRINTER_VENDOR_ID")
    [ -n "${PRINTER_PRODUCT_ID:-}" ] && usb_ids+=(-DPRINTER_PRODUCT_ID="$PRINTER_PRODUCT_ID")
    local arch toolchain build
    for arch in win32 win64; do
        toolchain=i686
        [ "$arch" = win64 ] && toolchain=x86_64
        build=$root/build-release-$arch
        echo "== Windows packages ($arch)"
        # Release programs without symbols (-s).
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRX_WERROR=ON \
            -DCMAKE_EXE_LINKER_FLAGS_RELEASE=-s -DCMAKE_SHARED_LINKER_FLAGS_RELEASE=-s \
            -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$toolchain.cmake" "${usb_ids[@]}" >/dev/null
        local targets=(rx8140kt-sensor-adjust rx8140kt-dll-check rx8140kt-msi-actions)
        has_target "$build" rx8140kt-diag && targets+=(rx8140kt-diag)
        cmake --build "$build" -j "$jobs" --target "${targets[@]}"
        package_windows_build "$build" "$dist"
    done
}

# The pictures that the real-window tests took: ctest's e2e tests in the
# native build, the Wine suite (scripts/test-windows.sh) in the 32-bit one.
# Given the builds, they must be there; by default (a fresh clone has none)
# the committed ones stay when either set is missing.
package_docs() {  # [native build [32-bit Windows build]]
    local native=${1:-$root/build} windows=${2:-$root/build-win32}
    echo "== the service guide's screenshots"
    local shots="python3 $root/scripts/guide_screenshots.py check"
    if [ $# -eq 0 ] && { ! $shots linux "$native/screenshots" >/dev/null 2>&1 ||
        ! $shots windows "$windows/tests/windows/screenshots" >/dev/null 2>&1; }; then
        $shots committed linux && $shots committed windows ||
            { echo "the committed screenshots in doc/screenshots/ are incomplete" >&2; return 1; }
        echo "using the committed screenshots in doc/screenshots/ (no fresh ones in $native and $windows:" \
            "ctest -L e2e and scripts/test-windows.sh take them)"
        return 0
    fi
    python3 "$root/scripts/guide_screenshots.py" collect "$native/screenshots" \
        "$windows/tests/windows/screenshots" || {
        echo "Take them first: ctest -L e2e in $native, scripts/test-windows.sh for $windows" >&2
        return 1
    }
    echo "using the fresh screenshots of $native and $windows"
}

# dpkg-buildpackage writes the packages next to the checkout; they are moved
# to dist/. The unit tests run unless DEB_BUILD_OPTIONS says nocheck.
package_debian() {
    echo "== Debian packages"
    local version arch file
    (cd "$root" && DEB_BUILD_OPTIONS="parallel=$jobs ${DEB_BUILD_OPTIONS:-}" dpkg-buildpackage -us -uc -b)
    version=$(cd "$root" && dpkg-parsechangelog -S Version)
    arch=$(dpkg --print-architecture)
    mkdir -p "$dist"
    for file in $(awk '{ print $1 }' "$root/debian/files") "rx8140kt-sensor-adjust_${version}_${arch}.changes"; do
        mv -f "$root/../$file" "$dist/"
    done
    if command -v lintian >/dev/null 2>&1; then
        lintian --fail-on error "$dist/rx8140kt-sensor-adjust_${version}_${arch}.changes"
    fi
    echo "Debian packages in $dist:"
    awk '$1 ~ /\.deb$/ { print dist "/" $1 }' dist="$dist" "$root/debian/files"
}

# One line when the packages get the build's test IDs, which no printer has.
warn_test_ids() {
    local vendor product
    vendor=$(sed -n 's/^set(PRINTER_VENDOR_ID "\(0x[0-9A-Fa-f]*\)".*/\1/p' "$root/CMakeLists.txt")
    product=$(sed -n 's/^set(PRINTER_PRODUCT_ID "\(0x[0-9A-Fa-f]*\)".*/\1/p' "$root/CMakeLists.txt")
    vendor=${PRINTER_VENDOR_ID:-$vendor} product=${PRINTER_PRODUCT_ID:-$product}
    if [ $((vendor)) -eq $((0x1209)) ] && [ $((product)) -eq $((0x0001)) ]; then
        echo "package.sh: warning: these packages carry the test USB IDs 1209:0001, which no RX-8140KT has (set PRINTER_VENDOR_ID and PRINTER_PRODUCT_ID, or the IDs at run time: doc/service-guide.md)" >&2
    fi
}
case ${1:-all} in windows|debian|all) warn_test_ids ;; esac

case ${1:-all} in
  windows) timestamp_warning; package_windows ;;
  debian) package_debian ;;
  docs) package_docs "${@:2}" ;;
  all) package_docs; timestamp_warning; package_windows; package_debian ;;
  sign-file)
    [ $# -eq 2 ] || { echo "usage: scripts/package.sh sign-file <file>" >&2; exit 64; }
    sign "$2"
    ;;
  windows-from)
    [ $# -eq 3 ] || { echo "usage: scripts/package.sh windows-from <Windows build folder> <output folder>" >&2; exit 64; }
    timestamp_warning
    package_windows_build "$(cd "$2" && pwd)" "$(mkdir -p "$3" && cd "$3" && pwd)"
    ;;
  *) echo "usage: scripts/package.sh [windows|debian|all] | docs [<native build> [<Windows build>]]" \
          "| windows-from <build> <output folder>" >&2; exit 64 ;;
esac
