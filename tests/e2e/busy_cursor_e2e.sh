#!/usr/bin/env bash
# A never-ready run of the real tool in a private X session (it ends at the
# 20 s time-out): while it runs, START is painted greyed and the busy cursor
# stands over the dialog; over the outcome box and after the run, the
# normal one. Screenshots of the running dialog and of the box.
#   busy_cursor_e2e.sh TOOL LIBRARY_DIR SCREENSHOT_DIR PROBE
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
x_case=busy-cursor
. "$(dirname "$0")/x_session.sh"

cursor() { "$probe" cursor; }

# Polls until the cursor is (want=1) or is not (want=0) $1; bounded by $2 s.
cursor_becomes() {
    local shape=$1 seconds=$2 want=$3 now tries=0
    while :; do
        now=$(cursor) || return 1
        if [ "$want" = 1 ]; then [ "$now" = "$shape" ] && return 0; else [ "$now" != "$shape" ] && return 0; fi
        tries=$((tries + 1))
        [ "$tries" -le $((seconds * 20)) ] || return 1
        sleep 0.05
    done
}

# The darkest grey (0 black to 1 white) inside START on screenshot $1:
# black text when enabled, grey when disabled. START's place is that of the
# layout (dialog units 77,94 52x23 of 206x150), taken well inside its edges.
start_darkest() {
    local x y w h
    x=$((CX + CW * 82 / 206)); y=$((CY + CH * 98 / 150))
    w=$((CW * 42 / 206)); h=$((CH * 15 / 150))
    /usr/bin/convert "$1" -crop "${w}x${h}+${x}+${y}" -colorspace Gray -format '%[fx:minima]' info:
}

x_start_session
x_start_tool never-ready
main=$(x_wait_window "^$x_title\$")
[ -n "$main" ] || x_fail "the main dialog did not appear"
# The client area in screen pixels: CX CY CW CH (xwininfo: xdotool's
# position of a framed window is off by the frame).
eval "$(xwininfo -id "$main" | awk -F: '
    /Absolute upper-left X/ { print "CX=" $2 + 0 } /Absolute upper-left Y/ { print "CY=" $2 + 0 }
    /^ *Width/ { print "CW=" $2 + 0 } /^ *Height/ { print "CH=" $2 + 0 }')"
[ -n "${CW:-}" ] || x_fail "cannot read the dialog's geometry"
# The pointer over the note, away from the buttons.
xdotool mousemove $((CX + CW / 3)) $((CY + CH / 4))
x_poll 3 sh -c "\"$probe\" cursor | grep -q '^left_ptr '" || x_fail "no normal cursor over the idle dialog: $(cursor)"
idle=$(cursor)
x_shot busy-cursor-idle
idle_dark=$(start_darkest "$x_shots/busy-cursor-idle.png")

x_press_until "$main" Return 3 test -f "$x_trace" || x_fail "START did not start a run"
cursor_becomes "$idle" 3 0 || x_fail "the cursor stayed \"$idle\" during the run"
busy=$(cursor)
x_wait_trace 'write GD0 ' 5 || x_fail "the run sent no status query"
# The busy cursor may be animated: its frames differ, none is the idle one.
for sample in $(seq 1 10); do
    now=$(cursor)
    [ "$now" != "$idle" ] || x_fail "the normal cursor came back during the run (sample $sample)"
    sleep 0.1
done
x_shot busy-cursor-running
run_dark=$(start_darkest "$x_shots/busy-cursor-running.png")
awk -v i="$idle_dark" -v r="$run_dark" 'BEGIN { exit !(i < 0.3 && r > 0.45) }' ||
    x_fail "START is not painted greyed during the run (darkest grey idle $idle_dark, running $run_dark)"

box=$(x_wait_window '^Result$' 30)
[ -n "$box" ] || x_fail "no \"Result\" box at the end of the run"
cursor_becomes "$idle" 3 1 || x_fail "the busy cursor over the box: $(cursor)"
x_shot busy-cursor-box
grep -q 'write BREBOOT-PRINTER' "$x_trace" && x_fail "the restart went out before the box was closed"
x_press_until "$box" Return 3 sh -c "! xdotool getwindowname $box >/dev/null 2>&1" || x_fail "the box did not close"
x_wait_trace 'write BREBOOT-PRINTER' 5 || x_fail "no restart after the box"
cursor_becomes "$idle" 3 1 || x_fail "the busy cursor after the run: $(cursor)"

x_press_until "$main" Escape 3 sh -c "! kill -0 $x_tool 2>/dev/null" || x_fail "the tool did not end after Escape"
echo "PASSED: busy cursor \"$busy\" during the run, START greyed ($idle_dark idle, $run_dark running)"
