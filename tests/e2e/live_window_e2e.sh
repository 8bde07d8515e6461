#!/usr/bin/env bash
# A never-ready run of the real tool in a private X session with openbox:
# through the 20 s ready wait the dialog answers the window manager's ping
# within 100 ms at every second, and Escape and the close request do
# nothing to it; the outcome box comes as usual.
#   live_window_e2e.sh TOOL LIBRARY_DIR SCREENSHOT_DIR PROBE
# Exit status 0 passed, 1 failed, 77 skipped (a program is missing).
set -u

if [ $# -ne 4 ]; then
    echo "usage: $0 TOOL LIBRARY_DIR SCREENSHOT_DIR PROBE" >&2
    exit 2
fi
x_tool_path=$1
x_library_dir=$2
x_shots=$3
probe=$4
x_case=live-window
. "$(dirname "$0")/x_session.sh"

x_start_session
x_start_tool never-ready
main=$(x_wait_window "^$x_title\$")
[ -n "$main" ] || x_fail "the main dialog did not appear"
"$probe" ping "$main" 1 100 >/dev/null || x_fail "the idle dialog does not answer the ping"

x_press_until "$main" Return 3 test -f "$x_trace" || x_fail "START did not start a run"
x_wait_trace 'write GD0 ' 5 || x_fail "the run sent no status query"
# What the user does during the run is refused: Escape, and the close
# request the window manager sends for the close box and Alt+F4.
# (openbox turns Alt+F4 into WM_DELETE_WINDOW.)
x_press "$main" Escape
x_press "$main" alt+F4
pings=$("$probe" ping "$main" 18 100)
status=$?
echo "$pings"
[ "$status" = 0 ] || x_fail "the dialog did not answer every ping during the ready wait"
kill -0 "$x_tool" 2>/dev/null || x_fail "the tool ended during the run"
grep -q 'write BREBOOT-PRINTER' "$x_trace" && x_fail "the run ended before the box"

box=$(x_wait_window '^Result$' 30)
[ -n "$box" ] || x_fail "no \"Result\" box at the end of the run"
x_press_until "$box" Return 3 sh -c "! xdotool getwindowname $box >/dev/null 2>&1" || x_fail "the box did not close"
x_wait_trace 'write BREBOOT-PRINTER' 5 || x_fail "no restart after the box"
x_press_until "$main" Escape 3 sh -c "! kill -0 $x_tool 2>/dev/null" || x_fail "the tool did not end after Escape"
echo "PASSED: the dialog answered every ping during the ready wait"
