#!/usr/bin/env bash
# rx8140kt-printer-ids against a temporary root, a stand-in udevadm on PATH
# recording what it is asked: the setting and the rule it writes, the
# programs reading that setting, udev reloaded and both the old and the new
# printer seen again, a malformed value refused in one line with nothing
# changed, and --default going back to the built-in IDs.
#   printer_ids_command_test.sh COMMAND BUILT_IN_IDS WORK_DIR
set -u
command=$1
builtin=$2
work=$3
rm -rf "$work"
mkdir -p "$work/root/run/udev" "$work/bin"
root=$work/root
setting=$root/etc/rx8140kt/printer-ids
rule=$root/etc/udev/rules.d/70-rx8140kt-printer-ids.rules
log=$work/udevadm.log
printf '#!/bin/sh\necho "$*" >>%s\nexit ${UDEVADM_STATUS:-0}\n' "$log" >"$work/bin/udevadm"
chmod 755 "$work/bin/udevadm"
export PATH="$work/bin:$PATH"

fail() {
    echo "FAILED: $*" >&2
    exit 1
}
# NAME STATUS [VAR=VALUE...] -- ARGS...: runs the command, output in NAME.out/.err.
run() {
    local name=$1 want=$2
    shift 2
    local env=()
    while [ "$1" != -- ]; do env+=("$1"); shift; done
    shift
    env "${env[@]}" sh "$command" --root "$root" "$@" >"$work/$name.out" 2>"$work/$name.err"
    local status=$?
    [ $status -eq "$want" ] || fail "$name: status $status, not $want; stderr: $(cat "$work/$name.err")"
}
# The one line of the setting that the programs read.
value() { sed -e '/^#/d' -e '/^$/d' "$setting"; }

run show-none 0 -- 
grep -q "the built-in IDs $builtin apply" "$work/show-none.out" || fail "show-none: $(cat "$work/show-none.out")"

# Set: the setting and the rule, in lower case; udev reloaded, the built-in
# printer and the new one seen again.
run set 0 -- 12AB:5678
[ "$(value)" = 12ab:5678 ] || fail "set: the setting holds '$(value)'"
grep -qx 'SUBSYSTEM=="usb", ENV{DEVTYPE}=="usb_device", ATTR{idVendor}=="12ab", ATTR{idProduct}=="5678", TAG+="uaccess"' \
    "$rule" || fail "set: the rule is $(cat "$rule")"
[ "$(stat -c %a "$setting") $(stat -c %a "$rule")" = "644 644" ] || fail "set: the files are not mode 0644"
grep -qx 'control --reload-rules' "$log" || fail "set: udev did not reload its rules"
grep -qx "trigger --action=change --subsystem-match=usb --attr-match=idVendor=${builtin%:*} --attr-match=idProduct=${builtin#*:}" \
    "$log" || fail "set: the printer of the built-in IDs was not seen again"
grep -qx 'trigger --action=change --subsystem-match=usb --attr-match=idVendor=12ab --attr-match=idProduct=5678' \
    "$log" || fail "set: the printer of the new IDs was not seen again"
run show-set 0 --
grep -qx "12ab:5678 (from $setting)" "$work/show-set.out" || fail "show-set: $(cat "$work/show-set.out")"
[ -z "$(ls -A "$root/etc/rx8140kt" | grep -v '^printer-ids$')" ] || fail "set: a temporary file was left"

# A malformed value: one line, nothing changed, udev not asked.
cp "$setting" "$work/setting.before"
cp "$rule" "$work/rule.before"
: >"$log"
for bad in 1234 12345:678 1234-5678 "1234:5678 " "" g234:5678 "1234:5678
1234:5678" --unknown; do
    run malformed 2 -- "$bad"
    [ "$(grep -c . "$work/malformed.err")" = 1 ] || fail "malformed '$bad': not one line: $(cat "$work/malformed.err")"
    cmp -s "$setting" "$work/setting.before" && cmp -s "$rule" "$work/rule.before" ||
        fail "malformed '$bad': the files changed"
done
grep -q "nothing was changed" "$work/malformed.err" || fail "malformed: $(cat "$work/malformed.err")"
[ ! -s "$log" ] || fail "malformed: udevadm was run: $(cat "$log")"

# Changing the IDs sees the old printer again, so that it loses the access.
: >"$log"
run change 0 -- 0bda:8153
grep -q 'idVendor=12ab --attr-match=idProduct=5678' "$log" || fail "change: the old printer was not seen again"
grep -q 'idVendor=0bda --attr-match=idProduct=8153' "$log" || fail "change: the new printer was not seen again"

# udevadm failing: the files are written, and the status says udev was not told.
run udev-fails 3 UDEVADM_STATUS=1 -- 1234:5678
[ "$(value)" = 1234:5678 ] || fail "udev-fails: the setting was not written"
grep -q "unplug the printer" "$work/udev-fails.err" || fail "udev-fails: $(cat "$work/udev-fails.err")"

# A folder that cannot be written: nothing changed, no temporary file left.
cp "$setting" "$work/setting.before"
# (A file where the rules folder goes: root may write into any folder.)
mv "$root/etc/udev/rules.d" "$work/rules.d"
: >"$root/etc/udev/rules.d"
run unwritable 1 -- 4321:8765
rm "$root/etc/udev/rules.d"
mv "$work/rules.d" "$root/etc/udev/rules.d"
grep -q "cannot write $rule; nothing was changed" "$work/unwritable.err" ||
    fail "unwritable: $(cat "$work/unwritable.err")"
[ "$(grep -c . "$work/unwritable.err")" = 1 ] || fail "unwritable: not one line"
cmp -s "$setting" "$work/setting.before" || fail "unwritable: the setting changed"
[ -z "$(ls -A "$root/etc/rx8140kt" | grep -v '^printer-ids$')" ] || fail "unwritable: a temporary file was left"

# A hand-edited setting that the programs would refuse is said so.
printf '%s\n' 1234:5678 1234:5679 >"$setting"
run show-malformed 2 --
grep -q "holds no valid IDs" "$work/show-malformed.err" || fail "show-malformed: $(cat "$work/show-malformed.err")"

# Back to the built-in IDs: both files gone, the old printer seen again.
printf '%s\n' 1234:5678 >"$setting"
: >"$log"
run default 0 -- --default
[ ! -e "$setting" ] && [ ! -e "$rule" ] || fail "default: a file is left"
grep -q 'idVendor=1234 --attr-match=idProduct=5678' "$log" || fail "default: the old printer was not seen again"

# Without udev running, the files are written and udevadm is not asked.
rmdir "$root/run/udev"
: >"$log"
run no-udev 0 -- 1234:5678
[ ! -s "$log" ] || fail "no-udev: udevadm was run"
grep -q "udev is not running" "$work/no-udev.out" || fail "no-udev: $(cat "$work/no-udev.out")"
echo PASSED
