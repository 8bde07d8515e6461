#!/usr/bin/env bash
# A never-ready run of the real tool in a private X session (it ends at the
# 20 s time-out): while it runs, START is painted greyed and the busy cursor
# stands over the dialog; over the outcome box and after the run, the
# normal one. Screenshots of the running dialog and of the box. The tool
# runs on a cursor theme of the test's own, whose shapes differ in size: the
# normal cursor (left_ptr) is 21 pixels square, the wait cursor (wait,
# watch) 23, whatever themes the machine has.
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

normal=21x21
waiting=23x23
# The cursor shown now: "<name> <width>x<height> <hash>".
cursor() { "$probe" cursor; }
shape() { "$probe" cursor | awk '{ print $2 }'; }

# Polls until the cursor's shape is (want=1) or is not (want=0) $1; bounded by $2 s.
cursor_becomes() {
    local shape=$1 seconds=$2 want=$3 now tries=0
    while :; do
        now=$(shape) || return 1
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

# The client area of window $1 in screen pixels, as shell assignments of
# $2X $2Y $2W $2H (xwininfo: xdotool's position of a framed window is off by
# the frame).
client_area() {  # window prefix
    xwininfo -id "$1" | awk -F: -v p="$2" '
        /Absolute upper-left X/ { print p "X=" $2 + 0 } /Absolute upper-left Y/ { print p "Y=" $2 + 0 }
        /^ *Width/ { print p "W=" $2 + 0 } /^ *Height/ { print p "H=" $2 + 0 }'
}

x_start_session
python3 "$(dirname "$0")/cursor_theme.py" "$x_work/icons" default left_ptr=21 wait=23 watch=23 ||
    x_fail "cannot write the cursor theme"
x_start_tool never-ready XCURSOR_PATH="$x_work/icons" XCURSOR_THEME=default
main=$(x_wait_window "^$x_title\$")
[ -n "$main" ] || x_fail "the main dialog did not appear"
eval "$(client_area "$main" C)"
[ -n "${CW:-}" ] || x_fail "cannot read the dialog's geometry"
# The pointer over the note, away from the buttons.
xdotool mousemove $((CX + CW / 3)) $((CY + CH / 4))
cursor_becomes "$normal" 3 1 || x_fail "no normal cursor over the idle dialog: $(cursor)"
x_shot busy-cursor-idle
idle_dark=$(start_darkest "$x_shots/busy-cursor-idle.png")

x_press_until "$main" Return 3 test -f "$x_trace" || x_fail "START did not start a run"
cursor_becomes "$waiting" 3 1 || x_fail "no wait cursor during the run: $(cursor)"
x_wait_trace 'write GD0 ' 5 || x_fail "the run sent no status query"
for sample in $(seq 1 10); do
    now=$(shape)
    [ "$now" = "$waiting" ] || x_fail "the wait cursor went during the run (sample $sample: $now)"
    sleep 0.1
done
x_shot busy-cursor-running
run_dark=$(start_darkest "$x_shots/busy-cursor-running.png")
awk -v i="$idle_dark" -v r="$run_dark" 'BEGIN { exit !(i < 0.3 && r > 0.45) }' ||
    x_fail "START is not painted greyed during the run (darkest grey idle $idle_dark, running $run_dark)"

box=$(x_wait_window '^Result$' 30)
[ -n "$box" ] || x_fail "no \"Result\" box at the end of the run"
# The pointer inside the box, not on its frame (the window manager's cursor).
eval "$(client_area "$box" B)"
[ -n "${BW:-}" ] || x_fail "cannot read the box's geometry"
xdotool mousemove $((BX + BW / 4)) $((BY + BH / 4))
cursor_becomes "$normal" 3 1 || x_fail "no normal cursor over the box: $(cursor)"
x_shot busy-cursor-box
grep -q 'write BREBOOT-PRINTER' "$x_trace" && x_fail "the restart went out before the box was closed"
x_press_until "$box" Return 3 sh -c "! xdotool getwindowname $box >/dev/null 2>&1" || x_fail "the box did not close"
x_wait_trace 'write BREBOOT-PRINTER' 5 || x_fail "no restart after the box"
cursor_becomes "$normal" 3 1 || x_fail "no normal cursor after the run: $(cursor)"

x_press_until "$main" Escape 3 sh -c "! kill -0 $x_tool 2>/dev/null" || x_fail "the tool did not end after Escape"
echo "PASSED: the wait cursor during the run, START greyed ($idle_dark idle, $run_dark running)"
