# Wine sessions for the end-to-end tests, sourced by run_tests.sh and
# scripts/test-windows.sh.
#
#   wine_prefix_make <dir>     makes a fresh 64-bit prefix in <dir>/prefix
#                              (it runs 32-bit programs too) with Wine's
#                              virtual desktop and fonts, and returns once
#                              it is fully up: wineboot done, every Wine
#                              process of it ended
#   wine_session_start <dir> <ready prefix>
#                              a session of its own: a copy of the prefix
#                              in <dir>/prefix (wine_prefix_copy), an Xvfb display and a
#                              wineserver kept alive; exports DISPLAY and
#                              WINEPREFIX
#   wine_session_stop          ends that session's wineserver and display
#                              and removes its prefix
#
# Sessions do not share anything: the tool's named mutex, the windows and
# the desktop are each session's own, so sessions may run side by side.

wine_environment() {  # dir
    export WINEARCH=win64
    export WINEDEBUG=-all
    export WINEDLLOVERRIDES="mscoree,mshtml="
    # The prefix links its user folders into $HOME: keep them in the scratch.
    export HOME=$1/home
    mkdir -p "$HOME"
    unset WINEPATH WINELOADER WINESERVER
}

# Starts an Xvfb for <dir> (800 x 600 unless given) and exports its DISPLAY.
wine_display_start() {  # dir [WxH]
    local dir=$1
    : >"$dir/display"
    Xvfb -displayfd 3 -screen 0 "${2:-800x600}x24" -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    echo $! >"$dir/xvfb.pid"
    local i
    for i in $(seq 100); do
        [ -s "$dir/display" ] && break
        sleep 0.1
    done
    if [ ! -s "$dir/display" ]; then
        echo "Xvfb did not start; see $dir/xvfb.log" >&2
        return 1
    fi
    export DISPLAY=:$(head -n 1 "$dir/display")
}

wine_display_stop() {  # dir
    local pid
    pid=$(cat "$1/xvfb.pid" 2>/dev/null) || return 0
    kill "$pid" 2>/dev/null
    # Not a child of every caller: wait for it by its pid.
    local i
    for i in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$1/xvfb.pid"
}

wine_prefix_make() {  # dir
    local dir=$1
    mkdir -p "$dir"
    if ! ls /usr/share/wine/fonts/*.ttf >/dev/null 2>&1; then
        echo "Wine's fonts are missing from /usr/share/wine/fonts (Debian package fonts-wine)" >&2
        return 1
    fi
    (
        wine_environment "$dir"
        export WINEPREFIX=$dir/prefix
        wine_display_start "$dir" || exit 1
        trap 'wineserver -k 2>/dev/null; wine_display_stop "$dir"' EXIT
        # Stopped from outside, it still ends its display and wineserver.
        trap 'exit 1' TERM INT
        if ! timeout 120 wineboot -i >"$dir/wineboot.log" 2>&1; then
            echo "wineboot failed; see $dir/wineboot.log" >&2
            exit 1
        fi
        # The virtual desktop gives every window a frame and a caption; the
        # setting takes effect only for a wineserver started after it.
        wine reg add 'HKCU\Software\Wine\Explorer' /v Desktop /d Default /f >/dev/null 2>&1 &&
            wine reg add 'HKCU\Software\Wine\Explorer\Desktops' /v Default /d 800x600 /f >/dev/null 2>&1 ||
            { echo "cannot set Wine's virtual desktop" >&2; exit 1; }
        # A program that crashes gets its backtrace on standard error and
        # ends; by default the debugger opens a crash dialog that waits
        # for a click for ever.
        wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null 2>&1 ||
            { echo "cannot turn off the crash dialog" >&2; exit 1; }
        cp /usr/share/wine/fonts/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
        # Once only Wine's idle services are left, the wineserver ends them
        # and writes the registry out: the copies start from a prefix at
        # rest. (Left alone, they take about 5 s more to end.)
        local i
        for i in $(seq 600); do
            wine_prefix_busy "$WINEPREFIX" || break
            sleep 0.1
        done
        wine_prefix_busy "$WINEPREFIX" && { echo "programs of the new prefix do not end" >&2; exit 1; }
        wineserver -k
        timeout 60 wineserver -w || { echo "the prefix's wineserver did not end" >&2; exit 1; }
        trap 'wine_display_stop "$dir"' EXIT
    )
}

# True while a program other than Wine's own services (and the desktop
# process, which lingers a few seconds after its last window) runs in the
# prefix.
wine_prefix_busy() {  # prefix
    local pid command
    for pid in $(pgrep -f -- '\.exe'); do
        grep -qzxF "WINEPREFIX=$1" "/proc/$pid/environ" 2>/dev/null || continue
        command=$(tr '\0' ' ' 2>/dev/null <"/proc/$pid/cmdline") || continue
        case ${command%% *} in
            '' | *\\services.exe | *\\winedevice.exe | *\\svchost.exe | *\\plugplay.exe | *\\rpcss.exe | \
                *\\explorer.exe) ;;
            *) return 0 ;;
        esac
    done
    return 1
}

# A copy of a prefix at rest. Wine's own DLL folders (over 1 GB), which
# nothing writes to while programs run, are hard links to the original;
# everything else, the registry files above all, is copied.
wine_prefix_copy() {  # from to
    local from=$1 to=$2 entry
    mkdir -p "$to/drive_c/windows" || return 1
    for entry in "$from"/* "$from"/.[!.]* "$from"/drive_c/* "$from"/drive_c/windows/*; do
        case ${entry#"$from"/} in
            drive_c | drive_c/windows) ;;
            drive_c/windows/system32 | drive_c/windows/syswow64 | drive_c/windows/winsxs)
                cp -al "$entry" "$to/${entry#"$from"/}" || return 1 ;;
            *) [ -e "$entry" ] && { cp -a "$entry" "$to/${entry#"$from"/}" || return 1; } ;;
        esac
    done
    return 0
}

wine_session_start() {  # dir ready-prefix
    session_dir=$1
    mkdir -p "$session_dir"
    wine_environment "$session_dir"
    wine_prefix_copy "$2" "$session_dir/prefix" || return 1
    export WINEPREFIX=$session_dir/prefix
    wine_display_start "$session_dir" || return 1
    wineserver -p
}

wine_session_stop() {
    [ -n "${session_dir:-}" ] || return 0
    if [ -d "$session_dir/prefix" ]; then
        WINEPREFIX=$session_dir/prefix wineserver -k 2>/dev/null
        WINEPREFIX=$session_dir/prefix wineserver -w 2>/dev/null
        rm -rf "$session_dir/prefix"
    fi
    wine_display_stop "$session_dir"
    session_dir=
}
