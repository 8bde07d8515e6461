#!/bin/bash
# rx8140kt-diag as a user runs it, on the simulated interface library:
# exit statuses, --json, the mutex, a missing library, a session recorded
# with --trace that replays through HOSTPORT_SIM_REPLAY, and output that
# cannot be written. Run it with a /run/user of its own
# (tests/support/own_run_user.sh).
#   diag_cli.sh <rx8140kt-diag> <folder of the simulated library> <folder of the stand-in libraries>
#               <audit module that hides an installed library> <work folder>
set -u
diag=$1 simlib=$2 stubs=$3 hide_installed=$4 work=$5
own_run_user=$(dirname "$0")/../support/own_run_user.sh
rm -rf "$work" && mkdir -p "$work/empty"
export LD_LIBRARY_PATH=$simlib HOSTPORT_SIM_REPLY_MS=0 HOSTPORT_SIM_RESTART_MS=0
# The runs are kept in the work folder, never in the user's own.
export XDG_STATE_HOME=$work/state
unset RX8140KT_PRINTER_IDS
unset HOSTPORT_SIM HOSTPORT_SIM_TRACE HOSTPORT_SIM_REPLAY
failures=0
in_own_lock=()  # a group's commands: each with a lock of its own

fail() { echo "FAILED: $*"; failures=$((failures + 1)); }

# run <name> <expected exit> [VAR=value...] -- args...: stdout and stderr into $work/<name>.out/.err
run() {
    local name=$1 expected=$2; shift 2
    local vars=()
    while [ "$1" != "--" ]; do vars+=("$1"); shift; done
    shift
    "${in_own_lock[@]}" env "${vars[@]}" "$diag" "$@" >"$work/$name.out" 2>"$work/$name.err"
    local got=$?
    [ "$got" = "$expected" ] || fail "$name: exit $got, expected $expected; stderr: $(cat "$work/$name.err")"
}

has() { grep -q -- "$2" "$work/$1" || fail "$1 lacks '$2'"; }

run help 0 -- --help
has help.out "Exit status:"
has help.out "library_messages"
run version 0 -- --version
has version.out "rx8140kt-diag "
run usage 64 -- adjsut
has usage.err "unknown command 'adjsut'"
run usage-json 64 -- --json frobnicate
python3 -m json.tool "$work/usage-json.out" >/dev/null || fail "usage-json: not JSON"
has usage-json.out '"exit_status": 64'

# (The audit module keeps an installed library out of the search.)
run no-library 5 LD_LIBRARY_PATH=$work/empty LD_AUDIT=$hide_installed -- count
has no-library.err "^rx8140kt-diag: cannot load the interface library libHostPortLib.so.1: libHostPortLib.so.1: cannot open shared object file"
run no-export 5 LD_LIBRARY_PATH=$stubs/no_ioctl -- --json count
has no-export.out "lacks the export UsbDeviceIoControl"
# A library found by the loader's search but refused: one line says why.
# An installed library, which the audit module keeps from the loader, is
# seen by the command's own look at the search path, which then gives the
# loader's message: the cases of foreign libraries alone are left out.
installed_library() {
    env LD_LIBRARY_PATH="$work/empty" "$diag" count >/dev/null 2>&1
    [ $? != 5 ]
}
installed=0
installed_library && installed=1
failures_before_foreign=$failures
while read -r name folder reason; do
    [ $installed = 1 ] && [ "$folder" != no_vendor ] && { echo "(skipped $name: a library is installed)"; continue; }
    run "$name" 5 LD_LIBRARY_PATH="$stubs/$folder" LD_AUDIT=$hide_installed -- count
    has "$name.err" "^rx8140kt-diag: .*$stubs/$folder/libHostPortLib.so.1 $reason$"
    [ "$(grep -c . "$work/$name.err")" = 1 ] || fail "$name: not one line on standard error"
done <<'REFUSED'
no-vendor no_vendor lacks the export SetVenderID
other-class other_class is a 32-bit library for .*, and this program is 64-bit for .*
other-machine other_machine is a 64-bit library for .*, and this program is 64-bit for .*
REFUSED
# The loader passes over a file of another architecture: with only such files
# the first is named; a broken one after it is the loader's own message.
if [ $installed = 0 ]; then
    run two-foreign 5 LD_LIBRARY_PATH="$stubs/other_machine:$stubs/other_class" LD_AUDIT=$hide_installed -- count
    has two-foreign.err "^rx8140kt-diag: .*: $stubs/other_machine/libHostPortLib.so.1 is a 64-bit library"
