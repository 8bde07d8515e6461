#!/usr/bin/env bash
# Tests of the Windows build: the resources and the exports of the built
# files with the cross binutils, then the real program end to end under
# Wine, driven by ui_driver.exe against the simulated HostPortLib.dll.
#
# usage: run_tests.sh [--other <build of the other architecture>]
#                     <Windows build folder> [case ...]
# Screenshots, traces and logs go to <build>/tests/windows/e2e/<case>/; the
# pictures of single windows that the service guide shows go to
# <build>/tests/windows/screenshots/ (scripts/package.sh docs collects them).
#
# Cases under Wine are registered with `wine_case <name> <function> [args]`;
# besides the ones below, every tests/windows/cases/*.sh is sourced once the
# helpers are defined and registers its own. The cases run side by side in
# RX_WINE_JOBS workers (default: up to 6), each with a Wine session of its own
# (prefix, wineserver, display): a case is alone in its session while it
# runs, but later cases of the same worker find what it left in the prefix.
# All sessions copy one prefix, made here, or RX_WINE_PREFIX when set (a
# prefix at rest, from wine_prefix_make in wine_session.sh).
set -uo pipefail

here=$(cd "$(dirname "$0")" && pwd)
usage="usage: run_tests.sh [--other <other build>] <Windows build folder> [case ...]"
other=
if [ "${1:-}" = --other ]; then
    other=$(cd "${2:?$usage}" && pwd) || exit 2
    shift 2
fi
build=$(cd "${1:?$usage}" && pwd) || exit 2
shift
only=("$@")

exe=$build/src/app/rx8140kt-sensor-adjust.exe
dll_complete=$build/hostport/sim_win32/complete/HostPortLib.dll
dll_no_ioctl=$build/hostport/sim_win32/no_ioctl/HostPortLib.dll
dll_no_vendor=$build/hostport/sim_win32/no_vendor/HostPortLib.dll
driver=$build/tests/windows/ui_driver.exe
app_icon=$here/../../src/app/res/app_icon.ico
dll_check=$build/tests/windows/hostport_dll_check.exe
out=$build/tests/windows/e2e
guide_shots=$build/tests/windows/screenshots
# The simulated library of the other architecture, when that build is given.
dll_other=${other:+$other/hostport/sim_win32/complete/HostPortLib.dll}
# The 64-bit binutils read the files of both architectures.
objdump=x86_64-w64-mingw32-objdump
windres=x86_64-w64-mingw32-windres

pe_format() {  # file: pei-i386 or pei-x86-64
    "$objdump" -f "$1" 2>/dev/null | sed -n 's/.*file format //p'
}
case $(pe_format "$exe") in
    pei-i386) arch=i686 ;;
    pei-x86-64) arch=x86_64 ;;
    *) arch=unknown ;;
esac

TITLE="RX-8140KT color sensor adjustment tool"
# Texts of the string table, as the driver prints them (\n for a line break).
NOT_CONNECTED='Printer is not connected.\nPlease check a cable connection, and turn the printer OFF and then ON.\nAnd please start again.'
MULTIPLE_PRINTERS='Two or more printers are connected.\nPlease connect only one printer.\nAnd please start again.'
FAILED_RESTART='Failed !\nPlease turn the printer OFF and then ON, and start again.'
FAILED_SEE_NOTE='Failed !\nPlease refer to the instruction on the top screen.'
SUCCESS='Success !\nThe printer will be restarted.'
LIBRARY_MISSING='HostPortLib.dll Not Found.'
NOTE='Note:\n- Do NOT install paper and ink ribbon.\n- Close the top door and the slide door with mounting the front cover bin.\n- Escape from the Menu mode by pressing MENU button on RX-8140KT.\n'

VK_RETURN=0x0D
VK_ESCAPE=0x1B
VK_UP=0x26
SC_MINIMIZE=0xF020
SC_CLOSE=0xF060
SC_RESTORE=0xF120
SC_KEYMENU=0xF100
IDM_ABOUTBOX=0x0010

passed=0
failed=0
failed_names=()
running_tools=()

# ---- helpers ---------------------------------------------------------------

fail() {
    echo "    FAIL: $*"
    case_ok=0
}

expect_eq() {  # what expected actual
    [ "$2" == "$3" ] || fail "$1: expected [$2], got [$3]"
}

field() {  # name < driver output
    sed -n "s/^$1=//p" | head -n 1
}

control_line() {  # id < driver output
    grep -m 1 "^control $1 " || true
}

# Every wait of the driver is bounded; the limit here only catches a hang
# of Wine itself. Status 3: the driver's process saw no window at all, which
# Wine's own windows rule out in a live session; Wine gave it a broken start
# (seen once in about 40 suite runs). Such a process did nothing, so it runs
# once more.
drive() {
    local out status try
    for try in 1 2; do
        out=$(timeout 60 wine "$driver" "$@" 2>>"$case_dir/driver.err")
        status=$?
        [ $status -eq 3 ] || break
        echo "    (drive $*: the process saw no window at all; run $try of 2)" >>"$case_dir/driver.err"
    done
    [ -n "$out" ] && printf '%s\n' "$out"
    [ $status -eq 0 ] || echo "    (drive $*: exit status $status)" >>"$case_dir/driver.err"
    return $status
}

