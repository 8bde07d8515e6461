#!/usr/bin/env bash
# A run of the real tool as a screen reader follows it, in a private X
# session with its accessibility bus: while START is greyed the focus goes
# to no button (a screen reader would read "Exit" at START), and the
# outcome box comes as a window in the alert role, which screen readers
# read out when it is activated.
#   accessibility_e2e.sh TOOL LIBRARY_DIR SCREENSHOT_DIR
# Exit status 0 passed, 1 failed, 77 skipped (a program is missing).
set -u

if [ $# -ne 3 ]; then
    echo "usage: $0 TOOL LIBRARY_DIR SCREENSHOT_DIR" >&2
    exit 2
fi
x_tool_path=$1
x_library_dir=$2
x_shots=$3
x_case=accessibility
x_accessibility=1
here=$(cd "$(dirname "$0")" && pwd)
. "$here/x_session.sh"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIPPED: python3-pyatspi is not installed"; exit 77; }

x_start_session
x_start_tool success HOSTPORT_SIM_REPLY_MS=200 HOSTPORT_SIM_RESTART_MS=0
main=$(x_wait_window "^$x_title\$")
[ -n "$main" ] || x_fail "the main dialog did not appear"
/usr/bin/python3 "$here/box_text.py" --buttons "$x_title" 10 >/dev/null || x_fail "the dialog is not on the accessibility bus"

events=$x_work/events.txt
/usr/bin/python3 "$here/a11y_events.py" 40 >"$events" 2>"$x_work/events.err" &
watcher=$!
x_poll 10 grep -q '^ready$' "$events" || x_fail "the accessibility listener did not start"
x_press_until "$main" Return 3 test -f "$x_trace" || x_fail "START did not start a run"
box=$(x_wait_window '^Result$' 30)
[ -n "$box" ] || x_fail "no \"Result\" box at the end of the run"
x_poll 5 grep -q "^window window:activate alert Result$" "$events" ||
    x_fail "the box was not activated as a window in the alert role: $(tr '\n' '|' <"$events")"
x_press_until "$box" Return 3 sh -c "! xdotool getwindowname $box >/dev/null 2>&1" || x_fail "the box did not close"
x_wait_trace 'write BREBOOT-PRINTER' 5 || x_fail "no restart after the box"
kill "$watcher" 2>/dev/null
wait "$watcher" 2>/dev/null
cat "$events"
# From START to the box, no button took the focus.
exit_text=$IDD_MAIN_DIALOG_IDC_EXIT
during=$(sed -n '/^ready$/,/^window window:activate alert Result$/p' "$events")
grep -q "^focus push button $exit_text\$" <<<"$during" && x_fail "the focus went to \"$exit_text\" during the run"
x_press_until "$main" Escape 3 sh -c "! kill -0 $x_tool 2>/dev/null" || x_fail "the tool did not end after Escape"
echo "PASSED: no focus on $exit_text during the run, and the box in the alert role"