fi
# A library installed while they ran (the package test beside this one)
# leaves these cases unjudged: their failures are not counted.
if [ $installed = 0 ] && installed_library; then
    echo "(a library was installed meanwhile: the foreign-library cases above are not counted)"
    failures=$failures_before_foreign
fi
mkdir -p "$work/not-elf" && echo "not a library" >"$work/not-elf/libHostPortLib.so.1"
run foreign-then-broken 5 LD_LIBRARY_PATH="$stubs/other_machine:$work/not-elf" LD_AUDIT=$hide_installed -- count
has foreign-then-broken.err "^rx8140kt-diag: cannot load the interface library libHostPortLib.so.1: $work/not-elf/libHostPortLib.so.1: "
run foreign-then-good 0 LD_LIBRARY_PATH="$stubs/other_class:$simlib" HOSTPORT_SIM=no-printer -- count

# The checks below take the real pauses of the protocol: independent groups
# run side by side, each in a subshell whose commands run with a /run/user
# (and so a mutex) of their own, and report their failures through their
# exit status.
groups=()
in_group() {  # the subshell's own locks and failure count
    in_own_lock=(sh "$own_run_user")
    failures=0
}

# adjust and status on the scenarios: the exit status of the table, JSON
# that parses, and a trace that replays to the same outcome.
while read -r scenario adjust status; do
  (
    in_group
    run "adjust-$scenario" "$adjust" HOSTPORT_SIM="$scenario" -- --trace "$work/$scenario.trace" adjust
    run "status-$scenario" "$status" HOSTPORT_SIM="$scenario" -- status
    run "json-$scenario" "$adjust" HOSTPORT_SIM="$scenario" -- --json adjust
    python3 -m json.tool "$work/json-$scenario.out" >/dev/null || fail "json-$scenario: not JSON"
    has "json-$scenario.out" "\"exit_status\": $adjust"
    run "replay-$scenario" "$adjust" HOSTPORT_SIM_REPLAY="$work/$scenario.trace" -- adjust
    cmp -s "$work/adjust-$scenario.out" "$work/replay-$scenario.out" ||
        fail "replay-$scenario: output differs: $(diff "$work/adjust-$scenario.out" "$work/replay-$scenario.out")"
    [ -s "$work/replay-$scenario.err" ] && fail "replay-$scenario: $(cat "$work/replay-$scenario.err")"
    [ $failures = 0 ]
  ) &
  groups+=($!)
done <<'SCENARIOS'
success 0 1
no-printer 2 2
two-printers 3 3
unfit-status 1 1
sensor-error 1 1
ewu-fails 4 4
SCENARIOS
(
    in_group
    run status-unfit-wait 1 HOSTPORT_SIM=unfit-status -- status --wait
    has status-unfit-wait.out "^  6 FAIL: a flag that must be on is off (byte 38 is 00, bit 5 clear, want bit 5 set)$"
    has status-unfit-wait.out "^verdict: not fit for adjustment: condition 6 fails$"
    has status-unfit-wait.out "what a bit stands for in the printer, its documentation or its support knows)$"
    run status-wait 0 -- status --wait
    has status-wait.out "verdict: fit for adjustment"

    # The library's own trace replays as well.
    run sim-trace 1 HOSTPORT_SIM=sensor-error HOSTPORT_SIM_TRACE="$work/library.trace" -- adjust
    run sim-trace-replay 1 HOSTPORT_SIM_REPLAY="$work/library.trace" -- adjust
    cmp -s "$work/sim-trace.out" "$work/sim-trace-replay.out" || fail "the library's trace replays otherwise"
    [ $failures = 0 ]
) &
groups+=($!)
for group in "${groups[@]}"; do
    wait "$group" || failures=$((failures + 1))
done
# The scenarios' printer is busy at the first query; --wait waits it out.
has status-success.out "verdict: not fit for adjustment yet: the printer is busy (byte 7 is 01); 'rx8140kt-diag status --wait'"