screenshot() {  # file name under $case_dir
    import -window root "$case_dir/$1" 2>>"$case_dir/driver.err" || fail "no screenshot $1"
}

# One window for the service guide, cut from the screen (Wine's desktop
# fills it) by the window's rectangle, to $guide_shots/NAME.png. No time
# stamps in the file: a new shot of the same picture is the same file.
guide_shot() {  # name rect
    local l t r b png=$guide_shots/$1.png
    IFS=, read -r l t r b <<<"$2"
    mkdir -p "$guide_shots"
    rm -f "$png"
    import -window root png:- 2>>"$case_dir/driver.err" |
        /usr/bin/convert - -crop "$((r - l))x$((b - t))+$l+$t" +repage -strip "$png" 2>>"$case_dir/driver.err" ||
        fail "no screenshot $1 for the guide"
}

# A folder with the program and, when given, a library beside it.
prepare_app() {  # dll or ""
    app_dir=$case_dir/app
    mkdir -p "$app_dir"
    cp "$exe" "$app_dir/"
    [ -n "$1" ] && cp "$1" "$app_dir/HostPortLib.dll"
    work_dir=$case_dir/cwd
    mkdir -p "$work_dir"
}

# Starts the program from $app_dir with the current directory $work_dir;
# arguments are extra environment assignments. The simulated printer is back
# on the bus at once after a restart unless HOSTPORT_SIM_RESTART_MS is given.
# Sets tool (its tag).
tool_count=0
start_tool() {
    tool_count=$((tool_count + 1))
    tool=$case_dir/tool$tool_count
    rm -f "$tool.rc" "$tool.pid"
    (
        cd "$work_dir" || exit
        env HOSTPORT_SIM_RESTART_MS=0 "$@" wine "$app_dir/rx8140kt-sensor-adjust.exe" >"$tool.out" 2>"$tool.err" &
        echo $! >"$tool.pid"
        wait $!
        echo $? >"$tool.rc"
    ) &
    running_tools+=("$tool")
}

tool_ended() {  # tag, seconds: true once that copy has ended
    local i
    for i in $(seq $(($2 * 10))); do
        [ -s "$1.rc" ] && return 0
        sleep 0.1
    done
    return 1
}

stop_leftover_tools() {
    local t
    for t in "${running_tools[@]}"; do
        if [ ! -s "$t.rc" ] && [ -s "$t.pid" ]; then
            kill "$(cat "$t.pid")" 2>/dev/null
            tool_ended "$t" 5 || echo "    (copy $t did not stop)"
        fi
    done
    running_tools=()
}

trace_has() {  # pattern
    grep -q -- "$1" "$case_dir/trace.txt" 2>/dev/null
}

wait_trace() {  # pattern seconds
    local i
    for i in $(seq $(($2 * 10))); do
        trace_has "$1" && return 0
        sleep 0.1
    done
    return 1
}

# The writes of the trace, each by its command, repeats folded, vM with its
# mode and a failed write marked "!": "EWU GD0 vM-01 a69C ...".
write_sequence() {
    [ -f "$case_dir/trace.txt" ] || return 0
    awk '$2 == "write" {
            name = $3
            if (name == "vM") name = name "-" $NF
            if ($4 == "fail") name = name "!"
            if (name != last) { printf "%s%s", sep, name; sep = " "; last = name }
         }' "$case_dir/trace.txt"
}

# Waits until the main dialog is idle: enabled, START enabled, focused and
# the default button.
expect_idle_main() {
    local main deadline=$((SECONDS + 20))
    while :; do
        main=$(drive describe "$TITLE" 15000) || { fail "the main dialog is not shown"; return 1; }
        if [ "$(field enabled <<<"$main")" = 1 ] && [ "$(field default <<<"$main")" = 1000 ] &&
            [ "$(field focus <<<"$main")" = 1000 ] && control_line 1000 <<<"$main" | grep -q 'enabled=1'; then
            return 0
        fi
        [ "$SECONDS" -lt "$deadline" ] || break
        sleep 0.2
    done
    fail "the main dialog is not idle: $(grep -E '^(enabled|default|focus)=|^control 1000 ' <<<"$main" | tr '\n' ' ')"
    return 1
}

# Waits until a field of the main dialog's description has a value.
expect_main_field() {  # field value what
    local seen i
    for i in $(seq 50); do
        seen=$(drive describe "$TITLE" 1000 | field "$1")
        [ "$seen" = "$2" ] && return 0
        sleep 0.1
    done
    fail "$3: $1 is [$seen], not [$2]"
}

expect_icon_control() {  # what < driver output
    grep -q '^control .* Static .* icon=1$' || fail "$1 shows no icon"
}

