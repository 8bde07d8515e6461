#!/bin/sh
# Runs the tool, unchanged, with the libusb interface library against an
# emulated printer on a virtual display, and works its dialog as a user
# would: START, OK on the "Result" box, then Escape. Passes when the tool
# ends by itself and the printer went through a whole adjustment run.
#   run_tool_on_emulated_printer.sh EMULATOR TOOL LIBRARY_DIR [SCENARIO]
set -u

emulator=$1
tool=$2
library_dir=$3
scenario=${4:-success}
title='RX-8140KT color sensor adjustment tool'

fail() {
    echo "FAILED: $*" >&2
    if [ -n "${DISPLAY:-}" ] && command -v xwininfo >/dev/null 2>&1; then
        xwininfo -root -tree | grep '"' >&2
    fi
    exit 1
}

for program in Xvfb openbox xdotool umockdev-wrapper; do
    if ! command -v "$program" >/dev/null 2>&1; then
        echo "SKIPPED: $program is not installed"
        exit 77
    fi
done

# Xvfb picks a free display and writes its number to fd 3.
display_file=$(mktemp)
Xvfb -displayfd 3 -screen 0 1280x1024x24 -noreset -nolisten tcp 3>"$display_file" >/dev/null 2>&1 &
xvfb=$!
wm=
run=
cleanup() {
    if [ -n "$run" ]; then
        pkill -P "$run" 2>/dev/null  # the tool, a child of the emulator
        kill "$run" 2>/dev/null
    fi
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
    rm -f "$display_file"
}
trap cleanup EXIT

tries=0
until [ -s "$display_file" ] && DISPLAY=":$(cat "$display_file")" xdotool getdisplaygeometry >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "Xvfb did not start"
    sleep 0.1
done
DISPLAY=":$(cat "$display_file")"
export DISPLAY
# A window manager, so that the active window gets the keys; the tool
# starts once it manages the screen.
openbox >/dev/null 2>&1 &
wm=$!
tries=0
until xdotool get_desktop >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "openbox did not start"
    sleep 0.1
done

umockdev-wrapper env ASAN_OPTIONS=verify_asan_link_order=0 \
    "$emulator" --scenario "$scenario" --expect-run -- \
    env LD_LIBRARY_PATH="$library_dir" QT_QPA_PLATFORM=xcb "$tool" &
run=$!

# Waits up to 60 s for a visible window with exactly this title, activates
# it and presses the key. (xdotool's own --sync can miss a mapped window.)
press() {
    tries=0
    window=
    while [ -z "$window" ]; do
        tries=$((tries + 1))
        [ "$tries" -le 600 ] || return 1
        sleep 0.1
        window=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    done
    timeout 10 xdotool windowactivate --sync "$window" >/dev/null 2>&1
    sleep 0.3  # let the window settle before the key
    xdotool key --clearmodifiers "$2"
}

press "$title" Return || fail "the main dialog did not appear"
press "Result" Return || fail "no \"Result\" box appeared"
press "$title" Escape || fail "the main dialog did not come back"

waited=0
while kill -0 "$run" 2>/dev/null; do
    waited=$((waited + 1))
    [ "$waited" -le 300 ] || fail "the tool did not end"
    sleep 0.1
done
wait "$run"
status=$?
run=
[ "$status" -eq 0 ] || fail "the run did not complete (exit status $status)"
echo "PASSED"
