# A never-ready run (it ends at the 20 s time-out): through the ready wait
# the dialog answers WM_NULL within 100 ms at every second and
# IsHungAppWindow stays false; a close request posted to it meanwhile (the
# close box, Alt+F4, WM_CLOSE) changes nothing, and the outcome box comes as
# usual.
case_live_window() {
    prepare_app "$dll_complete"
    start_tool HOSTPORT_SIM=never-ready HOSTPORT_SIM_TRACE="$case_dir/trace.txt"
    expect_idle_main || return
    local clicked out
    clicked=$(drive click "$TITLE" 1000) || { fail "cannot press START${clicked:+: $clicked}"; return; }
    wait_trace 'write GD0' 5 || { fail "the run sent no status query"; return; }
    drive syscommand "$TITLE" 0xF060 >/dev/null   # SC_CLOSE
    out=$(drive alive "$TITLE" 17 100)
    echo "$out" >>"$case_dir/driver.err"
    [ "$(grep -c '^alive[0-9]*=[0-9]* hung=0$' <<<"$out")" = 17 ] ||
        fail "the dialog did not answer WM_NULL at every second, or was hung: $(tr '\n' ' ' <<<"$out")"
    grep -q 'write BREBOOT' "$case_dir/trace.txt" && fail "the run ended before its box"
    drive describe Result 30000 >/dev/null || { fail "no \"Result\" box"; return; }
    close_box Result
    wait_trace 'write BREBOOT' 5 || fail "no restart after the box"
    expect_idle_main
    drive click "$TITLE" 1001 >/dev/null
    expect_tool_ends 10
}

# --long: the never-ready run waits out the real 20 s ready time-out.
wine_case --long live_window case_live_window