# The caption of the window at `rect` in the screenshot shows the
# application icon: every colour of the icon that is not a grey is there.
expect_caption_icon() {  # screenshot rect
    local l t r b
    IFS=, read -r l t r b <<<"$2"
    local shown colour
    shown=$(/usr/bin/convert "$case_dir/$1" -crop "32x32+$l+$t" +repage -unique-colors txt:- 2>/dev/null)
    for colour in $(/usr/bin/convert "$app_icon[0]" -unique-colors txt:- | awk 'NR > 1 {print substr($3, 1, 7)}'); do
        [ "${colour:1:2}" = "${colour:3:2}" ] && [ "${colour:3:2}" = "${colour:5:2}" ] && continue
        grep -q "$colour" <<<"$shown" || fail "the caption shows no application icon ($colour missing)"
    done
}

# Starts the run (a click on START, or Enter with $start_key set) and checks
# the one box the run shows, saving its picture when a name is given; leaves
# it open.
run_until_box() {  # caption text seconds [guide shot]
    if [ "${start_key:-}" = enter ]; then
        drive key "$TITLE" $VK_RETURN >/dev/null || { fail "cannot press Enter"; return 1; }
    else
        local clicked
        clicked=$(drive click "$TITLE" 1000) || { fail "cannot press START${clicked:+: $clicked}"; return 1; }
    fi
    local box
    box=$(drive describe "$1" $(($3 * 1000))) || { fail "no box \"$1\""; return 1; }
    expect_eq "box text" "$2" "$(field boxtext <<<"$box")"
    expect_eq "box owner" "$TITLE" "$(field owner <<<"$box")"
    expect_icon_control "the box" <<<"$box"
    [ -n "${4:-}" ] && guide_shot "$4" "$(field rect <<<"$box")"
    local main
    main=$(drive describe "$TITLE" 1000)
    expect_eq "main dialog enabled while the box is open" 0 "$(field enabled <<<"$main")"
}

# Wine's BM_CLICK presses and releases the button with the mouse captured;
# when the box is being activated at that moment the capture can go, and the
# click is lost (seen once in about 40 runs under load, the box then open
# with its owner disabled). A box still open after 5 s is clicked again, at
# most twice more.
close_box() {  # caption
    local attempt
    for attempt in 1 2 3; do
        drive click "$1" 1 >/dev/null
        drive gone "$1" 5000 >/dev/null && return 0
        echo "    (box \"$1\" still open after click $attempt)" >>"$case_dir/driver.err"
    done
    fail "box \"$1\" stays open"
}

expect_tool_ends() {  # seconds
    tool_ended "$tool" "$1" || fail "the program did not end"
}

selected() {  # name: true when the command line names no case or this one
    [ ${#only[@]} -eq 0 ] || [[ " ${only[*]} " =~ " $1 " ]]
}

# The checks of the built files run here, one after the other.
run_case() {  # name function [args]
    local name=$1
    shift
    selected "$name" || return 0
    case_dir=$out/$name
    rm -rf "$case_dir"
    mkdir -p "$case_dir"
    case_ok=1
    echo "-- $name"
    "$@"
    if [ "$case_ok" -eq 1 ]; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        failed_names+=("$name")
        echo "    (files: $case_dir)"
    fi
}

# Runs case <index> of the registry in the current Wine session: its output
# goes to <case>/log, its outcome ("passed" or "failed" and the seconds it
# took) to <case>/result.
run_wine_case() {  # index
    case_dir=$out/${wine_names[$1]}
    rm -rf "$case_dir"
    mkdir -p "$case_dir"
    case_ok=1
    running_tools=()
    tool_count=0
    local start=$EPOCHREALTIME
    eval "${wine_cases[$1]}" >"$case_dir/log" 2>&1 </dev/null
    stop_leftover_tools >>"$case_dir/log" 2>&1
    local outcome=failed
    [ "$case_ok" -eq 1 ] && outcome=passed
    echo "$outcome $(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.1f", b - a }')" >"$case_dir/result"
}

# A worker: a Wine session of its own, in which it takes the cases of
# $wine_order that no other worker has claimed yet, one after the other.
wine_worker() {  # number
    local dir=$scratch/worker$1
    if ! wine_session_start "$dir" "$wine_prefix" >"$dir.log" 2>&1; then
        wine_session_stop >>"$dir.log" 2>&1
        return 1
    fi
    local i pid timer result
    for i in "${wine_order[@]}"; do
        mkdir "$scratch/claim.$i" 2>/dev/null || continue
        result=$out/${wine_names[$i]}/result
        (run_wine_case "$i") &
        pid=$!
        sleep "$case_limit" </dev/null >/dev/null 2>&1 &
        timer=$!
        wait -n "$pid" "$timer"
        if kill -0 "$pid" 2>/dev/null; then
            kill "$pid"
            wait "$pid"
            echo "failed $case_limit" >"$result"
            echo "    FAIL: the case did not end within $case_limit s" >>"$out/${wine_names[$i]}/log"
        fi
        kill "$timer" 2>/dev/null
        wait "$timer" 2>/dev/null
        if [ ! -s "$result" ] || [ "$(cut -d ' ' -f 1 "$result")" != passed ]; then
            # Whatever a failed case left running in the session goes with it.
            wineserver -k 2>/dev/null
            wineserver -w 2>/dev/null
            wineserver -p
        fi
    done
    wine_session_stop >>"$dir.log" 2>&1
}

# Ends what the workers may have left behind (after an interruption): their
# processes, wineservers and displays.
stop_wine_workers() {
    local pid dir
    for pid in "${worker_pids[@]}"; do
        kill "$pid" 2>/dev/null
    done
    for dir in "$scratch"/worker*/ "$scratch"/ready/; do
        [ -d "$dir" ] || continue
        [ -d "$dir/prefix" ] && WINEPREFIX=$dir/prefix wineserver -k 2>/dev/null
        wine_display_stop "$dir"
    done
}

# ---- the built files ---------------------------------------------------------

check_executable() {
    [ "$arch" != unknown ] || fail "the program is neither an i686 nor an x86-64 PE file: $(pe_format "$exe")"
    local imports
    imports=$("$objdump" -p "$exe" | sed -n 's/^\tDLL Name: //p' | tr 'a-z' 'A-Z' | sort | tr '\n' ' ')
    local dll
    for dll in $imports; do
        case $dll in
            KERNEL32.DLL | USER32.DLL | GDI32.DLL | COMCTL32.DLL | MSVCRT.DLL) ;;
            *) fail "the program imports $dll, which is not a system library" ;;
        esac
    done
}

