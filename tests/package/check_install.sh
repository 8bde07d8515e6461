#!/usr/bin/env bash
# Installs the whole build into a scratch prefix and checks the Linux desktop
# files: the menu entry and the metainfo validate, the metainfo names the
# printer by the build's IDs, the four icons are PNGs of their size, every
# manual page of doc/man is in place and formats without warnings.
#   check_install.sh BUILD_DIR SCRATCH_DIR VENDOR_ID PRODUCT_ID SOURCE_DIR
set -u
if [ $# -ne 5 ]; then
    echo "usage: $0 BUILD_DIR SCRATCH_DIR VENDOR_ID PRODUCT_ID SOURCE_DIR" >&2
    exit 2
fi
build=$1 prefix=$2 source=$5
vendor=$(printf '%04X' "$(($3))")
product=$(printf '%04X' "$(($4))")
app=org.rx8140kt.SensorAdjust
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

rm -rf "$prefix"
cmake --install "$build" --prefix "$prefix" >/dev/null || { echo "FAILED: the install step failed" >&2; exit 1; }
share=$prefix/share

desktop=$share/applications/$app.desktop
metainfo=$share/metainfo/$app.metainfo.xml
for file in "$prefix/bin/rx8140kt-sensor-adjust" "$desktop" "$metainfo"; do
    [ -f "$file" ] || fail "$file was not installed"
done
[ -x "$prefix/sbin/rx8140kt-printer-ids" ] || fail "rx8140kt-printer-ids was not installed as a program"
if command -v desktop-file-validate >/dev/null 2>&1; then
    desktop-file-validate "$desktop" || fail "the desktop entry does not validate"
fi
if command -v appstreamcli >/dev/null 2>&1; then
    "$source/tests/package/validate_metainfo.sh" "$metainfo" || fail "the metainfo does not validate"
fi
grep -q "<modalias>usb:v${vendor}p${product}d\*</modalias>" "$metainfo" ||
    fail "the metainfo does not name usb:v${vendor}p${product}"

# The width and height in a PNG's header, as "W H".
png_size() {
    [ "$(head -c 8 "$1" | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ] || { echo "not a PNG"; return; }
    od -An -tu1 -j16 -N8 "$1" | awk '{ print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4, $5 * 16777216 + $6 * 65536 + $7 * 256 + $8 }'
}
for size in 16 32 48 256; do
    icon=$share/icons/hicolor/${size}x${size}/apps/$app.png
    if [ ! -f "$icon" ]; then
        fail "no ${size}x${size} icon"
    elif [ "$(png_size "$icon")" != "$size $size" ]; then
        fail "the ${size}x${size} icon is $(png_size "$icon")"
    fi
done

for page in "$source"/doc/man/*.[18]; do
    installed=$share/man/man${page##*.}/$(basename "$page")
    if [ ! -f "$installed" ]; then
        fail "$(basename "$page") was not installed"
    elif command -v man >/dev/null 2>&1; then
        warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$installed" 2>&1 >/dev/null)
        [ -z "$warnings" ] || fail "$(basename "$page") formats with warnings: $warnings"
    fi
done
rm -rf "$prefix"
[ $failed -eq 0 ] && echo "PASSED"
exit $failed
