#!/usr/bin/env bash
# Enter held down through a run of the real tool in a private X session, as
# a new user might hold it: the press starts one run; its auto-repeat
# neither closes the outcome box nor starts another run. The box closes on a
# fresh press, and that press held down does not start another run either.
#   held_key_e2e.sh TOOL LIBRARY_DIR SCREENSHOT_DIR
# Exit status 0 passed, 1 failed, 77 skipped (a program is missing).
set -u

if [ $# -ne 3 ]; then
    echo "usage: $0 TOOL LIBRARY_DIR SCREENSHOT_DIR" >&2
    exit 2
fi
x_tool_path=$1
x_library_dir=$2
x_shots=$3
x_case=held-key
. "$(dirname "$0")/x_session.sh"

# Lines of the trace for that command written.
writes() { grep -Ec "^ *[0-9]+\.[0-9]+  write $1 " "$x_trace" 2>/dev/null; }

box_open() { xdotool getwindowname "$1" >/dev/null 2>&1; }

# Holds KEY down on WINDOW for SECONDS: the X server repeats it meanwhile.
hold() {
    local window=$1 key=$2 seconds=$3
    x_focus "$window" || return 1
    xdotool keydown "$key"
    sleep "$seconds"
    xdotool keyup "$key"
}

x_start_session
x_start_tool success HOSTPORT_SIM_REPLY_MS=0 HOSTPORT_SIM_RESTART_MS=0
main=$(x_wait_window "^$x_title\$")
[ -n "$main" ] || x_fail "the main dialog did not appear"
sleep 0.3   # painted

# The run takes about 2.5 s (two busy status queries, two sensor polls, the
# pause before the read-back); Enter stays down 2.5 s beyond the box.
x_focus "$main" || x_fail "cannot focus the main dialog"
xdotool keydown Return
box=$(x_wait_window '^Result$' 30)
[ -n "$box" ] || { xdotool keyup Return; x_fail "Enter held started no run that showed its box"; }
sleep 2.5
xdotool keyup Return
sleep 0.5
box_open "$box" || x_fail "the auto-repeat of the held Enter closed the box"
x_shot held-key-box
[ "$(writes EWU)" = 1 ] || x_fail "Enter held started $(writes EWU) runs, not 1"
[ "$(writes BREBOOT-PRINTER)" = 0 ] || x_fail "the printer was restarted while the box was open"

# A fresh press closes the box; held on, its repeat reaches the dialog.
hold "$box" Return 2 || x_fail "cannot focus the box"
sleep 0.5
! box_open "$box" || x_fail "a fresh Enter did not close the box"
x_wait_trace 'write BREBOOT-PRINTER' 5 || x_fail "no restart after the box"
[ "$(writes EWU)" = 1 ] || x_fail "Enter held after the box started another run ($(writes EWU) runs)"
[ "$(writes BREBOOT-PRINTER)" = 1 ] || x_fail "$(writes BREBOOT-PRINTER) restarts, not 1"

# The dialog still takes a fresh press: Escape ends the tool.
x_press_until "$main" Escape 3 sh -c "! kill -0 $x_tool 2>/dev/null" || x_fail "the tool did not end after Escape"
x_wait_exit 10 || x_fail "the tool did not end"
[ "$x_tool_status" -eq 0 ] || x_fail "the tool ended with status $x_tool_status"
echo "PASSED: one run for Enter held through it; the box closed on a fresh press"