# Each line must be among a program's resources as windres prints them.
expect_resource_lines() {  # what rc line...
    local what=$1 rc=$2 line
    shift 2
    for line in "$@"; do
        grep -qF -- "$line" <<<"$rc" || fail "$what: resource line missing: $line"
    done
}

# The project version of the build under test, e.g. 1.0.0.
build_version() {
    sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt"
}

manifest_of() {  # rc
    sed -n '/^1 24 \/\* RT_MANIFEST \*\//,/^END/p' <<<"$1"
}

# Windows refuses to start a program whose manifest names another
# architecture.
expect_manifest_identity() {  # what manifest name version
    local own=amd64 identity
    [ "$arch" = i686 ] && own=x86
    identity=$(grep -A1 "name=\"\"$3\"\" version=\"\"$4.0\"\"" <<<"$2")
    grep -q "processorArchitecture=\"\"$own\"\"" <<<"$identity" ||
        fail "$1: the manifest does not name $3 version $4.0 and architecture $own"
}

check_resources() {
    local rc
    rc=$("$windres" -i "$exe" -O rc 2>&1) || { fail "cannot read the resources: $rc"; return; }
    # The version record carries the project's version.
    local version
    version=$(build_version)
    [[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || { fail "no project version in the build's cache"; return; }
    local numbers=${version//./, }
    expect_resource_lines "the program" "$rc" " FILEVERSION $numbers, 0" " PRODUCTVERSION $numbers, 0" \
        "      VALUE \"FileVersion\", \"$version.0\"" "      VALUE \"ProductVersion\", \"$version.0\"" \
        "      VALUE \"FileDescription\", \"$TITLE\"" "      VALUE \"ProductName\", \"$TITLE\"" \
        '128 14 /* RT_GROUP_ICON */' \
        '    "\040\040\020\000", 1, 4,' '    "\020\020\020\000", 1, 4,' \
        '    "\060\060\020\000", 1, 4,' '    "\100\100\020\000", 1, 4,' \
        '1 24 /* RT_MANIFEST */'
    local manifest
    manifest=$(manifest_of "$rc")
    grep -q 'name=""Microsoft.Windows.Common-Controls"" version=""6.0.0.0""' <<<"$manifest" ||
        fail "the manifest does not ask for common controls 6"
    # Per monitor (v2), system awareness where only dpiAware is read.
    grep -q '<dpiAware[^>]*>true/pm</dpiAware>' <<<"$manifest" ||
        fail "the manifest does not declare DPI awareness with the per-monitor fallback"
    grep -q '<dpiAwareness[^>]*>PerMonitorV2,PerMonitor</dpiAwareness>' <<<"$manifest" ||
        fail "the manifest does not declare per-monitor v2 DPI awareness"
    expect_manifest_identity "the program" "$manifest" RX8140KT.SensorAdjust "$version"
}

# The programs run on a Remote Desktop server without compatibility shims.
check_terminal_server_aware() {
    local program
    for program in "$exe" "$build/src/diag/rx8140kt-diag.exe" "$build/packaging/windows/dll_check/rx8140kt-dll-check.exe"; do
        [ -f "$program" ] || continue
        # Read whole first: grep -q would end the pipe early, and pipefail fail it.
        grep -q '^[[:space:]]*TERMINAL_SERVICE_AWARE$' <<<"$("$objdump" -p "$program")" ||
            fail "$(basename "$program") is not terminal-server aware"
    done
}

# rx8140kt-diag.exe: a version record and a manifest that asks for no
# elevation (which also keeps the 32-bit one out of file virtualisation).
check_diag_resources() {
    local diag=$build/src/diag/rx8140kt-diag.exe
    [ -f "$diag" ] || return 0
    local rc version
    rc=$("$windres" -i "$diag" -O rc 2>&1) || { fail "cannot read the resources of rx8140kt-diag.exe: $rc"; return; }
    version=$(build_version)
    expect_resource_lines rx8140kt-diag.exe "$rc" " FILEVERSION ${version//./, }, 0" \
        "      VALUE \"FileVersion\", \"$version.0\"" '      VALUE "OriginalFilename", "rx8140kt-diag.exe"' \
        '1 24 /* RT_MANIFEST */'
    local manifest
    manifest=$(manifest_of "$rc")
    grep -q 'requestedExecutionLevel level=""asInvoker""' <<<"$manifest" ||
        fail "rx8140kt-diag.exe's manifest does not ask to run as invoker"
    expect_manifest_identity rx8140kt-diag.exe "$manifest" RX8140KT.Diag "$version"
}

# Read from the export directory itself: objdump's listing differs between
# binutils versions. Empty, with the reason in the log, for a broken file.
exports_of() {
    python3 "$here/pe_exports.py" "$1" | sort | tr '\n' ' '
}

check_libraries() {
    local dll
    for dll in "$dll_complete" "$dll_no_ioctl" "$dll_no_vendor"; do
        expect_eq "machine type of $dll" "$(pe_format "$exe")" "$(pe_format "$dll")"
    done
    expect_eq "exports of the simulated library" \
        "SetProductID SetVenderID UsbDeviceIoControl UsbOpenBulk UsbOpenCont " "$(exports_of "$dll_complete")"
    expect_eq "exports of the library without UsbDeviceIoControl" \
        "SetProductID SetVenderID UsbOpenBulk UsbOpenCont " "$(exports_of "$dll_no_ioctl")"
    expect_eq "exports of the library without SetVenderID" \
        "SetProductID UsbDeviceIoControl UsbOpenBulk UsbOpenCont " "$(exports_of "$dll_no_vendor")"
}

# The library's handles, directly.
case_library_handles() {
    HOSTPORT_SIM=two-printers HOSTPORT_SIM_TRACE="$case_dir/trace.txt" \
        timeout 60 wine "$dll_check" "$(winepath -w "$dll_complete" 2>/dev/null)" >"$case_dir/check.out" 2>&1 ||
        fail "$(grep -v '^ok' "$case_dir/check.out" | tr '\n' ';')"
}

# ---- end to end --------------------------------------------------------------

# The dialog, its system menu and About box, a whole successful run, Exit.
case_success_run() {
    prepare_app "$dll_complete"
    start_tool HOSTPORT_SIM=success HOSTPORT_SIM_TRACE="$case_dir/trace.txt"
    local main
    main=$(drive describe "$TITLE" 15000) || { fail "the main dialog is not shown"; return; }
    expect_eq "owner" "<none>" "$(field owner <<<"$main")"
    expect_eq "default button" 1000 "$(field default <<<"$main")"
    expect_eq "focus" 1000 "$(field focus <<<"$main")"
    local style exstyle
    style=$(field style <<<"$main")
    exstyle=$(field exstyle <<<"$main")
    (((style & 0x00C80000) == 0x00C80000)) || fail "no caption or system menu (style $style)"
    (((style & 0x00070000) == 0)) || fail "minimise or maximise box, or a sizing frame (style $style)"
    ((exstyle & 0x00040000)) || fail "no taskbar button of its own (exstyle $exstyle)"
    local l t r b wl wt wr wb
    IFS=, read -r l t r b <<<"$(field rect <<<"$main")"
    IFS=, read -r wl wt wr wb <<<"$(field workarea <<<"$main")"
    ((${l:-0} + ${r:-0} - wl - wr <= 1 && ${l:-0} + ${r:-0} - wl - wr >= -1 &&
        ${t:-0} + ${b:-0} - wt - wb <= 1 && ${t:-0} + ${b:-0} - wt - wb >= -1)) ||
        fail "not centred in the work area: $l,$t,$r,$b in $wl,$wt,$wr,$wb"
    control_line 1000 <<<"$main" | grep -q 'Button .*text=START$' || fail "no START button"
    control_line 1001 <<<"$main" | grep -q 'Button .*text=Exit$' || fail "no Exit button"
    grep -qF "text=$NOTE" <<<"$main" || fail "the note is missing or differs"
    screenshot main-dialog.png
    expect_caption_icon main-dialog.png "$(field rect <<<"$main")"
    guide_shot main-dialog "$(field rect <<<"$main")"

    # The last item of the system menu opens the About box.
    drive syscommand "$TITLE" $SC_KEYMENU 0x20 >/dev/null
    sleep 0.5
    screenshot system-menu.png
    drive menukeys $VK_UP $VK_RETURN >/dev/null || fail "the system menu did not open"
    local about
    about=$(drive describe About 5000) || { fail "the About entry opens no About box"; return; }
    expect_eq "About owner" "$TITLE" "$(field owner <<<"$about")"
    grep -qF 'text=RX8140 color sensor adjustment Tool\nVersion 1.00' <<<"$about" || fail "About text missing"
    expect_eq "About default button" 1 "$(field default <<<"$about")"
    expect_icon_control "the About box" <<<"$about"
    guide_shot about "$(field rect <<<"$about")"
    expect_eq "main dialog enabled under About" 0 "$(drive describe "$TITLE" 1000 | field enabled)"
    close_box About
    expect_idle_main || return
    # Every command 0x10 to 0x1F builds a fresh box; Escape closes it.
    drive syscommand "$TITLE" 0x1F >/dev/null
    drive wait About 5000 >/dev/null || fail "system command 0x1F opens no About box"
    drive key About $VK_ESCAPE >/dev/null
    drive gone About 5000 >/dev/null || fail "Escape does not close the About box"
    expect_idle_main || return
    # 0x20 is the platform's.
    drive syscommand "$TITLE" 0x20 >/dev/null
    sleep 1
    expect_eq "About boxes after system command 0x20" "count=0" "$(drive count About)"

    # Minimised (the dialog paints its icon) and restored, it goes on working.
    drive syscommand "$TITLE" $SC_MINIMIZE >/dev/null
    expect_main_field iconic 1 "minimised"
    drive syscommand "$TITLE" $SC_RESTORE >/dev/null
    expect_main_field iconic 0 "restored"

    expect_idle_main || return
    run_until_box Result "$SUCCESS" 30 box-success || return
    trace_has 'write BREBOOT' && fail "restart sent before the outcome box was closed"
    close_box Result
    wait_trace 'write BREBOOT-PRINTER 16/16' 5 || fail "no restart after the outcome box"
    expect_idle_main
    expect_eq "writes" "EWU GD0 vM-01 a69C a67C a60E a66E vM-00 BREBOOT-PRINTER" "$(write_sequence)"
    trace_has 'write a60E 22/22  1B 61 36 30 45 00 00 00 00 08 00 00 02 B8 CE 04 9A 03 E6 04 3A 05' ||
        fail "a60E does not carry the targets 1230, 922, 1254, 1338"

    drive click "$TITLE" 1001 >/dev/null
    expect_tool_ends 10
}

# One run against a scenario, started by a click on START or by Enter: the
# box, the writes, then the dialog ended in one of its ways (Exit, Escape,
# the close box); the box's picture for the guide when a name is given.
case_run() {  # scenario caption text writes start ending seconds [guide shot]
    local scenario=$1 caption=$2 text=$3 writes=$4 start_key=$5 ending=$6 seconds=$7
    prepare_app "$dll_complete"
    start_tool HOSTPORT_SIM="$scenario" HOSTPORT_SIM_TRACE="$case_dir/trace.txt"
    expect_idle_main || return
    run_until_box "$caption" "$text" "$seconds" "${8:-}" || return
    trace_has 'write BREBOOT' && fail "restart sent before the outcome box was closed"
    close_box "$caption"
    [[ $writes == *BREBOOT-PRINTER ]] && { wait_trace 'write BREBOOT' 5 || fail "no restart after the box"; }
    sleep 0.3
    expect_idle_main
    expect_eq "writes" "$writes" "$(write_sequence)"
    case $ending in
        exit) drive click "$TITLE" 1001 >/dev/null ;;
        escape) drive key "$TITLE" $VK_ESCAPE >/dev/null ;;
        close) drive syscommand "$TITLE" $SC_CLOSE >/dev/null ;;
    esac
    expect_tool_ends 10
}