# An edited trace: the one line on standard error says where it parts.
sed 's/^\( *[0-9.]*  write a60E 22\/22  1B 61 36 30 45 00 00 00 00 08 00 00 02 B8\) CE/\1 CF/' \
    "$work/success.trace" >"$work/edited.trace"
run edited 1 HOSTPORT_SIM_REPLAY="$work/edited.trace" -- adjust
has edited.err "^replay: write a60E differs from line [0-9]* (write a60E 22/22) at byte 14: CE written, CF recorded$"
[ "$(grep -c . "$work/edited.err")" = 1 ] || fail "edited: more than one line on standard error"
has edited.out "interface library: replay: write a60E differs"

# Output that cannot be written ends with its own exit status and one line:
# standard output full or closed, a trace that fills up during the run (a
# file size limit), a trace onto the recording it would replay.
one_line() {  # name expected-line
    [ "$(grep -c . "$work/$1.err")" = 1 ] || fail "$1: not one line on standard error: $(cat "$work/$1.err")"
    has "$1.err" "$2"
}
for args in "count" "--json adjust" "--help"; do
    name="full-stdout-${args// /-}"
    "$diag" $args >/dev/full 2>"$work/$name.err"
    got=$?
    [ $got = 74 ] || fail "$name: exit $got, expected 74"
    one_line "$name" "^rx8140kt-diag: cannot write standard output: No space left on device$"
done
"$diag" count >&- 2>"$work/closed-stdout.err"
got=$?
[ $got = 74 ] || fail "closed-stdout: exit $got, expected 74"
one_line closed-stdout "^rx8140kt-diag: cannot write standard output: Bad file descriptor$"
(
    trap '' XFSZ
    ulimit -f 2
    exec "$diag" --trace "$work/limited.trace" adjust >"$work/limited.out" 2>"$work/limited.err"
)
got=$?
[ $got = 74 ] || fail "limited: exit $got, expected 74"
# Two lines: the trace, and the run's record, which is too large as well.
has limited.err "^rx8140kt-diag: cannot write the trace file '$work/limited.trace': File too large$"
has limited.err "^rx8140kt-diag: this run is not kept for support: cannot write $work/state/rx8140kt/.*: File too large$"
[ "$(grep -c . "$work/limited.err")" = 2 ] || fail "limited: not two lines on standard error"
has limited.out "vM off"
cp "$work/success.trace" "$work/kept.trace"
ln -sf "$work/success.trace" "$work/success.link"
run same-file 64 HOSTPORT_SIM_REPLAY="$work/success.trace" -- --trace "$work/success.link" adjust
one_line same-file "is the recording that HOSTPORT_SIM_REPLAY plays back$"
cmp -s "$work/success.trace" "$work/kept.trace" || fail "same-file: the recording changed"
# A trace that cannot be written is said before the library is loaded.
run unwritable-trace 74 LD_LIBRARY_PATH=$work/empty LD_AUDIT=$hide_installed -- --trace "$work/none/t" count
one_line unwritable-trace "^rx8140kt-diag: cannot write the trace file '$work/none/t': No such file or directory$"

# A copy that holds the printer keeps a second one out. The second copy
# starts only once the first has sent its first status query (it holds the
# mutex by then): started earlier, it could take the mutex itself and keep
# the first one out instead.
HOSTPORT_SIM=never-ready HOSTPORT_SIM_TRACE="$work/holder.trace" "$diag" status --wait >/dev/null 2>&1 &
holder=$!
for _ in $(seq 300); do
    grep -q 'GD0' "$work/holder.trace" 2>/dev/null && break
    kill -0 "$holder" 2>/dev/null || break
    sleep 0.1
done
if grep -q 'GD0' "$work/holder.trace" 2>/dev/null; then
    run held 6 -- count
    has held.err "^rx8140kt-diag: another rx8140kt-diag holds the printer (process $holder)$"
    has held.out "^Next: end the other program"
    # A trace that cannot be written is said before the lock is taken.
    run held-trace 74 -- --trace "$work/none/t" count
    # The lock follows the user, not the environment.
    mkdir -m 700 "$work/other-runtime" "$work/other-home"
    run held-other-environment 6 XDG_RUNTIME_DIR="$work/other-runtime" HOME="$work/other-home" \
        XDG_CACHE_HOME="$work/other-home" -- count
