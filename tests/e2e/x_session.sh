# Helpers for driving the tool in a private X session; sourced by the
# end-to-end scripts. Every wait is bounded; everything started here is
# stopped on exit.
#   x_start_session            Xvfb (-displayfd, -noreset) and openbox; with
#                              x_accessibility=1 also a private session bus, so
#                              that x_box_text can read the tool's windows
#   x_start_tool SCENARIO [VAR=VALUE...]
#                              the tool on the simulated printer, trace in $x_trace,
#                              in English unless VAR=VALUE sets a language;
#                              run under the words of $x_tool_wrapper, if any
#   x_wait_window REGEX [SECONDS]   id of a visible window whose title matches
#   x_stop_window_manager      from now on the tool's windows show unmanaged
#   x_focus WINDOW             activate the window (focus it, with no window
#                              manager)
#   x_press WINDOW KEY...      x_focus, then press the keys
#   x_press_until WINDOW KEY SECONDS COMMAND...
#                              press again while COMMAND fails SECONDS after a press
#   x_box_text CAPTION         the label texts of the tool's window of that
#                              caption, over the accessibility bus (status 77:
#                              no accessibility in this session)
#   x_shot NAME [WINDOW]       the whole screen, or the window with its frame,
#                              to $x_shots/NAME.png
#   x_wait_trace REGEX [SECONDS]
#   x_wait_exit [SECONDS]      the tool's exit status in $x_tool_status
#   x_fail MESSAGE             reports, shows the tool's output and trace, exits 1

# The tool speaks the language of its locale: English here, whatever the
# caller's, unless a case gives x_start_tool another (LANG=... LANGUAGE=...).
export LANG=C.UTF-8
unset LANGUAGE LC_ALL LC_MESSAGES

# The texts of the resource scripts (generated/resource_texts.sh of the build).
. "${RX_RESOURCE_TEXTS:?names the file generated/resource_texts.sh of the build}" || exit 1
x_title=$IDD_MAIN_DIALOG_CAPTION
x_work=
x_xvfb=
x_wm=
x_bus=
x_accessibility=${x_accessibility:-0}
x_tool=
x_tool_status=
x_trace=
x_tool_wrapper=()

x_cleanup() {
    local pid
    for pid in "$x_tool" "$x_wm" "$x_bus" "$x_xvfb"; do
        [ -n "$pid" ] && kill "$pid" 2>/dev/null
    done
    for pid in "$x_tool" "$x_wm" "$x_bus" "$x_xvfb"; do
        [ -n "$pid" ] && wait "$pid" 2>/dev/null
    done
    [ -n "$x_work" ] && rm -rf "$x_work"
}

x_fail() {
    echo "FAILED: $*" >&2
    if [ -n "$x_work" ]; then
        [ -s "$x_work/tool.err" ] && { echo "--- tool's standard error" >&2; cat "$x_work/tool.err" >&2; }
        [ -s "$x_trace" ] && { echo "--- trace" >&2; cat "$x_trace" >&2; }
    fi
    if [ -n "$x_tool" ] && ! kill -0 "$x_tool" 2>/dev/null; then
        wait "$x_tool" 2>/dev/null
        echo "--- the tool had ended, with status $?" >&2
    elif [ -n "$x_tool" ] && command -v gdb >/dev/null 2>&1; then
        # Where a tool that should have answered by now stands, and the
        # window manager.
        echo "--- the tool is still running; its threads:" >&2
        timeout 30 gdb -p "$x_tool" -batch -ex "thread apply all bt" 2>/dev/null | grep -E '^(Thread|#)' >&2
        echo "--- the windows on $DISPLAY (xwininfo -tree), and where openbox stands:" >&2
        timeout 10 xwininfo -root -tree 2>&1 | grep -E '"|children' | head -n 30 >&2
        [ -n "$x_wm" ] && timeout 30 gdb -p "$x_wm" -batch -ex bt 2>/dev/null | grep '^#' >&2
    fi
    x_shot "failure-$x_case" 2>/dev/null
    exit 1
}

x_require() {
    local program
    for program in "$@"; do
        if ! command -v "$program" >/dev/null 2>&1; then
            echo "SKIPPED: $program is not installed"
            exit 77
        fi
    done
}

# Polls COMMAND... every 0.1 s for up to SECONDS; false when it never succeeds.
x_poll() {
    local seconds=$1 tries=0
    shift
    until "$@"; do
        tries=$((tries + 1))
        [ "$tries" -le $((seconds * 10)) ] || return 1
        sleep 0.1
    done
}

# What a session needs; without one of them the tests are skipped.
x_session_programs=(Xvfb openbox xdotool xprop import)