# Start-up without a usable library: the one box, unowned, and no dialog;
# standard error says why in one line.
case_no_library() {  # dll or "" reason [environment ...]
    local dll=$1 reason=$2
    shift 2
    prepare_app "$dll"
    start_tool "$@"
    expect_library_box
    expect_library_reason "$tool.err" rx8140kt-sensor-adjust "$reason"
}

# The same with no library at all; the box's picture goes to the guide.
case_missing_library() {  # arguments of case_no_library after the dll
    library_box_shot=box-library-missing case_no_library "" "$@"
}

# The one line on standard error of <program> after the library box, or
# rx8140kt-diag's refusal: the library's Windows path and why.
expect_library_reason() {  # file program reason (after the library's path)
    local path lines
    path=$(winepath -w "$app_dir/HostPortLib.dll" 2>/dev/null)
    lines=$(grep -c "^$2: " "$1")
    expect_eq "lines of $2 on standard error" 1 "$lines"
    grep -qF "$2: ${3//@/$path}" "$1" ||
        fail "$2 does not say: ${3//@/$path}; it says: $(grep "^$2: " "$1")"
}

expect_library_box() {
    local box
    box=$(drive describe Error 15000) || { fail "no box \"Error\""; return; }
    expect_eq "box text" "$LIBRARY_MISSING" "$(field boxtext <<<"$box")"
    expect_eq "box owner" "<none>" "$(field owner <<<"$box")"
    expect_icon_control "the box" <<<"$box"
    [ -n "${library_box_shot:-}" ] && guide_shot "$library_box_shot" "$(field rect <<<"$box")"
    expect_eq "main dialogs" "count=0" "$(drive count "$TITLE")"
    close_box Error
    expect_tool_ends 10
    expect_eq "main dialogs after the box" "count=0" "$(drive count "$TITLE")"
}

