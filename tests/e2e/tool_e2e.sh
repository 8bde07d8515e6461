#!/usr/bin/env bash
# The real tool on the simulated printer in a private X session, worked as a
# user works it: START, the outcome box, the About box, Escape. Checks the
# box's caption and, when the accessibility bus can be read, its text, the order of the
# exchanges in the simulated printer's trace, and that the tool ends cleanly.
# Saves a screenshot of each window it checks, cropped to the window: the
# service guide shows them (scripts/package.sh docs collects them).
#   tool_e2e.sh TOOL LIBRARY_DIR SCREENSHOT_DIR CASE
# CASE: success, no-printer, two-printers, ewu-fails, sensor-error,
# unknown-scenario, about, library-missing (LIBRARY_DIR then holds a library
# without one of the five exports), second-copy, no-lock-place, interrupted.
# Exit status 0 passed, 1 failed, 77 skipped (a program is missing).
set -u

if [ $# -ne 4 ]; then
    echo "usage: $0 TOOL LIBRARY_DIR SCREENSHOT_DIR CASE" >&2
    exit 2
fi
x_tool_path=$1
x_library_dir=$2
x_shots=$3
x_case=$4
. "$(dirname "$0")/x_session.sh"

# The trace's events without the time stamps.
# (No file: the library was never called.)
events() { [ ! -f "$x_trace" ] || sed -E -n 's/^ *[0-9]+\.[0-9]+  //p' "$x_trace"; }

# Each ERE must match a later event than the one before.
expect_in_order() {
    events | want="$(printf '%s\n' "$@")" awk '
        BEGIN { n = split(ENVIRON["want"], want, "\n"); i = 1 }
        i <= n && $0 ~ want[i] { i++ }
        END { if (i <= n) { print "no event matching \"" want[i] "\" in its place"; exit 1 } }' >&2 ||
        x_fail "the exchanges are not as expected"
}

expect_no_event() {
    if events | grep -Eq "$1"; then
        x_fail "unexpected event matching \"$1\": $(events | grep -E "$1" | head -n 1)"
    fi
}

# The main dialog's window id in $main.
find_main_window() {
    main=$(x_wait_window "^$x_title\$")
    [ -n "$main" ] || x_fail "the main dialog did not appear"
}

# Checks the box's caption and, when the accessibility bus can be read, its
# text; saves its screenshot.
expect_box() {  # window caption text shot
    local title got status
    title=$(xdotool getwindowname "$1")
    [ "$title" = "$2" ] || x_fail "the box is captioned \"$title\", not \"$2\""
    sleep 0.3  # painted
    x_shot "$4" "$1"
    got=$(x_box_text "$2")
    status=$?
    if [ $status -eq 77 ]; then
        echo "note: the box's text was not checked (no python3-pyatspi)"
    elif [ $status -ne 0 ]; then
        x_fail "cannot read the \"$2\" box over the accessibility bus"
    elif [ "$got" != "$3" ]; then
        x_fail "the box says \"$got\", not \"$3\""
    fi
}

# Presses START and checks the box that comes. Leaves the box open; its
# window id in $box.
start_and_expect_box() {  # caption text shot
    find_main_window
    # The library writes the trace from its first call on.
    x_press_until "$main" Return 3 test -f "$x_trace" || x_fail "START did not start a run"
    box=$(x_wait_window '^(Error|Result)$' 30)
    [ -n "$box" ] || x_fail "no \"$1\" box appeared"
    expect_box "$box" "$@"
}

close_box() {
    x_press_until "$box" Return 3 sh -c "! xdotool getwindowname $box >/dev/null 2>&1" ||
        x_fail "the box did not close"
}

# Escape on the main dialog ends the tool, which exits with status 0.
exit_tool() {
    find_main_window
    x_press_until "$main" Escape 3 sh -c "! kill -0 $x_tool 2>/dev/null" ||
        x_fail "the tool did not end after Escape"
    x_wait_exit 10 || x_fail "the tool did not end"
    [ "$x_tool_status" -eq 0 ] || x_fail "the tool ended with status $x_tool_status"
}

# The commands written, in order, without repeats.
written() {
    events | awk '$1 == "write" && $2 != last { printf "%s%s", sep, $2; sep = " "; last = $2 }'
}

# A run that stops before the adjustment proper: the "Error" box, then no
# write but the expected ones (no restart above all).
error_box_case() {  # scenario text shot writes
    x_start_tool "$1" "${fast[@]}"
    start_and_expect_box Error "$2" "$3"
    close_box
    sleep 0.3  # a restart would come now
    [ "$(written)" = "$4" ] || x_fail "the writes are \"$(written)\", not \"$4\""
    exit_tool
}

# Whether window $1 is the active one and on top of the others, as the
# window manager has them.
active_and_on_top() {
    local top
    [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] || return 1
    top=$(xprop -root _NET_CLIENT_LIST_STACKING | sed -n 's/.*, *\(0x[0-9a-f]*\)$/\1/p; s/.*# \(0x[0-9a-f]*\)$/\1/p')
    [ -n "$top" ] && [ "$((top))" = "$1" ]
}

# The texts of the boxes, from the string table (x_session.sh reads it).
success_text=$IDS_SUCCESS
failed_text=$IDS_FAILED_SEE_NOTE
not_connected_text=$IDS_NOT_CONNECTED
multiple_text=$IDS_MULTIPLE_PRINTERS
failed_restart_text=$IDS_FAILED_RESTART
no_lock_text=$IDS_LOCK_NO_FOLDER

x_accessibility=1
x_start_session
fast=(HOSTPORT_SIM_REPLY_MS=0 HOSTPORT_SIM_RESTART_MS=0)

case $x_case in
    success)
        x_start_tool success "${fast[@]}"
        find_main_window
        sleep 0.3  # painted
        x_shot main-dialog "$main"
        start_and_expect_box Result "$success_text" box-success
        # The restart goes out only once the box is closed.
        expect_no_event '^write BREBOOT-PRINTER'
        close_box
        x_wait_trace 'close PIPE01' || x_fail "the pipes were not closed after the run"
        expect_in_order '^UsbOpenBulk\(PIPE00, 0\) -> ok' '^write EWU 4/4' \
            '^write GD0 ' '^read GD0 72/72 .* 21 00 00 01' '^write GD0 ' '^read GD0 72/72 .* 21 00 00 00' \
            '^write vM 4/4  1B 76 4D 01$' '^write a69C ' \
            '^read a67C 12/12 .* FF FF FF FF FF FF$' '^read a67C 12/12 .* 04 CE 03 9A 04 E6$' \
            '^write a60E 22/22 .* CE 04 9A 03 E6 04 3A 05$' '^read a66E 22/22 .* CE 04 9A 03 E6 04 3A 05$' \
            '^write vM 4/4  1B 76 4D 00$' '^write BREBOOT-PRINTER 16/16' '^close PIPE00' '^close PIPE01'
        exit_tool
        # The run is kept in the state folder, with its exchange and outcome.
        kept=$(ls "$XDG_STATE_HOME"/rx8140kt/run-*.trace 2>/dev/null | tail -1)
        [ -n "$kept" ] || x_fail "the run was not kept in $XDG_STATE_HOME/rx8140kt"
        for fact in '^# program: rx8140kt-sensor-adjust$' '^# outcome: success$' \
            "^# box: Result: $(printf %s "$success_text" | tr '\n' ' ')$" '^# written: 1230 922 1254 1338$' \
            '  write a60E 22/22 '; do
            grep -q -- "$fact" "$kept" || x_fail "the kept run lacks '$fact'"
        done
        ;;
    no-printer)
        error_box_case no-printer "$not_connected_text" box-not-connected ""
        expect_in_order '^UsbOpenCont\(0, 0\) -> fail'
        ;;
    two-printers)
        error_box_case two-printers "$multiple_text" box-multiple-printers ""
        ;;
    ewu-fails)
        error_box_case ewu-fails "$failed_restart_text" box-failed-restart EWU
        ;;
    sensor-error)
        x_start_tool sensor-error "${fast[@]}"
        start_and_expect_box Result "$failed_text" box-failed-see-note
        expect_no_event '^write BREBOOT-PRINTER'
        close_box
        x_wait_trace 'close PIPE01' || x_fail "the pipes were not closed after the run"
        expect_in_order '^write vM 4/4  1B 76 4D 01$' '^read a67C 12/12 .* 80 80 80 80 80 80$' \
            '^write vM 4/4  1B 76 4D 00$' '^write BREBOOT-PRINTER 16/16' '^close PIPE01'
        expect_no_event '^write a60E'
        exit_tool
        ;;
    unknown-scenario)
        # The library says so on standard error, and the bus has no printer.
        x_start_tool no-such-printer
        start_and_expect_box Error "$not_connected_text" error-unknown-scenario
        grep -q "HOSTPORT_SIM: unknown scenario 'no-such-printer'; known: success, " "$x_work/tool.err" ||
            x_fail "the unknown scenario was not reported on standard error"
        close_box
        expect_no_event '^write '
        exit_tool
        ;;
    about)
        # The About entry of the dialog's menu, from the keyboard.
        x_start_tool success "${fast[@]}"
        find_main_window
        x_press "$main" shift+F10 || x_fail "cannot open the dialog's menu"
        sleep 0.3
        xdotool key --clearmodifiers a
        about=$(x_wait_window '^About$' 10)
        [ -n "$about" ] || x_fail "the About box did not appear"
        sleep 0.3
        x_shot about "$about"
        got=$(x_box_text About)
        case $? in
            0) case $got in *"$IDD_ABOUTBOX_STATIC1"*) ;; *) x_fail "the About box says \"$got\"" ;; esac ;;
            77) echo "note: the About box's text was not checked (no python3-pyatspi)" ;;
            *) x_fail "cannot read the About box over the accessibility bus" ;;
        esac
        x_press_until "$about" Return 3 sh -c "! xdotool getwindowname $about >/dev/null 2>&1" ||
            x_fail "the About box did not close"
        expect_no_event '^write '
        exit_tool
        ;;
    library-missing)
        # The one box of start-up, unowned, and no main dialog; OK ends the
        # tool, with status 5.
        x_start_tool success
        box=$(x_wait_window '^Error$' 15)
        [ -n "$box" ] || x_fail "no \"Error\" box at start-up"
        expect_box "$box" Error "libHostPortLib.so.1 Not Found." box-library-missing
        [ -z "$(x_wait_window "^$x_title\$" 0)" ] || x_fail "the main dialog is shown beside the box"
        close_box
        x_wait_exit 10 || x_fail "the tool did not end after the box"
        [ "$x_tool_status" -eq 5 ] || x_fail "the tool ended with status $x_tool_status, not 5"
        expect_no_event '^write '
        ;;
    second-copy)
        # A second copy ends at once, with status 0 and no window, and the
        # first copy's dialog, hidden behind another window, comes forward.
        x_require xlogo
        x_start_tool success "${fast[@]}"
        find_main_window
        xlogo -geometry 800x600+0+0 >/dev/null 2>&1 &
        cover=$!
        other=$(x_wait_window '^xlogo$')
        [ -n "$other" ] || x_fail "the covering window did not appear"
        x_focus "$other"
        x_poll 5 active_and_on_top "$other" || x_fail "the covering window is not in front"
        timeout 20 env QT_QPA_PLATFORM=xcb LD_LIBRARY_PATH="$x_library_dir" "${fast[@]}" "$x_tool_path" \
            >"$x_work/second.out" 2>"$x_work/second.err"
        status=$?
        [ $status -eq 0 ] || x_fail "the second copy ended with status $status: $(cat "$x_work/second.err")"
        [ ! -s "$x_work/second.out" ] && [ ! -s "$x_work/second.err" ] ||
            x_fail "the second copy wrote: $(cat "$x_work/second.out" "$x_work/second.err")"
        [ -z "$(timeout 5 xdotool search --onlyvisible --name '^Error$' 2>/dev/null)" ] ||
            x_fail "the second copy showed a box"
        x_poll 5 active_and_on_top "$main" || x_fail "the first copy's dialog did not come to the front"
        x_shot second-copy
        kill "$cover" 2>/dev/null
        wait "$cover" 2>/dev/null
        exit_tool
        ;;
    no-lock-place)
        # No private folder for the lock: the runtime folder and the home
        # folder's .cache open to others (covered, not the home folder, which
        # may hold this checkout and its build). Only where /run/user is the
        # private one of tests/support/own_run_user.sh, whose mount namespace
        # ends with the test.
        [ "$(findmnt -n -o SOURCE /run/user 2>/dev/null)" = rx-run-user ] ||
            { echo "SKIPPED: /run/user is not the private one of own_run_user.sh"; exit 77; }
        home=$(getent passwd "$(id -u)" | cut -d: -f6)
        [ -d "$home" ] || x_fail "no home folder for user $(id -u)"
        # A user other than root runs this as root of a user namespace: that
        # home folder is root's, which it cannot enter; one of the test's own
        # covers it instead.
        if [ ! -d "$home/.cache" ] && ! mkdir -m 0700 "$home/.cache" 2>/dev/null; then
            mount -t tmpfs -o mode=0755 rx-home-folder "$home" && mkdir -m 0700 "$home/.cache" ||
                x_fail "cannot make $home/.cache"
        fi
        mkdir "$x_work/open-cache" && chmod 0777 "$x_work/open-cache" && chmod 0755 "/run/user/$(id -u)" &&
            mount --bind "$x_work/open-cache" "$home/.cache" || x_fail "cannot open the lock's folders to others"
        x_start_tool success
        box=$(x_wait_window '^Error$' 15)
        [ -n "$box" ] || x_fail "no \"Error\" box at start-up"
        expect_box "$box" Error "$no_lock_text" box-no-lock-place
        [ -z "$(x_wait_window "^$x_title\$" 0)" ] || x_fail "the main dialog is shown beside the box"
        close_box
        x_wait_exit 10 || x_fail "the tool did not end after the box"
        [ "$x_tool_status" -eq 1 ] || x_fail "the tool ended with status $x_tool_status, not 1"
        grep -q '^rx8140kt-sensor-adjust: cannot take the single-instance lock: ' "$x_work/tool.err" ||
            x_fail "standard error does not say why"
        [ ! -f "$x_trace" ] || x_fail "the library was called"
        ;;
    interrupted)
        # A signal during a run ends the tool after the run's own ending,
        # without a box: nothing new goes out but vM off after vM on and the
        # restart after EWU. The tool starts with SIGINT as a terminal gives
        # it (a background job of this shell has it ignored).
        x_tool_wrapper=(/usr/bin/python3 -c 'import os, signal, sys
signal.signal(signal.SIGINT, signal.SIG_DFL)
os.execv(sys.argv[1], sys.argv[1:])')
        # signal, the trace's line after which it comes, the commands written after it
        for step in "TERM| read a67C 12/12 .* FF FF FF FF FF FF$|vM BREBOOT-PRINTER" \
                    "HUP| read GD0 72/72 .* 21 00 00 01|BREBOOT-PRINTER" \
                    "INT| write a66E |vM BREBOOT-PRINTER"; do
            IFS='|' read -r signal after writes <<<"$step"
            x_start_tool success HOSTPORT_SIM_REPLY_MS=300 HOSTPORT_SIM_RESTART_MS=0
            find_main_window
            x_press_until "$main" Return 3 test -f "$x_trace" || x_fail "START did not start a run"
            x_wait_trace "$after" 30 || x_fail "SIG$signal: the run did not reach \"$after\""
            seen=$(events | wc -l)
            kill -s "$signal" "$x_tool"
            x_wait_exit 5 || x_fail "SIG$signal: the tool did not end"
            want=$((128 + $(kill -l "$signal")))
            [ "$x_tool_status" -eq "$want" ] || x_fail "SIG$signal: the tool ended with status $x_tool_status, not $want"
            got=$(events | tail -n +"$((seen + 1))" | awk '$1 == "write" { printf "%s%s", sep, $2; sep = " " }')
            [ "$got" = "$writes" ] || x_fail "SIG$signal: written after it: \"$got\", not \"$writes\""
            grep -q "^rx8140kt-sensor-adjust: interrupted by SIG$signal; " "$x_work/tool.err" ||
                x_fail "SIG$signal: standard error: $(cat "$x_work/tool.err")"
            [ -z "$(timeout 5 xdotool search --onlyvisible --name '^(Error|Result)$' 2>/dev/null)" ] ||
                x_fail "SIG$signal: a box is shown"
            rm -f "$x_trace"
        done
        # While the outcome box is up: it closes, and the restart it waited for goes out.
        x_start_tool success "${fast[@]}"
        find_main_window
        x_press_until "$main" Return 3 test -f "$x_trace" || x_fail "START did not start a run"
        [ -n "$(x_wait_window '^Result$' 30)" ] || x_fail "no \"Result\" box appeared"
        seen=$(events | wc -l)
        kill -s TERM "$x_tool"
        x_wait_exit 5 || x_fail "SIGTERM at the box: the tool did not end"
        [ "$x_tool_status" -eq 143 ] || x_fail "SIGTERM at the box: the tool ended with status $x_tool_status"
        got=$(events | tail -n +"$((seen + 1))" | awk '$1 == "write" { printf "%s%s", sep, $2; sep = " " }')
        [ "$got" = BREBOOT-PRINTER ] || x_fail "SIGTERM at the box: written after it: \"$got\""
        ;;
    *)
        echo "unknown case '$x_case'" >&2
        exit 2
        ;;
esac
echo "PASSED: $x_case"
