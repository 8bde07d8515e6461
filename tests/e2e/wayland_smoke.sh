#!/usr/bin/env bash
# The real tool on the simulated printer under a headless Wayland compositor
# (weston), on Qt's Wayland platform. Without an X server nothing can send it
# keys: START, the box's OK and Exit are pressed over the accessibility bus,
# which also reads the outcome box.
#   wayland_smoke.sh TOOL LIBRARY_DIR
# Exit status 0 passed, 1 failed, 77 skipped (a program is missing).
set -u

if [ $# -ne 2 ]; then
    echo "usage: $0 TOOL LIBRARY_DIR" >&2
    exit 2
fi
tool_path=$1
library_dir=$2
here=$(cd "$(dirname "$0")" && pwd)
# x_poll and x_title; nothing of its X session is started.
. "$here/x_session.sh"

for program in weston dbus-daemon; do
    command -v "$program" >/dev/null 2>&1 || { echo "SKIPPED: $program is not installed"; exit 77; }
done
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIPPED: python3-pyatspi is not installed"; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/rx-wayland.XXXXXX") || exit 1
weston_pid=
bus_pid=
tool_pid=
cleanup() {
    local pid
    for pid in "$tool_pid" "$weston_pid" "$bus_pid"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null
    done
    for pid in "$tool_pid" "$weston_pid" "$bus_pid"; do
        [ -n "$pid" ] && wait "$pid" 2>/dev/null
    done
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

fail() {
    echo "FAILED: $*" >&2
    local log
    for log in weston.log tool.err trace; do
        [ -s "$work/$log" ] && { echo "--- $log" >&2; cat "$work/$log" >&2; }
    done
    exit 1
}

mkdir -m 700 "$work/runtime"
export XDG_RUNTIME_DIR=$work/runtime
unset DISPLAY WAYLAND_DISPLAY

dbus-daemon --session --nofork --print-address=3 3>"$work/bus" >"$work/dbus.log" 2>&1 &
bus_pid=$!
x_poll 10 grep -q '^unix:' "$work/bus" || fail "the session bus did not start"
export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus")

weston --backend=headless-backend.so --socket=rx-wayland --idle-time=0 --no-config \
    >"$work/weston.log" 2>&1 &
weston_pid=$!
x_poll 10 test -S "$XDG_RUNTIME_DIR/rx-wayland" || fail "weston did not start"

env QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=rx-wayland QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
    LD_LIBRARY_PATH="$library_dir" HOSTPORT_SIM=success HOSTPORT_SIM_TRACE="$work/trace" \
    HOSTPORT_SIM_REPLY_MS=0 HOSTPORT_SIM_RESTART_MS=0 \
    "$tool_path" >"$work/tool.out" 2>"$work/tool.err" &
tool_pid=$!

press() { /usr/bin/python3 "$here/press_button.py" "$@" 2>>"$work/accessibility.log"; }

press "$x_title" START 15 || fail "START could not be pressed over the accessibility bus"
got=$(/usr/bin/python3 "$here/box_text.py" Result 30 2>>"$work/accessibility.log") ||
    fail "no Result box could be read over the accessibility bus"
want=$IDS_SUCCESS
[ "$got" = "$want" ] || fail "the box says \"$got\", not \"$want\""
grep -q 'write BREBOOT-PRINTER' "$work/trace" && fail "the restart went out before the box was closed"

press Result OK 10 || fail "the box's OK could not be pressed"
# The restart goes out once the box is closed, then the pipes are closed.
restarted() { sed -n '/write BREBOOT-PRINTER/,$p' "$work/trace" | grep -q 'close PIPE01'; }
x_poll 10 restarted || fail "the printer was not restarted, or its pipes were not closed after the run"

press "$x_title" Exit 10 || fail "Exit could not be pressed"
x_poll 10 sh -c "! kill -0 $tool_pid 2>/dev/null" || fail "the tool did not end after Exit"
wait "$tool_pid"
status=$?
tool_pid=
[ "$status" -eq 0 ] || fail "the tool ended with status $status"
echo "PASSED: the tool ran to the success box on Wayland"