else
    fail "the first copy sent no status query"
fi
kill "$holder" 2>/dev/null
wait "$holder" 2>/dev/null

# The tool holds only its lock, no mutex of rx8140kt-diag's; its process id
# is in the lock file. A stand-in takes the tool's lock as the tool does.
tool_lock=/run/user/$(id -u)/RX-8140KT_color_sensor_adjustment_tool.lock
# Emptied first: a process id left in it by an earlier holder would be read
# for the stand-in's.
: >"$tool_lock"
flock -n "$tool_lock" sh -c 'echo $$ >"$1"; exec sleep 60' sh "$tool_lock" &
stand_in=$!
for _ in $(seq 100); do
    tool_pid=$(cat "$tool_lock" 2>/dev/null)
    [ -n "$tool_pid" ] && break
    sleep 0.05
done
run held-by-tool 6 -- count
has held-by-tool.err "^rx8140kt-diag: the tool (rx8140kt-sensor-adjust) holds the printer (process $tool_pid)$"
run held-by-tool-json 6 -- --json count
has held-by-tool-json.out "holds the printer (process $tool_pid)"
# (The shell became the sleep: its process id is the one written.)
kill "$tool_pid" "$stand_in" 2>/dev/null
wait "$stand_in" 2>/dev/null

# The USB IDs: shown, the test IDs said so, set by the variable and passed
# to the library; a malformed value runs nothing.
has version.out "^USB IDs: 1209:0001 (built in; the test IDs, which no real RX-8140KT has)$"
run ids-count 0 -- count
has ids-count.out "^this build looks for the test IDs 1209:0001; it cannot find a real RX-8140KT$"
run ids-set 0 RX8140KT_PRINTER_IDS=1234:5678 -- --trace "$work/ids.trace" --json count
has ids.trace "SetVenderID(0x1234)"
has ids.trace "SetProductID(0x5678, 1)"
has ids.trace "^# usb ids: 1234:5678 (RX8140KT_PRINTER_IDS)$"
has ids-set.out '"usb_ids": {"ids": "1234:5678", "source": "RX8140KT_PRINTER_IDS", "test_ids": false}'
for bad in 1234 12345:678 1234-5678 "1234:5678 " "" "g234:5678"; do
    rm -f "$work/ids-bad.trace"
    run ids-bad 78 RX8140KT_PRINTER_IDS="$bad" -- --trace "$work/ids-bad.trace" adjust
    one_line ids-bad "^rx8140kt-diag: the printer's USB IDs in RX8140KT_PRINTER_IDS are '$bad', not VVVV:PPPP"
    [ "$(cat "$work/ids-bad.out")" = "Next: set the printer's USB IDs as VVVV:PPPP (four hex digits each) or remove the setting; 'rx8140kt-diag --version' shows the IDs in use" ] ||
        fail "ids-bad '$bad': printed $(cat "$work/ids-bad.out")"
    [ -e "$work/ids-bad.trace" ] && fail "ids-bad '$bad': the trace was begun"
done

# Every run is kept: thirty runs leave the last twenty, private, and the
# history lists them with their outcomes; the support file holds them.
kept=$work/kept-state
for i in $(seq 1 29); do
    XDG_STATE_HOME=$kept "$diag" count >/dev/null 2>&1 || fail "kept count $i"
done
run kept-last 1 XDG_STATE_HOME="$kept" HOSTPORT_SIM=readback-mismatch -- adjust
has kept-last.out "^values read back (a66E): 1230 922 1254 1339$"
has kept-last.out "^MISMATCH: value 4 read back is 1339, written 1338$"
[ "$(tail -1 "$work/kept-last.out")" = "Next: run the adjustment (START) once more; if it happens again, send the support file ('rx8140kt-diag support-file')" ] ||
    fail "kept-last: the last line is $(tail -1 "$work/kept-last.out")"
