#!/usr/bin/env bash
# The Debian packages as a user gets them: builds them from a copy of the
# checkout (with USB IDs other than the defaults, which must reach the tool,
# the udev rule, the metainfo and the install trigger), runs lintian,
# installs them with apt, checks what they install, runs the installed tool
# under Xvfb on the simulated printer to the success box and once on the
# installed library, then purges both packages and checks that nothing of
# theirs is left.
#   tests/package/package_test.sh [JOBS]
# Needs root, or sudo without a password. Exit status 0 passed, 1 failed,
# 77 skipped (not root, a program missing, the packages installed already).
# The last line counts the checks: "package checks: N passed, M failed",
# with the failed one named; with RX_JUNIT_DIR set, they go to
# $RX_JUNIT_DIR/package.xml too (a skipped run as one skipped case).
set -u
cd "$(dirname "$0")/../.."
root=$PWD
jobs=${1:-$(nproc)}
packages=(rx8140kt-sensor-adjust libhostportlib1)
vendor=1209
product=0007

# The checks so far, "<passed|failed|skipped> TAB <check> TAB <seconds>", and
# their JUnit file (scripts/junit.py) when RX_JUNIT_DIR is set.
junit_cases=()
check_start=$SECONDS
junit_write() {
    [ -n "${RX_JUNIT_DIR:-}" ] || return 0
    printf '%s\n' "${junit_cases[@]}" | python3 "$root/scripts/junit.py" write "$RX_JUNIT_DIR/package.xml" package
}

skip() {
    echo "SKIPPED: $*"
    junit_cases+=("skipped"$'\t'"the Debian packages"$'\t'0$'\t'"$*")
    junit_write
    exit 77
}

if [ "$(id -u)" -eq 0 ]; then
    sudo=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo=(sudo -n)
else
    skip "installing packages needs root or sudo without a password"
