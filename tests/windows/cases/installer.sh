# The packages of the build, as scripts/package.sh makes them: the zip's
# files, then the installer under Wine: a silent
# install, the files, the shortcut and the Add/Remove Programs entry, the
# installed program with the simulated library beside it, then a silent
# uninstall that leaves nothing behind.

installer_uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\RX8140KT-SensorAdjust'

installer_entry() {  # registry view (32 or 64): the uninstall entry; false when there is none
    local entry
    entry=$(wine reg query "$installer_uninstall_key" "/reg:$1" 2>/dev/null) || return 1
    tr -d '\r' <<<"$entry"
}

case_installer() {
    local version
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
    # Each installer writes in its own architecture's folder and registry.
    local suffix=win64 folder="Program Files" view=64 other_view=32
    if [ "$arch" = i686 ]; then
        suffix=win32 folder="Program Files (x86)" view=32 other_view=64
    fi
    local setup=$case_dir/dist/rx8140kt-sensor-adjust-$version-$suffix-setup.exe
    "$here/../../scripts/package.sh" windows-from "$build" "$case_dir/dist" >"$case_dir/package.log" 2>&1 ||
        { fail "cannot package the build: $(tail -n 5 "$case_dir/package.log")"; return; }
    [ -f "$setup" ] || { fail "no installer $setup"; return; }
    local files="LICENSE.txt README.txt rx8140kt-sensor-adjust.exe"
    [ -f "$build/src/diag/rx8140kt-diag.exe" ] && files="LICENSE.txt README.txt rx8140kt-diag.exe rx8140kt-sensor-adjust.exe"

    # The zip: the same files in a folder of the package's name, the texts
    # with Windows line ends.
    local zip=${setup%-setup.exe}.zip top
    top=$(basename "${zip%.zip}")
    expect_eq "files of the zip" "$top/ $(for f in $files; do echo "$top/$f"; done | tr '\n' ' ' | sed 's/ $//')" \
        "$(unzip -Z1 "$zip" 2>/dev/null | sort | tr '\n' ' ' | sed 's/ $//')"
    unzip -p "$zip" "$top/rx8140kt-sensor-adjust.exe" | cmp -s - "$exe" || fail "the zip's program is not the build's"
    unzip -p "$zip" "$top/README.txt" | grep -q 'HostPortLib\.dll into the same folder as rx8140kt-sensor-adjust\.exe\.'$'\r''$' ||
        fail "the zip's README.txt does not say where the library goes, with Windows line ends"
    unzip -p "$zip" "$top/LICENSE.txt" | grep -q '^MIT License'$'\r''$' || fail "the zip's LICENSE.txt is not the licence"

    local installed="$WINEPREFIX/drive_c/$folder/RX-8140KT Sensor Adjust"
    local shortcut="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/RX-8140KT color sensor adjustment tool.lnk"
    timeout 60 wine "$setup" /S >"$case_dir/setup.log" 2>&1 || { fail "the silent install failed"; return; }

    expect_eq "installed files" "$files uninstall.exe" "$(ls "$installed" 2>/dev/null | sort | tr '\n' ' ' | sed 's/ $//')"
    cmp -s "$exe" "$installed/rx8140kt-sensor-adjust.exe" || fail "the installed program is not the build's"
    [ -f "$shortcut" ] || { fail "no Start-menu shortcut"; return; }
    # The link holds its target's path.
    grep -qaF "RX-8140KT Sensor Adjust\\rx8140kt-sensor-adjust.exe" "$shortcut" ||
        fail "the shortcut does not lead to the installed program"
    local entry
    entry=$(installer_entry "$view") || { fail "no Add/Remove Programs entry in the $view-bit registry"; return; }
    grep -q 'DisplayName *REG_SZ *RX-8140KT color sensor adjustment tool$' <<<"$entry" ||
        fail "no Add/Remove Programs entry in the $view-bit registry: $entry"
    installer_entry "$other_view" >/dev/null && fail "an Add/Remove Programs entry in the $other_view-bit registry too"
    grep -q "DisplayVersion *REG_SZ *$version\$" <<<"$entry" || fail "the entry does not give version $version"
    grep -qF "QuietUninstallString    REG_SZ    \"C:\\$folder\\RX-8140KT Sensor Adjust\\uninstall.exe\" /S" <<<"$entry" ||
        fail "the entry has no silent uninstall of the installed uninstaller"

    # The installed program, with the library where README.txt puts it.
    app_dir=$installed
    work_dir=$case_dir/cwd
    mkdir -p "$work_dir"
    cp "$dll_complete" "$installed/HostPortLib.dll"
    start_tool HOSTPORT_SIM=success
    expect_idle_main || return
    drive click "$TITLE" 1001 >/dev/null
    expect_tool_ends 10

    # The uninstaller runs on from a copy of itself: wait until it is done.
    timeout 60 wine "$installed/uninstall.exe" /S >"$case_dir/uninstall.log" 2>&1 || fail "the silent uninstall failed"
    local i
    for i in $(seq 100); do
        [ ! -e "$installed" ] && [ ! -e "$shortcut" ] && ! installer_entry "$view" >/dev/null && break
        sleep 0.2
    done
    [ ! -e "$installed" ] || fail "left behind: $(ls -A "$installed" | tr '\n' ' ')"
    [ ! -e "$shortcut" ] || fail "the shortcut is left behind"
    installer_entry "$view" >/dev/null && fail "the Add/Remove Programs entry is left behind"
}

wine_case installer case_installer