# A library of the other architecture beside the program cannot be loaded:
# the same box as for a missing one, and standard error names both machines.
case_other_bitness() {
    [ "$(pe_format "$dll_other")" != "$(pe_format "$exe")" ] ||
        { fail "$dll_other has the program's own machine type"; return; }
    case_no_library "$dll_other" "$(other_bitness_reason)"
}

other_bitness_reason() {
    if [ "$arch" = x86_64 ]; then
        echo "cannot load the interface library HostPortLib.dll: @ is a 32-bit DLL for x86, and this program is 64-bit for x64"
    else
        echo "cannot load the interface library HostPortLib.dll: @ is a 64-bit DLL for x64, and this program is 32-bit for x86"
    fi
}

# Only the application folder supplies HostPortLib.dll: not the current
# directory, nor a folder on PATH.
case_planted_library() {
    prepare_app ""
    cp "$dll_complete" "$work_dir/HostPortLib.dll"
    start_tool
    expect_library_box
    mkdir -p "$case_dir/on-path"
    cp "$dll_complete" "$case_dir/on-path/HostPortLib.dll"
    start_tool WINEPATH="$(winepath -w "$case_dir/on-path" 2>/dev/null)"
    expect_library_box
}

wait_foreground() {  # caption seconds: true once that window is the foreground one
    local deadline=$((SECONDS + $2))
    until [ "$(drive foreground)" = "foreground=$1" ]; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# A second copy ends without a window or a message, and the first copy's
# dialog, behind another window, comes to the front.
case_second_copy() {
    prepare_app "$dll_complete"
    start_tool
    local first=$tool
    expect_idle_main || return
    # Longer than the case: it is ended below.
    timeout 120 wine "$driver" cover 90000 >/dev/null 2>>"$case_dir/driver.err" &
    local cover=$!
    wait_foreground Cover 10 || fail "the covering window is not in front"
    start_tool
    local second=$tool
    tool_ended "$second" 15 || fail "the second copy did not end"
    expect_eq "main dialogs" "count=1" "$(drive count "$TITLE")"
    expect_eq "error boxes" "count=0" "$(drive count Error)"
    expect_eq "output of the second copy" "" "$(cat "$second.out" "$second.err" 2>/dev/null)"
    expect_eq "exit status of the second copy" 0 "$(cat "$second.rc")"
    wait_foreground "$TITLE" 10 || fail "the first copy's dialog is not in front: $(drive foreground)"
    kill "$cover" 2>/dev/null
    wait "$cover" 2>/dev/null
    tool=$first
    expect_idle_main
    drive click "$TITLE" 1001 >/dev/null
    expect_tool_ends 10
    # Once the first copy has ended, a new one starts normally.
    start_tool
    expect_idle_main || return
    drive click "$TITLE" 1001 >/dev/null
    expect_tool_ends 10
}

# An unknown scenario name is reported, and no printer is found.
case_unknown_scenario() {
    prepare_app "$dll_complete"
    start_tool HOSTPORT_SIM=no-such-scenario HOSTPORT_SIM_TRACE="$case_dir/trace.txt"
    expect_idle_main || return
    run_until_box Error "$NOT_CONNECTED" 10 || return
    close_box Error
    grep -qF "unknown scenario 'no-such-scenario'" "$tool.err" || fail "no message about the unknown scenario"
    drive click "$TITLE" 1001 >/dev/null
    expect_tool_ends 10
}

# ---- the cases under Wine ------------------------------------------------------

# wine_case [--long] <name> <function> [args]: --long marks a case that
# takes many seconds (it waits out a real time-out, or installs and removes
# packages); such cases start first, so that the others run beside them.
wine_names=()
wine_cases=()
wine_long=()
wine_case() {
    local long=0 entry
    [ "$1" = --long ] && { long=1; shift; }
    printf -v entry '%q ' "${@:2}"
    wine_names+=("$1")
    wine_cases+=("$entry")
    wine_long+=("$long")
}

# It waits out the tool's real 20 s ready time-out.
wine_case --long run-never-ready case_run never-ready Result "$FAILED_SEE_NOTE" "EWU GD0 BREBOOT-PRINTER" enter close 40
#         name                  function scenario          caption text                writes                                                    start ending seconds [guide shot]
wine_case run-stops-answering   case_run stops-answering   Result "$FAILED_SEE_NOTE"   "EWU GD0 vM-01 a69C a67C vM-00 BREBOOT-PRINTER"           click exit   30
wine_case run-unplugged         case_run unplugged         Result "$FAILED_SEE_NOTE"   "EWU GD0 vM-01 a69C a67C a60E!"                           click exit   30
wine_case run-readback-mismatch case_run readback-mismatch Result "$FAILED_SEE_NOTE"   "EWU GD0 vM-01 a69C a67C a60E a66E vM-00 BREBOOT-PRINTER" click exit   30 box-failed-see-note
wine_case run-no-printer        case_run no-printer        Error  "$NOT_CONNECTED"     ""                                                        click exit   15 box-not-connected
wine_case run-two-printers      case_run two-printers      Error  "$MULTIPLE_PRINTERS" ""                                                        enter escape 15 box-multiple-printers
wine_case run-ewu-fails         case_run ewu-fails         Error  "$FAILED_RESTART"    "EWU!"                                                    click exit   15 box-failed-restart
wine_case success-run case_success_run
wine_case library-handles case_library_handles
wine_case missing-library case_missing_library "cannot load the interface library HostPortLib.dll: @: "
wine_case library-without-ioctl case_no_library "$dll_no_ioctl" \
    "the interface library @ lacks the export UsbDeviceIoControl"
wine_case library-without-vendor case_no_library "$dll_no_vendor" "the interface library @ lacks the export SetVenderID"
if [ -n "$dll_other" ]; then
    wine_case library-other-bitness case_other_bitness
else
    echo "(library-other-bitness needs --other <build of the other architecture>)"
fi
wine_case planted-library case_planted_library
wine_case second-copy case_second_copy
wine_case unknown-scenario case_unknown_scenario

for f in "$here"/cases/*.sh; do
    [ -e "$f" ] || continue
    . "$f"
done

# ---- run -----------------------------------------------------------------------

for f in "$exe" "$dll_complete" "$dll_no_ioctl" "$dll_no_vendor" "$driver" "$dll_check" $dll_other; do
    [ -f "$f" ] || { echo "missing $f: build the Windows tree first" >&2; exit 1; }
done
mkdir -p "$out"

# A run of every case makes the guide's pictures afresh.
[ ${#only[@]} -eq 0 ] && rm -rf "$guide_shots"

echo "== built files ($arch)"
run_case executable check_executable
run_case resources check_resources
run_case terminal-server-aware check_terminal_server_aware
run_case diag-resources check_diag_resources
run_case library-exports check_libraries

# The selected cases, those that took longest last time first (the times of
# the last run are kept beside the logs); without a time, the long ones
# first, then the rest in the order registered.
times_file=$out/case-times
wine_order=()
while read -r _ i; do
    wine_order+=("$i")
done < <(for i in "${!wine_names[@]}"; do
    selected "${wine_names[$i]}" || continue
    last=$(awk -v n="${wine_names[$i]}" '$1 == n { print $2 }' "$times_file" 2>/dev/null | head -n 1)
    [ -n "$last" ] || last=$((wine_long[i] ? 2000000 : 1000000))
    echo "$last $i"
done | sort -s -k1,1gr)

if [ ${#wine_order[@]} -ne 0 ]; then
    jobs=${RX_WINE_JOBS:-6}
    # A case that has not ended after this many seconds has failed.
    case_limit=${RX_WINE_CASE_LIMIT:-180}
    [ "$jobs" -gt ${#wine_order[@]} ] && jobs=${#wine_order[@]}
    echo "== under Wine ($arch, ${#wine_order[@]} cases, $jobs sessions)"
    . "$here/wine_session.sh"
    scratch=$(mktemp -d "$build/tests/windows/wine.XXXXXX")
    worker_pids=()
    trap 'stop_wine_workers; rm -rf "$scratch"' EXIT
    wine_prefix=${RX_WINE_PREFIX:-}
    if [ -z "$wine_prefix" ]; then
        wine_prefix_make "$scratch/ready" && wine_prefix=$scratch/ready/prefix
    fi
    for i in "${wine_order[@]}"; do
        rm -rf "${out:?}/${wine_names[$i]}"
    done
    if [ -n "$wine_prefix" ]; then
        for w in $(seq "$jobs"); do
            wine_worker "$w" &
            worker_pids+=($!)
        done
        wait "${worker_pids[@]}"
    else
        echo "cannot make the Wine prefix"
    fi

    : >"$times_file.new"
    for i in "${!wine_names[@]}"; do
        selected "${wine_names[$i]}" || continue
        name=${wine_names[$i]}
        result=$(cat "$out/$name/result" 2>/dev/null)
        echo "-- $name${result:+ (${result#* } s)}"
        if [ -z "$result" ]; then
            echo "    FAIL: not run: no Wine session came up"
            cat "$scratch"/worker*.log 2>/dev/null | sed 's/^/    /' | head -n 20
        else
            cat "$out/$name/log"
            echo "$name ${result#* }" >>"$times_file.new"
        fi
        if [ "${result%% *}" = passed ]; then
            passed=$((passed + 1))
        else
            failed=$((failed + 1))
            failed_names+=("$name")
            echo "    (files: $out/$name)"
            [ -s "$out/$name/driver.err" ] && sed 's/^/    driver: /' "$out/$name/driver.err" | tail -n 20
        fi
    done
    # The cases not run this time keep their last times.
    awk 'NR == FNR { seen[$1] = 1; next } !($1 in seen)' "$times_file.new" "$times_file" \
        >>"$times_file.new" 2>/dev/null
    mv "$times_file.new" "$times_file"
fi

# Every window the service guide shows has its picture, once every case has run.
check_guide_screenshots() {
    python3 "$here/../../scripts/guide_screenshots.py" check windows "$guide_shots" 2>&1 | sed 's/^/    FAIL: /'
    [ "${PIPESTATUS[0]}" -eq 0 ] || case_ok=0
}
if [ ${#only[@]} -eq 0 ]; then
    echo "== the service guide's screenshots"
    run_case guide-screenshots check_guide_screenshots
fi

echo
if [ ${#failed_names[@]} -ne 0 ]; then
    echo "Failed ($arch): ${failed_names[*]}"
fi
echo "Screenshots and logs: $out"
echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