fi
for program in dpkg-buildpackage lintian apt-get desktop-file-validate appstreamcli man Xvfb; do
    command -v "$program" >/dev/null 2>&1 || skip "$program is not installed"
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "python3-pyatspi is not installed"
work=$(mktemp -d "${TMPDIR:-/tmp}/rx-package.XXXXXX") || exit 1
chmod 755 "$work"  # apt's sandbox user reads the packages from here
made_run_udev=0
installed=0
lintian_pid=
cleanup() {
    [ -n "$lintian_pid" ] && kill "$lintian_pid" 2>/dev/null && wait "$lintian_pid" 2>/dev/null
    if [ $installed -eq 1 ]; then
        apt purge "${packages[@]}" >/dev/null 2>&1
    fi
    [ $made_run_udev -eq 1 ] && "${sudo[@]}" rmdir /run/udev
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# A step that is a check has passed when the next step starts.
checks_passed=0
check_open=0
last_step=
step() {
    if [ $check_open -eq 1 ]; then
        checks_passed=$((checks_passed + 1))
        junit_cases+=("passed"$'\t'"$last_step"$'\t'$((SECONDS - check_start)))
    fi
    check_open=0
    check_start=$SECONDS
    last_step=$*
    echo "== $* (at $SECONDS s)"
}
check() { step "$@"; check_open=1; }

fail() {
    echo "FAILED: $*" >&2
    echo "package checks: $checks_passed passed, 1 failed ($last_step)"
    junit_cases+=("failed"$'\t'"$last_step"$'\t'$((SECONDS - check_start))$'\t'"$*")
    junit_write
    exit 1
}

# The checkout's files as git sees them (what a fresh clone would hold, with
# the changes not committed yet), so that no build folder is copied.
step "copying the checkout"
mkdir "$work/src"
if git -C "$root" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git -C "$root" ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
        tar --null -T - -cf - | tar -xf - -C "$work/src" || fail "cannot copy the checkout"
else
    tar --exclude='./build*' --exclude=./dist --exclude=./.git -cf - . | tar -xf - -C "$work/src" ||
        fail "cannot copy the checkout"
fi

check "building the packages (jobs: $jobs)"
# Without debug information and its -dbgsym packages, which are not tested
# (a quarter of the build): the code and the stripped files installed are
# the same.
(cd "$work/src" &&
    DEB_BUILD_OPTIONS="nocheck noddebs parallel=$jobs" DEB_BUILD_PROFILES=nocheck \
        DEB_CFLAGS_MAINT_APPEND=-g0 DEB_CXXFLAGS_MAINT_APPEND=-g0 \
        PRINTER_VENDOR_ID=0x$vendor PRINTER_PRODUCT_ID=0x$product \
        dpkg-buildpackage -us -uc -b) >"$work/build.log" 2>&1 ||
    { grep -E -m 20 'error|FAILED' "$work/build.log" >&2; fail "dpkg-buildpackage failed"; }
changes=$(ls "$work"/*.changes)
debs=()
for package in "${packages[@]}"; do
    deb=$(ls "$work/${package}_"*.deb 2>/dev/null) || fail "no package $package was built"
    debs+=("$deb")
done

# lintian reads only the built files: it runs while the packages are
# installed and checked, and its verdict is taken before the end.
step "lintian (beside the rest)"
# The tool has no web page: a lintian that validates the metainfo warns of
# its missing homepage. That tag is left out where lintian has it; the
# metainfo is validated below, letting only that warning through.
suppress=()
lintian-explain-tags appstream-metadata-validation-failed >/dev/null 2>&1 &&
    suppress=(--suppress-tags appstream-metadata-validation-failed)
lintian --fail-on error,warning "${suppress[@]}" "$changes" >"$work/lintian.log" 2>&1 &
lintian_pid=$!

# apt-get as root, its maintainer scripts finding the stand-in first. It
# resolves the packages' dependencies against what is installed (the test's
# own dependencies, from scripts/install-deps.sh) without the archive's
# lists: nothing is downloaded, and reading the lists took seconds a call.
# Another apt run on the machine is waited for.
apt() {
    "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get -y -q -o DPkg::Path="$work/bin:/usr/sbin:/usr/bin:/sbin:/bin" \
        -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts=/dev/null \
        -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache= -o DPkg::Lock::Timeout=600 "$@"
}

# The package test of another checkout on this machine installs the same
# packages: the two take turns from here to the purge.
step "waiting for any other package test on this machine"
lock_dir=/run/lock
[ -d "$lock_dir" ] && [ -w "$lock_dir" ] || lock_dir=/tmp   # a container may have no /run/lock
lock=$lock_dir/rx8140kt-package-test.lock
[ -e "$lock" ] || : >>"$lock"
exec 9<"$lock" || fail "cannot open $lock"
flock -w 1800 9 || fail "another package test held $lock for half an hour"
for package in "${packages[@]}"; do
    if dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q ' installed$'; then
        skip "$package is installed already; the test would purge it"
    fi
done

# udev is not running on a build machine: a stand-in udevadm records what the
# maintainer scripts ask of it.
mkdir "$work/bin"
if [ ! -e /run/udev ] && ! command -v udevadm >/dev/null 2>&1; then
    printf '#!/bin/sh\necho "$*" >>%s/udevadm.log\n' "$work" >"$work/bin/udevadm"
    chmod 755 "$work/bin/udevadm"
    "${sudo[@]}" mkdir /run/udev && made_run_udev=1
fi

check "installing with apt"
installed=1
apt install --no-install-recommends "${debs[@]}" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log" >&2; fail "apt-get install failed"; }

check "checking the installed files"
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
library=/usr/lib/$multiarch/libHostPortLib.so.1
for package in "${packages[@]}"; do
    dpkg -L "$package" >"$work/$package.list" || fail "dpkg -L $package failed"
done
expect_file() {  # PACKAGE PATH
    grep -qxF "$2" "$work/$1.list" || fail "$1 does not hold $2"
    [ -e "$2" ] || fail "$2 of $1 is not on the disk"
}
icons=/usr/share/icons/hicolor
app=org.rx8140kt.SensorAdjust
for path in /usr/bin/rx8140kt-sensor-adjust /usr/lib/udev/rules.d/70-rx8140kt-printer.rules \
    /usr/share/applications/$app.desktop /usr/share/metainfo/$app.metainfo.xml \
    $icons/16x16/apps/$app.png $icons/32x32/apps/$app.png $icons/48x48/apps/$app.png \
    $icons/256x256/apps/$app.png /usr/share/man/man1/rx8140kt-sensor-adjust.1.gz; do
    expect_file rx8140kt-sensor-adjust "$path"
done
# The service guide, uncompressed, with every picture it shows.
guide=/usr/share/doc/rx8140kt-sensor-adjust/service-guide.md
expect_file rx8140kt-sensor-adjust "$guide"
pictures=$(grep -o '](screenshots/[^)]*\.png)' "$work/src/doc/service-guide.md" | sed 's/^](//; s/)$//' | sort -u)
[ -n "$pictures" ] || fail "the guide shows no pictures"
for picture in $pictures; do
    expect_file rx8140kt-sensor-adjust "/usr/share/doc/rx8140kt-sensor-adjust/$picture"
done
# The command-line companion, when the build has it.
if [ -e "$work/src/debian/tmp/usr/bin/rx8140kt-diag" ]; then
    expect_file rx8140kt-sensor-adjust /usr/bin/rx8140kt-diag
fi
expect_file libhostportlib1 "$library"
if grep -i 'sim' "$work/libhostportlib1.list" "$work/rx8140kt-sensor-adjust.list"; then
    fail "a package holds a simulated library"
fi
objdump -p "$library" | grep -q 'NEEDED *libusb-1.0.so.0' ||
    fail "the packaged library is not the libusb one"
for tool in /usr/bin/rx8140kt-*; do
    ! objdump -p "$tool" | grep -q 'NEEDED *libHostPortLib' || fail "$tool links the library instead of loading it"
done
# (With a merged /usr the cache may name it under /lib.)
ldconfig -p | grep -q "libHostPortLib\.so\.1 .*=> \(/usr\)\?/lib/$multiarch/libHostPortLib\.so\.1\$" || fail "the loader cache does not know $library (no ldconfig trigger?)"

grep -q "ATTR{idVendor}==\"$vendor\", ATTR{idProduct}==\"$product\", TAG+=\"uaccess\"" \
    /usr/lib/udev/rules.d/70-rx8140kt-printer.rules || fail "the udev rule does not match $vendor:$product"
grep -qi "<modalias>usb:v${vendor}p${product}d\*</modalias>" /usr/share/metainfo/$app.metainfo.xml ||
    fail "the metainfo does not name the printer's modalias"
desktop-file-validate /usr/share/applications/$app.desktop || fail "the desktop entry does not validate"
"$root/tests/package/validate_metainfo.sh" /usr/share/metainfo/$app.metainfo.xml ||
    fail "the metainfo does not validate"
[ "$(man -w rx8140kt-sensor-adjust 2>/dev/null)" = /usr/share/man/man1/rx8140kt-sensor-adjust.1.gz ] ||
    fail "man does not find the tool's page"
if [ -x "$work/bin/udevadm" ]; then
    grep -qx 'control --reload-rules' "$work/udevadm.log" || fail "the install did not reload the udev rules"
    grep -q "^trigger .*idVendor=$vendor .*idProduct=$product" "$work/udevadm.log" ||
        fail "the install did not re-trigger the printer $vendor:$product"
fi

# Beside other test lanes (scripts/test-all.sh), the machine's setting of
# the USB IDs, which their programs read, changes only once they are done:
# RX_PACKAGE_WAIT_FOR names files that they leave when they end.
step "waiting for the other lanes before setting the printer's USB IDs"
waited=0
for ended in ${RX_PACKAGE_WAIT_FOR:-}; do
    while [ ! -e "$ended" ]; do
        [ $waited -lt 3600 ] || fail "$ended did not appear within an hour"
        sleep 1
        waited=$((waited + 1))
    done
done

check "setting the printer's USB IDs with the installed command"
ids_command=/usr/sbin/rx8140kt-printer-ids
expect_file rx8140kt-sensor-adjust $ids_command
expect_file rx8140kt-sensor-adjust /usr/share/man/man8/rx8140kt-printer-ids.8.gz
[ "$(man -w rx8140kt-printer-ids 2>/dev/null)" = /usr/share/man/man8/rx8140kt-printer-ids.8.gz ] ||
    fail "man does not find the page of $ids_command"
[ ! -e /etc/rx8140kt/printer-ids ] || fail "/etc/rx8140kt/printer-ids is there before the test set it"
ids_run() { "${sudo[@]}" env PATH="$work/bin:/usr/sbin:/usr/bin:/sbin:/bin" $ids_command "$@"; }
ids_run 12:34 >"$work/ids-bad.out" 2>&1 && fail "$ids_command took a malformed value"
[ ! -e /etc/rx8140kt/printer-ids ] || fail "a malformed value wrote the setting"
ids_run 1234:5678 >"$work/ids.out" 2>&1 || { cat "$work/ids.out" >&2; fail "$ids_command 1234:5678 failed"; }
[ "$(sed '/^#/d' /etc/rx8140kt/printer-ids)" = 1234:5678 ] || fail "the setting does not hold 1234:5678"
grep -q 'ATTR{idVendor}=="1234", ATTR{idProduct}=="5678", TAG+="uaccess"' \
    /etc/udev/rules.d/70-rx8140kt-printer-ids.rules || fail "no udev rule for 1234:5678"
if [ -x "$work/bin/udevadm" ]; then
    grep -q "^trigger .*idVendor=1234 .*idProduct=5678" "$work/udevadm.log" ||
        fail "$ids_command did not re-trigger the printer 1234:5678"
fi
# The installed diagnostic command reads it.
if [ -x /usr/bin/rx8140kt-diag ]; then
    /usr/bin/rx8140kt-diag --version >"$work/ids-version.out" 2>&1 || fail "rx8140kt-diag --version failed"
    grep -qx 'USB IDs: 1234:5678 (/etc/rx8140kt/printer-ids)' "$work/ids-version.out" ||
        fail "rx8140kt-diag does not read the setting: $(cat "$work/ids-version.out")"
fi
ids_run --default >"$work/ids-default.out" 2>&1 || fail "$ids_command --default failed"
[ ! -e /etc/rx8140kt/printer-ids ] && [ ! -e /etc/udev/rules.d/70-rx8140kt-printer-ids.rules ] ||
    fail "$ids_command --default left the setting or its rule"
# The build's own IDs, for the runs below; the purge removes the setting.
ids_run $vendor:$product >"$work/ids.out" 2>&1 || fail "$ids_command $vendor:$product failed"

check "running the installed tool under Xvfb"
sim_dir=$work/src/build-debian-pkg/hostport/sim
[ -e "$sim_dir/libHostPortLib.so.1" ] || fail "the package build left no simulated library to run on"
(
    x_tool_path=/usr/bin/rx8140kt-sensor-adjust
    x_shots=$work/shots
    x_case=package
    x_accessibility=1
    RX_RESOURCE_TEXTS=$work/src/build-debian-pkg/generated/resource_texts.sh
    . "$root/tests/e2e/x_session.sh"
    # Each copy with a per-user lock of its own, which no other program on
    # the machine holds.
    x_tool_wrapper=(sh "$root/tests/support/own_run_user.sh")
    x_start_session

    # On the simulated printer, to the success box.
    x_library_dir=$sim_dir
    x_start_tool success HOSTPORT_SIM_REPLY_MS=0 HOSTPORT_SIM_RESTART_MS=0
    main=$(x_wait_window "^$x_title\$")
    [ -n "$main" ] || x_fail "the main dialog did not appear"
    x_press_until "$main" Return 3 test -f "$x_trace" || x_fail "START did not start a run"
    box=$(x_wait_window '^(Error|Result)$' 30)
    [ -n "$box" ] || x_fail "no box appeared"
    [ "$(xdotool getwindowname "$box")" = Result ] || x_fail "the box is not the Result box"
    got=$(x_box_text Result)
    [ "$got" = "$IDS_SUCCESS" ] || x_fail "the box says \"$got\""
    grep -q "SetProductID(0x$product, 1)" "$x_trace" || x_fail "the tool does not ask for product $product"
    x_press_until "$box" Return 3 sh -c "! xdotool getwindowname $box >/dev/null 2>&1" ||
        x_fail "the box did not close"
    x_press_until "$main" Escape 5 sh -c "! kill -0 $x_tool 2>/dev/null" || x_fail "the tool did not end"
    x_wait_exit 10 || x_fail "the tool did not end"
    [ "$x_tool_status" -eq 0 ] || x_fail "the tool ended with status $x_tool_status"

    # On the installed library, found by its bare name: the main dialog, not
    # the box of a missing library.
    x_library_dir=
    x_start_tool success
    window=$(x_wait_window "^($x_title|Error)\$")
    [ -n "$window" ] || x_fail "the tool showed no window on the installed library"
    [ "$(xdotool getwindowname "$window")" = "$x_title" ] || x_fail "the tool did not load $library"
    x_press_until "$window" Escape 5 sh -c "! kill -0 $x_tool 2>/dev/null" || x_fail "the tool did not end"
) || fail "the installed tool did not run as it should"

check "purging"
apt purge "${packages[@]}" >"$work/purge.log" 2>&1 ||
    { cat "$work/purge.log" >&2; fail "apt-get purge failed"; }
installed=0
check "checking that nothing is left"
for package in "${packages[@]}"; do
    case $(dpkg-query -W -f='${Status}' "$package" 2>/dev/null) in
        "" | *" not-installed") ;;
        *) fail "$package is not purged" ;;
    esac
    while IFS= read -r path; do
        [ -e "$path" ] || continue
        # A folder that holds other files, or that other packages share, stays.
        if [ -d "$path" ] && { [ -n "$(ls -A "$path")" ] || dpkg -S "$path" >/dev/null 2>&1; }; then
            continue
        fi
        fail "$path of $package is left after the purge"
    done <"$work/$package.list"
done
! ldconfig -p | grep -q 'libHostPortLib\.so\.1' || fail "the loader cache still holds libHostPortLib.so.1"
for path in /etc/rx8140kt/printer-ids /etc/udev/rules.d/70-rx8140kt-printer-ids.rules /etc/rx8140kt; do
    [ ! -e $path ] || fail "$path is left after the purge"
done
if [ -x "$work/bin/udevadm" ]; then
    [ "$(grep -cx 'control --reload-rules' "$work/udevadm.log")" -ge 2 ] ||
        fail "the removal did not reload the udev rules"
    [ "$(grep -c "^trigger .*idVendor=$vendor .*idProduct=$product" "$work/udevadm.log")" -ge 2 ] ||
        fail "the removal did not re-trigger the printer $vendor:$product"
fi
check "lintian's verdict: no errors or warnings"
wait "$lintian_pid"
status=$?
lintian_pid=
cat "$work/lintian.log"
[ $status -eq 0 ] || fail "lintian reports errors or warnings"
step "done"

echo "PASSED: the packages build, install, run and purge cleanly"
echo "package checks: $checks_passed passed, 0 failed"
junit_write || exit 1
