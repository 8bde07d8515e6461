#!/usr/bin/env bash
# Builds the release packages into dist/.
#
#   scripts/package.sh windows   the Windows packages
#   scripts/package.sh debian    the Debian packages (dpkg-buildpackage -us -uc -b)
#   scripts/package.sh [all]     both
#
# The printer's USB IDs: PRINTER_VENDOR_ID and PRINTER_PRODUCT_ID in the
# environment (e.g. 0x1234), the build's test IDs when unset.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
dist=$root/dist
jobs=$(nproc)

package_windows() {
    echo "scripts/package.sh: the Windows packages cannot be built here yet" >&2
    return 1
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
    ls "$dist"/*_"$version"_*.deb
}

case ${1:-all} in
  windows) package_windows ;;
  debian) package_debian ;;
  all) package_windows; package_debian ;;
  *) echo "usage: scripts/package.sh [windows|debian|all]" >&2; exit 64 ;;
esac
