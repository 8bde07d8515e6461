# The end of the Windows session during a run, as the system sends it:
# WM_QUERYENDSESSION is refused while the run goes; WM_ENDSESSION (TRUE)
# returns only after the run's safe ending (vM off after vM on, the restart
# after EWU), and then the tool ends by itself, without a box.

writes_from() {  # line number: the commands written after that line of the trace
    tail -n +"$(($1 + 1))" "$case_dir/trace.txt" | grep -o ' write [^ ]*' | awk '{ printf "%s%s", sep, $2; sep = " " }'
}

trace_lines() {
    wc -l <"$case_dir/trace.txt"
}

case_session_end() {
    prepare_app "$dll_complete"
    start_tool HOSTPORT_SIM=success HOSTPORT_SIM_REPLY_MS=300 HOSTPORT_SIM_TRACE="$case_dir/trace.txt"
    expect_idle_main || return
    drive click "$TITLE" 1000 >/dev/null || { fail "cannot press START"; return; }
    wait_trace 'write a67C' 30 || { fail "the run did not reach the sensor poll"; return; }
    local out seen
    out=$(drive send "$TITLE" 0x11 0 0 5000)   # WM_QUERYENDSESSION
    echo "query: $out" >>"$case_dir/driver.err"
    expect_eq "WM_QUERYENDSESSION during the run" 0 "$(field result <<<"$out")"
    # Wine keeps no block reason to read back; a system that does shows ours.
    out=$(drive blockreason "$TITLE")
    echo "block reason: $out" >>"$case_dir/driver.err"
    case $out in
    reason-unknown) ;;
    *) expect_eq "block reason" "$(as_driver_prints "$IDS_SESSION_BLOCKED")" "$(field reason <<<"$out")" ;;
    esac
    trace_has 'write BREBOOT' && { fail "the refused end of the session ended the run"; return; }

    seen=$(trace_lines)
    out=$(drive send "$TITLE" 0x16 1 0 10000)   # WM_ENDSESSION, TRUE
    echo "end: $out" >>"$case_dir/driver.err"
    [ -n "$(field result <<<"$out")" ] || { fail "WM_ENDSESSION did not return: $out"; return; }
    # Read as WM_ENDSESSION returned: the ending was out by then. A poll
    # may have gone out before the message arrived.
    local got
    got=$(writes_from "$seen")
    [[ $got =~ ^(a67C\ )?vM\ BREBOOT-PRINTER$ ]] || fail "written after WM_ENDSESSION: \"$got\", not \"vM BREBOOT-PRINTER\""
    expect_tool_ends 5
    expect_eq "exit status" 143 "$(cat "$tool.rc" 2>/dev/null)"
    grep -q "interrupted by the end of the session; " "$tool.err" || fail "standard error: $(cat "$tool.err")"
}

# WM_ENDSESSION while the run's outcome box is up: the box closes, the
# restart it waited for goes out before the message returns, and the tool
# ends.
case_session_end_at_box() {
    prepare_app "$dll_complete"
    start_tool HOSTPORT_SIM=success HOSTPORT_SIM_REPLY_MS=0 HOSTPORT_SIM_TRACE="$case_dir/trace.txt"
    expect_idle_main || return
    drive click "$TITLE" 1000 >/dev/null || { fail "cannot press START"; return; }
    drive wait Result 30000 >/dev/null || { fail "no \"Result\" box"; return; }
    local out seen
    out=$(drive send "$TITLE" 0x11 0 0 5000)
    expect_eq "WM_QUERYENDSESSION at the box of the run" 0 "$(field result <<<"$out")"
    seen=$(trace_lines)
    out=$(drive send "$TITLE" 0x16 1 0 10000)
    echo "end: $out" >>"$case_dir/driver.err"
    [ -n "$(field result <<<"$out")" ] || { fail "WM_ENDSESSION did not return: $out"; return; }
    expect_eq "written after WM_ENDSESSION" "BREBOOT-PRINTER" "$(writes_from "$seen")"
    expect_tool_ends 5
    expect_eq "exit status" 143 "$(cat "$tool.rc" 2>/dev/null)"
}

wine_case session-end case_session_end
wine_case session-end-at-box case_session_end_at_box
