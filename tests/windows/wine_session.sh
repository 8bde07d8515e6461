# A private Wine session for the end-to-end tests, sourced by run_tests.sh:
# an Xvfb display, a fresh 64-bit prefix with Wine's virtual desktop and
# Wine's own fonts, and a wineserver kept alive for the whole session.
#
#   wine_session_start <scratch dir>   exports DISPLAY and WINEPREFIX
#   wine_session_stop                  ends the wineserver and the display,
#                                      removes the prefix

wine_session_start() {
    session_dir=$1
    mkdir -p "$session_dir"
    export WINEPREFIX=$session_dir/prefix
    export WINEARCH=win64
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    export HOME=${HOME:-$session_dir}
    unset WINEPATH

    if ! ls /usr/share/wine/fonts/*.ttf >/dev/null 2>&1; then
        echo "Wine's fonts are missing from /usr/share/wine/fonts (Debian package fonts-wine)" >&2
        return 1
    fi

    : >"$session_dir/display"
    Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$session_dir/display" \
        >"$session_dir/xvfb.log" 2>&1 &
    xvfb_pid=$!
    local i
    for i in $(seq 100); do
        [ -s "$session_dir/display" ] && break
        sleep 0.1
    done
    if [ ! -s "$session_dir/display" ]; then
        echo "Xvfb did not start; see $session_dir/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=:$(head -n 1 "$session_dir/display")

    if ! timeout 120 wineboot -i >"$session_dir/wineboot.log" 2>&1; then
        echo "wineboot failed; see $session_dir/wineboot.log" >&2
        return 1
    fi
    # The virtual desktop gives every window a frame and a caption; the
    # setting takes effect only after the wineserver has ended.
    wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1 &&
        wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null 2>&1 ||
        { echo "cannot set Wine's virtual desktop" >&2; return 1; }
    cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
    timeout 60 wineserver -w
    wineserver -p
}

wine_session_stop() {
    if [ -n "${WINEPREFIX:-}" ] && [ -d "$WINEPREFIX" ]; then
        wineserver -k 2>/dev/null
        wineserver -w 2>/dev/null
        rm -rf "$WINEPREFIX"
    fi
    if [ -n "${xvfb_pid:-}" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
        xvfb_pid=
    fi
}
