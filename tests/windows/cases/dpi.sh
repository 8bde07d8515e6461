# The dialogs at 96, 144 and 192 DPI (100, 150 and 200 %), each in a Wine
# session of its own with that LogPixels and a larger screen: the layout
# of the dialog templates as at 96 DPI (in dialog units, scaled by the
# system), every text within its control, the dialog on the screen, and
# the icon drawn from the image of its size in app_icon.ico, not scaled
# from another. Screenshots: <case>/main.png and about.png.

# The icon metric at each DPI and the image of app_icon.ico drawn for it.
declare -A dpi_icon_frame=([32]=0 [48]=2 [64]=3)

# A session under the suite's scratch folder, which the suite ends with the
# workers' should the case be stopped.
dpi_session_start() {  # dpi
    dpi_dir=$scratch/worker-dpi$1
    mkdir -p "$dpi_dir"
    wine_prefix_copy "$wine_prefix" "$dpi_dir/prefix" || return 1
    export WINEPREFIX=$dpi_dir/prefix
    wine_display_start "$dpi_dir" 1600x1200 || return 1
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1 &&
        wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 1600x1200 /f >/dev/null 2>&1 || return 1
    # Both take effect for a wineserver started after them.
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    wineserver -p
}

dpi_session_stop() {
    wineserver -k 2>/dev/null
    wineserver -w 2>/dev/null
    wine_display_stop "$dpi_dir"
    rm -rf "$dpi_dir/prefix"
}

# Every text of the dialog fits its control, and the dialog the screen.
expect_fits() {  # caption dpi
    local fits
    fits=$(drive fits "$1" "$font_points" "$font_face" 5000) || { fail "cannot measure \"$1\": $fits"; return; }
    echo "$fits" >"$case_dir/fits-$1.txt"
    expect_eq "DPI seen in \"$1\"" "$2" "$(field dpi <<<"$fits")"
    grep -q '^fit ' <<<"$fits" || fail "\"$1\" has no text control"
    grep '^fit .* clipped$' <<<"$fits" | while read -r line; do
        echo "    FAIL: \"$1\": text clipped: $line"
    done
    grep -q '^fit .* clipped$' <<<"$fits" && case_ok=0
    local l t r b w h
    IFS=, read -r l t r b <<<"$(field rect <<<"$fits")"
    IFS=, read -r w h <<<"$(field screen <<<"$fits")"
    ((l >= 0 && t >= 0 && r <= w && b <= h)) || fail "\"$1\" ($l,$t,$r,$b) is not within the screen ($w x $h)"
}

# The icon control shows the image of app_icon.ico drawn for its size,
# pixel for pixel, over the dialog's face (which its top-left corner, a
# transparent pixel of every image, shows).
expect_sharp_icon() {  # caption screenshot size
    local rect l t r b
    rect=$(drive iconrect "$1" | field rect)
    IFS=, read -r l t r b <<<"$rect"
    expect_eq "icon size in \"$1\"" "$3x$3" "$((r - l))x$((b - t))"
    local frame=${dpi_icon_frame[$3]:-}
    [ -n "$frame" ] || { fail "app_icon.ico has no image of $3 pixels"; return; }
    /usr/bin/convert "$case_dir/$2" -crop "$3x$3+$l+$t" +repage "$case_dir/icon-shown.png" || { fail "cannot crop the icon"; return; }
    local face
    face=$(/usr/bin/convert "$case_dir/icon-shown.png" -format '%[pixel:p{0,0}]' info:)
    /usr/bin/convert "$app_icon[$frame]" -background "$face" -flatten "$case_dir/icon-expected.png"
    local differing
    differing=$(/usr/bin/compare -metric AE "$case_dir/icon-shown.png" "$case_dir/icon-expected.png" null: 2>&1)
    expect_eq "pixels of the icon in \"$1\" that differ from its $3-pixel image" 0 "$differing"
}

case_dpi() {  # dpi
    local dpi=$1 font_points font_face
    local layout_icon_px=$((32 * dpi / 96))
    dpi_session_start "$dpi" >"$case_dir/session.log" 2>&1 || { fail "no session at $dpi DPI: $(tail -n 3 "$case_dir/session.log")"; dpi_session_stop; return; }
    expected_layout 102 >/dev/null   # the font, for the driver
    prepare_app "$dll_complete"
    start_tool
    if expect_idle_main; then
        expect_layout 102 "$TITLE"
        expect_fits "$TITLE" "$dpi"
        drive syscommand "$TITLE" $IDM_ABOUTBOX >/dev/null
        if drive wait About 5000 >/dev/null; then
            sleep 0.3
            screenshot about.png
            expected_layout 100 >/dev/null
            expect_layout 100 About
            expect_fits About "$dpi"
            expect_sharp_icon About about.png "$layout_icon_px"
            close_box About
        else
            fail "no About box"
        fi
        screenshot main.png
        drive click "$TITLE" 1001 >/dev/null
        expect_tool_ends 10
    fi
    stop_leftover_tools
    dpi_session_stop
}

wine_case dpi-96 case_dpi 96
wine_case dpi-144 case_dpi 144
wine_case dpi-192 case_dpi 192