x_start_session() {
    x_require "${x_session_programs[@]}"
    x_work=$(mktemp -d "${TMPDIR:-/tmp}/rx-e2e.XXXXXX") || exit 1
    trap x_cleanup EXIT
    trap 'exit 1' INT TERM
    mkdir -m 700 "$x_work/runtime"
    # The accessibility bus lives here, apart from any other session (the
    # single-instance lock is in /run/user/<uid>: run the script with a
    # /run/user of its own, tests/support/own_run_user.sh).
    export XDG_RUNTIME_DIR=$x_work/runtime
    mkdir -p "$x_shots"
    x_trace=$x_work/trace
    Xvfb -displayfd 3 -noreset -nolisten tcp -screen 0 800x600x24 3>"$x_work/display" \
        >"$x_work/xvfb.log" 2>&1 &
    x_xvfb=$!
    x_poll 10 grep -qs '^[0-9]' "$x_work/display" || x_fail "Xvfb did not start"
    export DISPLAY=":$(head -n 1 "$x_work/display")"
    unset WAYLAND_DISPLAY
    if [ "$x_accessibility" = 1 ] && command -v dbus-daemon >/dev/null 2>&1 &&
        /usr/bin/python3 -c 'import pyatspi' 2>/dev/null; then
        dbus-daemon --session --nofork --print-address=3 3>"$x_work/bus" >"$x_work/dbus.log" 2>&1 &
        x_bus=$!
        x_poll 10 grep -qs '^unix:' "$x_work/bus" || x_fail "the session bus did not start"
        export DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$x_work/bus")
        export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
    else
        unset DBUS_SESSION_BUS_ADDRESS
    fi
    openbox --sm-disable >"$x_work/openbox.log" 2>&1 &
    x_wm=$!
    # openbox takes the root window's map requests at once but serves them
    # only once its theme (with its fonts, the slow part under load) is
    # loaded, and it names the theme on the root window then.
    x_poll 30 sh -c 'xprop -root _OB_THEME | grep -q "= \""' ||
        x_fail "openbox did not start on $DISPLAY"
}

x_start_tool() {
    local scenario=$1
    shift
    env QT_QPA_PLATFORM=xcb \
        LD_LIBRARY_PATH="$x_library_dir" HOSTPORT_SIM="$scenario" HOSTPORT_SIM_TRACE="$x_trace" "$@" \
        "${x_tool_wrapper[@]}" "$x_tool_path" >"$x_work/tool.out" 2>"$x_work/tool.err" &
    x_tool=$!
}

# A search of xdotool ends at once, with an X error, when a window it is
# looking at goes away meanwhile (the tool makes and drops a window right
# after its first paint): each pass is a search of its own, until the time
# is up.
x_wait_window() {
    local deadline=$((SECONDS + ${2:-15})) window
    while :; do
        window=$(timeout 5 xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$window" ] && { echo "$window"; return 0; }
        [ "$SECONDS" -lt "$deadline" ] || return 0
        sleep 0.1
    done
}

x_focus() {
    local how=windowactivate
    [ -n "$x_wm" ] || how=windowfocus   # no window manager to ask
    xdotool "$how" --sync "$1" >/dev/null 2>&1 || return 1
    sleep 0.2  # let the window take the focus before any keys
}

x_press() {
    local window=$1
    shift
    x_focus "$window" || return 1
    xdotool key --clearmodifiers "$@"
}

x_stop_window_manager() {
    [ -n "$x_wm" ] || return 0
    kill "$x_wm" 2>/dev/null
    wait "$x_wm" 2>/dev/null
    x_wm=
}

# A key can be lost while a window takes the focus; three presses at most.
x_press_until() {
    local window=$1 key=$2 seconds=$3 attempt
    shift 3
    for attempt in 1 2 3; do
        x_press "$window" "$key" || return 1
        x_poll "$seconds" "$@" && return 0
    done
    return 1
}

x_box_text() {
    [ -n "$x_bus" ] || return 77
    /usr/bin/python3 "$(dirname "${BASH_SOURCE[0]}")/box_text.py" "$1" 10 2>>"$x_work/accessibility.log"
}

# No time stamps in the file: a new shot of the same picture is the same file.
x_shot() {
    local png=$x_shots/$1.png
    rm -f "$png"
    if [ $# -ge 2 ]; then
        import -frame -window "$2" -strip "$png" 2>/dev/null
    else
        import -window root -strip "$png" 2>/dev/null
    fi
}

x_wait_trace() {
    x_poll "${2:-10}" grep -Eq "$1" "$x_trace"
}

x_wait_exit() {
    local seconds=${1:-10}
    x_poll "$seconds" sh -c "! kill -0 $x_tool 2>/dev/null" || return 1
    wait "$x_tool"
    x_tool_status=$?
    x_tool=
}
