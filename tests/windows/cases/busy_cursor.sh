# A never-ready run (it ends at the 20 s time-out): START painted greyed and
# the busy cursor while it runs, the normal cursor over the box and after.
# The cursor is read with GetCursorInfo; START is judged on screenshots by
# its darkest grey (0 black to 1 white): black text when enabled, grey when
# disabled.

# START's darkest grey on screenshot $1 of the dialog at window rect $2
# ("l,t,r,b"): inside the button, whose place in the layout is 77,94
# 52x23 of 206x150 dialog units, below the caption.
start_darkest() {  # screenshot rect
    local l t r b w h caption=22
    IFS=, read -r l t r b <<<"$2"
    w=$((r - l)); h=$((b - t - caption))
    /usr/bin/convert "$case_dir/$1" -crop "$((w * 40 / 206))x$((h * 13 / 150))+$((l + w * 83 / 206))+$((t + caption + h * 99 / 150))" \
        -colorspace Gray -format '%[fx:minima]' info: 2>>"$case_dir/driver.err"
}

# Under heavy load a cursor query has been seen to come back empty (Wine's
# GetCursorInfo failing, or Wine ending the driver before it answered): such
# a query says nothing of the tool's cursor and is asked again, at most
# three times; an answer that names a cursor counts as it is.
cursor_now() {
    local out try
    for try in 1 2 3; do
        out=$(drive cursor)
        [ -n "$(field cursor <<<"$out")" ] && break
        echo "cursor query $try gave: [$out]" >>"$case_dir/driver.err"
        sleep 0.05
    done
    field cursor <<<"$out"
}

case_busy_cursor() {
    prepare_app "$dll_complete"
    start_tool HOSTPORT_SIM=never-ready HOSTPORT_SIM_TRACE="$case_dir/trace.txt"
    expect_idle_main || return
    local idle busy now rect idle_dark run_dark sample
    idle=$(cursor_now)
    [ -n "$idle" ] || { fail "cannot read the cursor"; return; }
    rect=$(drive describe "$TITLE" | field rect)
    screenshot busy-cursor-idle.png
    idle_dark=$(start_darkest busy-cursor-idle.png "$rect")

    local clicked
    clicked=$(drive click "$TITLE" 1000) || { fail "cannot press START${clicked:+: $clicked}"; return; }
    wait_trace 'write GD0' 5 || { fail "the run sent no status query"; return; }
    busy=$(cursor_now)
    [ "$busy" != "$idle" ] || fail "the cursor stayed $idle during the run"
    for sample in 1 2 3 4 5; do
        now=$(cursor_now)
        expect_eq "cursor during the run (sample $sample)" "$busy" "$now"
        sleep 0.2
    done
    screenshot busy-cursor-running.png
    run_dark=$(start_darkest busy-cursor-running.png "$rect")
    awk -v i="$idle_dark" -v r="$run_dark" 'BEGIN { exit !(i < 0.3 && r > 0.45) }' ||
        fail "START is not painted greyed during the run (darkest grey idle $idle_dark, running $run_dark)"

    drive describe Result 30000 >/dev/null || { fail "no \"Result\" box"; return; }
    expect_eq "cursor over the box" "$idle" "$(cursor_now)"
    screenshot busy-cursor-box.png
    close_box Result
    wait_trace 'write BREBOOT' 5 || fail "no restart after the box"
    expect_idle_main
    expect_eq "cursor after the run" "$idle" "$(cursor_now)"
    drive click "$TITLE" 1001 >/dev/null
    expect_tool_ends 10
}

# --long: the never-ready run waits out the real 20 s ready time-out.
wine_case --long busy_cursor case_busy_cursor