[ "$(ls "$kept/rx8140kt" | wc -l)" = 20 ] || fail "kept: $(ls "$kept/rx8140kt" | wc -l) runs kept, not 20"
[ "$(stat -c %a "$kept/rx8140kt")" = 700 ] || fail "kept: the folder is not 0700"
[ -z "$(find "$kept/rx8140kt" -type f ! -perm 600)" ] || fail "kept: a run that is not 0600"
run history 0 XDG_STATE_HOME="$kept" -- history
[ "$(grep -c ' rx8140kt-diag ' "$work/history.out")" = 20 ] || fail "history: not 20 runs listed"
has history.out " rx8140kt-diag count: 1 printer counted; [0-9]* ms; exit status 0$"
has history.out " rx8140kt-diag adjust: value 4 read back is 1339, written 1338; written 1230 922 1254 1338, read back 1230 922 1254 1339; [0-9]* ms; exit status 1$"
run history-json 0 XDG_STATE_HOME="$kept" -- history --json
python3 -c 'import json, sys; runs = json.load(open(sys.argv[1]))["runs"]; assert len(runs) == 20, len(runs); assert runs[-1]["outcome"].startswith("value 4 read back"), runs[-1]' \
    "$work/history-json.out" || fail "history --json: not the runs"
run history-csv 0 XDG_STATE_HOME="$kept" -- history --csv
python3 -c 'import csv, sys; rows = list(csv.DictReader(open(sys.argv[1]))); assert len(rows) == 20; assert rows[-1]["read_back"] == "1230 922 1254 1339", rows[-1]' \
    "$work/history-csv.out" || fail "history --csv: not the runs"
mkdir -p "$work/support-home"
run support 0 XDG_STATE_HOME="$kept" HOME="$work/support-home" -- support-file
has support.out "^support file: $work/support-home/rx8140kt-support-[0-9-]*\.zip (20 runs)$"
python3 - "$work/support-home"/rx8140kt-support-*.zip "$kept/rx8140kt/$(ls "$kept/rx8140kt" | tail -1)" <<'PY' || fail "support: the zip lacks the last run"
import sys, zipfile, os
archive = zipfile.ZipFile(sys.argv[1])
assert archive.testzip() is None
last = sys.argv[2]
assert archive.read('runs/' + os.path.basename(last)) == open(last, 'rb').read()
about = archive.read('about.txt').decode()
assert 'usb ids: 1209:0001' in about and 'library export UsbDeviceIoControl: found' in about, about
assert b'value 4 read back is 1339' in archive.read('history.txt')
PY
run support-path 0 XDG_STATE_HOME="$kept" -- support-file "$work/named.zip"
has support-path.out "^support file: $work/named.zip (20 runs)$"
run support-unwritable 74 XDG_STATE_HOME="$kept" -- support-file "$work/none/named.zip"
has support-unwritable.out "^Next: "
# A state folder that cannot be written never fails a run: one line.
run unkept 0 XDG_STATE_HOME=/proc/rx8140kt-none -- adjust
one_line unkept "^rx8140kt-diag: this run is not kept for support: cannot make the folder /proc/rx8140kt-none"

# No private folder for the lock: /run/user/<uid> not 0700, and the .cache
# of the home folder of the password database writable by others (covered,
# not the home folder itself, which may hold this checkout and its build).
# A user other than root runs this as root of a user namespace: that home
# folder is root's, which it cannot enter, and the test covers it with one
# of its own instead.
home=$(getent passwd "$(id -u)" | cut -d: -f6)
[ -d "$home/.cache" ] || mkdir -m 0700 "$home/.cache" 2>/dev/null
sh "$own_run_user" sh -c 'chmod 755 "/run/user/$(id -u)" &&
    { mount -t tmpfs -o mode=0777 rx-home "$1/.cache" 2>/dev/null ||
        { mount -t tmpfs -o mode=0755 rx-home-folder "$1" && mkdir -m 0777 "$1/.cache"; }; } &&
    shift && exec "$@"' sh "$home" "$diag" count >"$work/no-lock.out" 2>"$work/no-lock.err"
got=$?
[ "$got" = 7 ] || fail "no-lock: exit $got, expected 7; stderr: $(cat "$work/no-lock.err")"
has no-lock.err "^rx8140kt-diag: cannot take the tool's single-instance lock: no private folder for its file (/run/user/$(id -u) or $home/.cache/rx8140kt)$"

[ $failures = 0 ] && echo "all passed"
exit $((failures != 0))
