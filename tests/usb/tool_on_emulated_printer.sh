#!/usr/bin/env bash
# The tool, unchanged, with the libusb interface library against an emulated
# printer (umockdev) in a private X session, worked as a user works it:
# START, OK on the "Result" box, Escape. Passes when the tool ends by itself
# and the printer went through a whole adjustment run and was given back
# (usb_printer_emulator --expect-run).
#   tool_on_emulated_printer.sh EMULATOR TOOL LIBRARY_DIR SCREENSHOT_DIR
# Exit status 0 passed, 1 failed, 77 skipped (a program is missing).
set -u

if [ $# -ne 4 ]; then
    echo "usage: $0 EMULATOR TOOL LIBRARY_DIR SCREENSHOT_DIR" >&2
    exit 2
fi
emulator=$1
x_tool_path=$2
x_library_dir=$3
x_shots=$4
x_case=usb-success
here=$(cd "$(dirname "$0")" && pwd)
. "$here/../e2e/x_session.sh"

x_require umockdev-wrapper
x_start_session
# The emulator serves the printer and starts the tool as its child; it
# traces the printer's side to the tool's standard error.
# In a sanitizer build, LeakSanitizer ignores the leaks of system libraries.
x_tool_wrapper=(umockdev-wrapper env ASAN_OPTIONS=verify_asan_link_order=0
                LSAN_OPTIONS=suppressions=$here/lsan.supp
                "$emulator" --scenario success --expect-run --trace --)
x_start_tool success
printer_saw() { grep -Eq "^printer: $1" "$x_work/tool.err"; }

main=$(x_wait_window "^$x_title\$" 30)
[ -n "$main" ] || x_fail "the main dialog did not appear"
x_press_until "$main" Return 3 printer_saw 'write EWU' || x_fail "START did not start a run"
box=$(x_wait_window '^(Error|Result)$' 30)
[ -n "$box" ] || x_fail "no box appeared after START"
title=$(xdotool getwindowname "$box")
[ "$title" = Result ] || x_fail "the box is captioned \"$title\", not \"Result\""
x_shot usb-result
x_press_until "$box" Return 3 sh -c "! xdotool getwindowname $box >/dev/null 2>&1" ||
    x_fail "the box did not close"
x_poll 10 printer_saw 'write BREBOOT-PRINTER' || x_fail "the printer was not restarted"
x_press_until "$main" Escape 3 sh -c "! kill -0 $x_tool 2>/dev/null" || x_fail "the tool did not end after Escape"
x_wait_exit 10 || x_fail "the tool did not end"
[ "$x_tool_status" -eq 0 ] || x_fail "the run did not complete (status $x_tool_status)"
echo "PASSED: $x_case"
