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
    exit 1
}

for program in Xvfb openbox xdotool umockdev-wrapper; do
    if ! command -v "$program" >/dev/null 2>&1; then
        echo "SKIPPED: $program is not installed"
        exit 77
    fi
done

for number in $(seq 90 140); do
    if [ ! -e "/tmp/.X11-unix/X$number" ] && [ ! -e "/tmp/.X$number-lock" ]; then
        break
    fi
done
Xvfb ":$number" -screen 0 1280x1024x24 -noreset -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
wm=
run=
cleanup() {
    [ -n "$run" ] && kill "$run" 2>/dev/null
    [ -n "$wm" ] && kill "$wm" 2>/dev/null
    kill "$xvfb" 2>/dev/null
    wait 2>/dev/null
}
trap cleanup EXIT
export DISPLAY=":$number"

tries=0
until xdotool getdisplaygeometry >/dev/null 2>&1; do
    tries=$((tries + 1))
    [ "$tries" -le 100 ] || fail "Xvfb did not start on $DISPLAY"
    sleep 0.1
done
# A window manager, so that the active window gets the keys.
openbox >/dev/null 2>&1 &
wm=$!

umockdev-wrapper env ASAN_OPTIONS=verify_asan_link_order=0 \
    "$emulator" --scenario "$scenario" --expect-run -- \
    env LD_LIBRARY_PATH="$library_dir" QT_QPA_PLATFORM=xcb "$tool" &
run=$!

# Waits for a visible window with exactly this title, activates it and
# presses the key.
press() {
    window=$(timeout 60 xdotool search --sync --onlyvisible --name "^$1\$" | head -n 1)
    [ -n "$window" ] || return 1
    xdotool windowactivate --sync "$window" >/dev/null 2>&1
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
