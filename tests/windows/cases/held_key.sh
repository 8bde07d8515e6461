# Keys pressed during a run, from the keyboard of the display (xdotool: the
# X server repeats a key held down, and Wine hands the repeat on as the
# keyboard's). Enter held down through a run starts one run; its repeat
# neither closes the outcome box nor starts another run. A fresh press
# closes the box, and, held on over the dialog, starts no other run either.
# Enter pressed once while the run works, queued until the box's loop runs,
# does not close the box.

writes_of() {  # command: its writes in the trace
    grep -c -- " write $1 " "$case_dir/trace.txt" 2>/dev/null
}

# Holds the key down for <seconds>. Without a window manager the key goes to
# the window under the pointer: the virtual desktop, which fills the screen
# and hands it to its foreground window.
hold_key() {  # key seconds
    xdotool keydown "$1"
    sleep "$2"
    xdotool keyup "$1"
}

case_held_key() {
    prepare_app "$dll_complete"
    start_tool HOSTPORT_SIM=success HOSTPORT_SIM_REPLY_MS=0 HOSTPORT_SIM_TRACE="$case_dir/trace.txt"
    expect_idle_main || return
    # Down through the run (about 2.5 s) and 2.5 s beyond its box.
    xdotool keydown Return
    if ! drive wait Result 30000 >/dev/null; then
        xdotool keyup Return
        fail "Enter held showed no \"Result\" box"
        return
    fi
    sleep 2.5
    xdotool keyup Return
    sleep 0.5
    drive wait Result 1000 >/dev/null || fail "the repeat of the held Enter closed the box"
    screenshot held-key-box.png
    expect_eq "runs for Enter held" 1 "$(writes_of EWU)"
    expect_eq "restarts while the box is open" 0 "$(writes_of BREBOOT-PRINTER)"

    hold_key Return 2
    drive gone Result 3000 >/dev/null || { fail "a fresh Enter did not close the box"; return; }
    wait_trace 'write BREBOOT' 5 || fail "no restart after the box"
    sleep 0.5
    expect_eq "runs after Enter held on over the dialog" 1 "$(writes_of EWU)"
    expect_eq "restarts" 1 "$(writes_of BREBOOT-PRINTER)"
    expect_idle_main || return
    drive click "$TITLE" 1001 >/dev/null
    expect_tool_ends 10
}

case_key_during_run() {
    prepare_app "$dll_complete"
    start_tool HOSTPORT_SIM=success HOSTPORT_SIM_REPLY_MS=0 HOSTPORT_SIM_TRACE="$case_dir/trace.txt"
    expect_idle_main || return
    drive click "$TITLE" 1000 >/dev/null || { fail "cannot press START"; return; }
    wait_trace 'write GD0' 5 || { fail "the run sent no status query"; return; }
    xdotool key Return
    drive wait Result 30000 >/dev/null || { fail "no \"Result\" box"; return; }
    sleep 1
    drive wait Result 1000 >/dev/null || fail "Enter pressed during the run closed the box"
    expect_eq "restarts while the box is open" 0 "$(writes_of BREBOOT-PRINTER)"
    close_box Result
    wait_trace 'write BREBOOT' 5 || fail "no restart after the box"
    expect_eq "runs" 1 "$(writes_of EWU)"
    expect_idle_main || return
    drive click "$TITLE" 1001 >/dev/null
    expect_tool_ends 10
}

# Alt+F4 pressed during a run and held through its box: the repeat of F4
# closes neither the box nor, after it, the dialog.
case_held_alt_f4() {
    prepare_app "$dll_complete"
    start_tool HOSTPORT_SIM=success HOSTPORT_SIM_TRACE="$case_dir/trace.txt"
    expect_idle_main || return
    drive click "$TITLE" 1000 >/dev/null || { fail "cannot press START"; return; }
    wait_trace 'write GD0' 5 || { fail "the run sent no status query"; return; }
    xdotool keydown Alt keydown F4
    if ! drive wait Result 30000 >/dev/null; then
        xdotool keyup F4 keyup Alt
        fail "no \"Result\" box"
        return
    fi
    sleep 2
    xdotool keyup F4 keyup Alt
    sleep 0.5
    drive wait Result 1000 >/dev/null || { fail "the held Alt+F4 closed the box"; return; }
    expect_eq "restarts while the box is open" 0 "$(writes_of BREBOOT-PRINTER)"
    close_box Result
    wait_trace 'write BREBOOT' 5 || fail "no restart after the box"
    expect_idle_main || return
    drive click "$TITLE" 1001 >/dev/null
    expect_tool_ends 10
}

wine_case held-key case_held_key
wine_case held-alt-f4 case_held_alt_f4
wine_case key-during-run case_key_during_run
