# The packages of the build, as scripts/package.sh makes them: the zip's
# files; the NSIS installer and the MSI package under Wine (silent installs
# with the simulated library standing in for the vendor's, the files, the
# Start menu, the Add/Remove Programs entry, the installed program in a
# run, an upgrade, uninstalls that leave only what the user put there);
# the refusals of a wrong library or folder; the signing of every file.

installer_uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall'
installer_product="RX-8140KT color sensor adjustment tool (64-bit)"
[ "$arch" = i686 ] && installer_product="RX-8140KT color sensor adjustment tool (32-bit)"
# The names in the program folder (the guide's pictures in screenshots/).
installer_files() {
    local files="LICENSE.txt README.txt rx8140kt-sensor-adjust.exe screenshots service-guide.md"
    [ -f "$build/src/diag/rx8140kt-diag.exe" ] && files="$files rx8140kt-diag.exe"
    echo "$files"
}

# Sets version, suffix, view, other_view, installed, installed_win (its
# Windows name) and menu (the common Start-menu folder).
installer_setup() {
    version=$(build_version)
    # Each package writes in its own architecture's folder and registry.
    suffix=win64 view=64 other_view=32
    local folder="Program Files"
    if [ "$arch" = i686 ]; then
        suffix=win32 folder="Program Files (x86)" view=32 other_view=64
    fi
    installed="$WINEPREFIX/drive_c/$folder/RX-8140KT Sensor Adjust"
    installed_win="C:\\$folder\\RX-8140KT Sensor Adjust"
    menu="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$installer_product"
}

# The product's Start-menu folders, the common one and the users'.
menu_folders() {
    local dir
    for dir in "$menu" "$WINEPREFIX"/drive_c/users/*/AppData/Roaming/Microsoft/Windows/Start\ Menu/Programs/"$installer_product"; do
        [ -e "$dir" ] && echo "$dir"
    done
}

# The packages into <case>/<folder>; further arguments are environment
# assignments for package.sh.
installer_package() {  # folder [VAR=value ...]
    local dir=$case_dir/$1
    shift
    env "$@" "$here/../../scripts/package.sh" windows-from "$build" "$dir" >"$dir.log" 2>&1 ||
        { fail "cannot package the build: $(tail -n 5 "$dir.log")"; return 1; }
}

winpath() {
    winepath -w "$1" 2>/dev/null
}

# The uninstall entries (key and values) in a registry view whose
# DisplayName is the product's, one block each.
installer_entries() {  # view
    wine reg query "$installer_uninstall_key" /s "/reg:$1" 2>/dev/null | tr -d '\r' |
        awk -v name="$installer_product" '
            function ours() { return index(block, "    DisplayName    REG_SZ    " name "\n") > 0 }
            /^HKEY/ { if (ours()) printf "%s\n", block; block = $0 "\n"; next }
            { block = block $0 "\n" }
            END { if (ours()) printf "%s\n", block }'
}

expect_entry() {  # what view version
    local entry
    entry=$(installer_entries "$2")
    expect_eq "$1: Add/Remove Programs entries in the $2-bit registry" 1 "$(grep -c '^HKEY' <<<"$entry")"
    grep -q 'Publisher *REG_SZ *RX-8140KT tool developers$' <<<"$entry" || fail "$1: no Publisher in the entry"
    grep -q "DisplayVersion *REG_SZ *$3\$" <<<"$entry" || fail "$1: the entry does not give version $3"
    [ -z "$(installer_entries "$other_view")" ] || fail "$1: an entry in the $other_view-bit registry too"
}

expect_no_entry() {  # what
    [ -z "$(installer_entries "$view")" ] || fail "$1: an Add/Remove Programs entry is left"
}

# The folder holds exactly these names (given in any order).
expect_folder() {  # what names
    expect_eq "$1" "$(tr ' ' '\n' <<<"$2" | sort | tr '\n' ' ' | sed 's/ $//')" \
        "$(ls -A "$installed" 2>/dev/null | sort | tr '\n' ' ' | sed 's/ $//')"
}

# The shortcuts of the Start-menu folder: the tool, README.txt and (with
# rx8140kt-diag) a console in the program folder with its help.
expect_shortcuts() {  # what folder
    local names
    names=$({ echo README.lnk; echo "$installer_product.lnk"; echo "Service guide.lnk"
        [ -f "$build/src/diag/rx8140kt-diag.exe" ] && echo "rx8140kt-diag console.lnk"; } | sort | tr '\n' '|')
    expect_eq "$1: Start-menu entries" "$names" "$(ls "$2" 2>/dev/null | sort | tr '\n' '|')"
    # A link holds its target's path (and the console its arguments).
    expect_link "$1" "$2/$installer_product.lnk" "RX-8140KT Sensor Adjust\\rx8140kt-sensor-adjust.exe"
    expect_link "$1" "$2/README.lnk" "RX-8140KT Sensor Adjust\\README.txt"
    expect_link "$1" "$2/Service guide.lnk" "RX-8140KT Sensor Adjust\\service-guide.md"
    if [ -f "$build/src/diag/rx8140kt-diag.exe" ]; then
        expect_link "$1" "$2/rx8140kt-diag console.lnk" "/k rx8140kt-diag.exe --help"
    fi
}

# A text of the shell link, in either of its encodings.
expect_link() {  # what file text
    local texts
    texts=$(strings -a "$2" 2>/dev/null; strings -a -el "$2" 2>/dev/null)
    grep -qF -- "$3" <<<"$texts" || fail "$1: $(basename "$2") does not hold $3"
}

# The installed program finds the library and completes a run.
expect_installed_run() {  # what
    app_dir=$installed
    expect_successful_run
}

# The entry's silent uninstall, run in place (its exit code is the
# uninstall's); a copy of it removes uninstall.exe once it has ended.
# The line runs raw from a batch file (wine would quote the _?= argument).
nsis_uninstall() {  # what [expected exit code]
    printf '@"%s\\uninstall.exe" /S _?=%s\r\n@exit /b %%errorlevel%%\r\n' "$installed_win" "$installed_win" \
        >"$WINEPREFIX/drive_c/uninstall-line.bat"
    timeout 60 wine cmd /c 'C:\uninstall-line.bat' >>"$case_dir/uninstall.log" 2>&1
    expect_eq "$1: exit code of the silent uninstall" "${2:-0}" "$?"
    local i
    for i in $(seq 100); do
        [ ! -e "$installed/uninstall.exe" ] && [ ! -e "$menu" ] && [ -z "$(installer_entries "$view")" ] && break
        sleep 0.2
    done
}

case_installer() {
    installer_setup
    installer_package dist || return
    local setup=$case_dir/dist/rx8140kt-sensor-adjust-$version-$suffix-setup.exe files
    files=$(installer_files)
    grep -q "^(no RX_SIGN_PKCS12: the Windows files of .* stay unsigned)$" "$case_dir/dist.log" ||
        fail "package.sh does not say that the files stay unsigned"

    # The zip: the same files in a folder of the package's name, the texts
    # with Windows line ends.
    local zip=${setup%-setup.exe}.zip top
    top=$(basename "${zip%.zip}")
    expect_eq "files of the zip" "$top/ $(for f in $files; do echo "$top/$f"; done | sed 's|/screenshots$|&/|' | sort | tr '\n' ' ' | sed 's/ $//')" \
        "$(unzip -Z1 "$zip" 2>/dev/null | grep -v '^[^/]*/screenshots/.' | sort | tr '\n' ' ' | sed 's/ $//')"
    unzip -Z1 "$zip" | grep -x "$top/screenshots/windows/main-dialog.png" >/dev/null || fail "the zip has no pictures of the guide"
    unzip -Z1 "$zip" | grep -x "$top/screenshots/de/windows-main-dialog.png" >/dev/null ||
        fail "the zip has no pictures of the guide's languages"
    unzip -p "$zip" "$top/rx8140kt-sensor-adjust.exe" | cmp -s - "$exe" || fail "the zip's program is not the build's"
    unzip -p "$zip" "$top/README.txt" | grep 'HostPortLib\.dll into the same folder as rx8140kt-sensor-adjust\.exe\.'$'\r''$' >/dev/null ||
        fail "the zip's README.txt does not say where the library goes, with Windows line ends"
    unzip -p "$zip" "$top/LICENSE.txt" | grep '^MIT License'$'\r''$' >/dev/null || fail "the zip's LICENSE.txt is not the licence"

    # With the library: it is copied, and listed as the installer's.
    # The option quoted whole, as PowerShell passes a value with a blank
    # (wine quotes an argument that holds one).
    local spaced=$WINEPREFIX/drive_c/a\ b
    mkdir -p "$spaced"
    cp "$dll_complete" "$spaced/HostPortLib.dll"
    timeout 60 wine "$setup" /S '/HOSTPORTDLL=C:\a b\HostPortLib.dll' >"$case_dir/setup.log" 2>&1 ||
        { fail "the silent install failed"; return; }
    rm -rf "$spaced"
    expect_folder "installed files" "HostPortLib.dll $files installed-files.txt uninstall.exe"
    cmp -s "$exe" "$installed/rx8140kt-sensor-adjust.exe" || fail "the installed program is not the build's"
    cmp -s "$dll_complete" "$installed/HostPortLib.dll" || fail "the installed library is not the one given"
    local list
    list=$(iconv -f UTF-16LE -t UTF-8 "$installed/installed-files.txt" | tr -d '\r')
    expect_eq "the list's marker" "RX8140KT-SensorAdjust $suffix setup: installed files" "$(head -n 1 <<<"$list")"
    grep -qx HostPortLib.dll <<<"$list" || fail "the list does not hold the library the installer copied"
    grep -qx 'screenshots\\windows\\main-dialog.png' <<<"$list" || fail "the list does not hold the guide's pictures"
    grep -qx 'screenshots\\de\\windows-main-dialog.png' <<<"$list" ||
        fail "the list does not hold the pictures of the guide's languages"
    expect_shortcuts "NSIS" "$menu"
    expect_entry "NSIS" "$view" "$version"
    local entry
    entry=$(installer_entries "$view")
    grep -qF "QuietUninstallString    REG_SZ    \"$installed_win\\uninstall.exe\" /S _?=$installed_win" <<<"$entry" ||
        fail "the entry has no silent uninstall of the installed uninstaller"
    expect_installed_run "NSIS"

    # Installed again over itself (an upgrade), without the library: the
    # copy the first one made stays the installer's; the user's own file
    # in the folder outlives the uninstall.
    timeout 60 wine "$setup" /S >>"$case_dir/setup.log" 2>&1 || fail "the second install failed"
    cmp -s "$dll_complete" "$installed/HostPortLib.dll" || fail "the reinstall removed the library the first one copied"
    expect_entry "NSIS reinstall" "$view" "$version"
    echo "my notes" >"$installed/notes.txt"
    # Entries of a tampered list that name files outside the folder, or
    # outside the pictures' folders: left alone.
    echo "outside" >"$installed/../victim.txt"
    echo "outside" >"$WINEPREFIX/drive_c/victim.txt"
    printf '%s\r\n' '..\victim.txt' 'C:\victim.txt' 'screenshots\..\notes.txt' 'screenshots\..\..\victim.txt' \
        'screenshots\de\..\..\notes.txt' | iconv -t UTF-16LE >>"$installed/installed-files.txt"
    nsis_uninstall "with the installer's library"
    [ -f "$installed/../victim.txt" ] && [ -f "$WINEPREFIX/drive_c/victim.txt" ] ||
        fail "the uninstaller deleted a file outside its folder that the list named"
    rm -f "$installed/../victim.txt" "$WINEPREFIX/drive_c/victim.txt"
    expect_folder "left after the uninstall" "notes.txt"
    [ ! -e "$menu" ] || fail "the Start-menu folder is left behind"
    expect_no_entry "NSIS"
    rm -f "$installed/notes.txt"

    # A library copied by hand is the user's: it stays.
    timeout 60 wine "$setup" /S >>"$case_dir/setup.log" 2>&1 || { fail "the install without a library failed"; return; }
    cp "$dll_complete" "$installed/HostPortLib.dll"
    nsis_uninstall "with a library copied by hand"
    expect_folder "left after the uninstall" "HostPortLib.dll"
    rm -rf "$installed"
}

# msiexec's status, as wine gives it back: the low 8 bits.
msi_run() {  # log-name arguments...
    local name=$1
    shift
    timeout 120 wine msiexec "$@" /qn /l*v "$(winpath "$case_dir")\\$name.log" >"$case_dir/$name.out" 2>&1
}

# The same with the arguments written raw into a batch file, as Windows
# passes PROPERTY="a value with blanks" (wine would quote each argument
# whole, which Wine 10's msiexec does not take).
msi_run_line() {  # log-name command-line
    printf '@msiexec %s /qn /l*v "%s\\%s.log"\r\n@exit /b %%errorlevel%%\r\n' "$2" "$(winpath "$case_dir")" "$1" \
        >"$WINEPREFIX/drive_c/msi-line.bat"
    timeout 120 wine cmd /c 'C:\msi-line.bat' >"$case_dir/$1.out" 2>&1
}

# The entry's InstallLocation names the folder (with or without a
# trailing backslash).
expect_install_location() {  # what folder
    local entry
    entry=$(installer_entries "$view" | sed -n 's/^ *InstallLocation *REG_SZ *//p')
    [ "${entry%\\}" = "$2" ] || fail "$1: InstallLocation is [$entry], not [$2]"
}

case_msi() {
    installer_setup
    installer_package dist || return
    # A second build of the same version: a package with a ProductCode of
    # its own.
    installer_package rebuild || return
    installer_package newer RX_PACKAGE_VERSION="${version%.*}.$((${version##*.} + 1))" || return
    local msi rebuild newer files
    msi=$(winpath "$case_dir/dist/rx8140kt-sensor-adjust-$version-$suffix.msi")
    rebuild=$(winpath "$case_dir/rebuild/rx8140kt-sensor-adjust-$version-$suffix.msi")
    newer=$(winpath "$(ls "$case_dir"/newer/*.msi)")
    files=$(installer_files)

    msi_run install /i "$msi" "HOSTPORTDLL=$(winpath "$dll_complete")" || { fail "the silent install failed"; return; }
    expect_folder "installed files" "HostPortLib.dll $files"
    cmp -s "$exe" "$installed/rx8140kt-sensor-adjust.exe" || fail "the installed program is not the build's"
    cmp -s "$dll_complete" "$installed/HostPortLib.dll" || fail "the installed library is not the one given"
    local shortcuts
    shortcuts=$(menu_folders | head -n 1)
    expect_shortcuts "MSI" "${shortcuts:-$menu}"
    expect_entry "MSI" "$view" "$version"
    expect_install_location "MSI" "$installed_win"
    expect_installed_run "MSI"

    # The rebuild, then the newer package, each without the library,
    # replace it in place; the library the first one copied stays.
    msi_run rebuild /i "$rebuild" || fail "the install of the rebuild failed"
    expect_folder "files after the rebuild" "HostPortLib.dll $files"
    cmp -s "$dll_complete" "$installed/HostPortLib.dll" || fail "the rebuild removed the library the first one copied"
    expect_entry "MSI rebuild" "$view" "$version"
    msi_run upgrade /i "$newer" || fail "the upgrade failed"
    expect_folder "files after the upgrade" "HostPortLib.dll $files"
    cmp -s "$dll_complete" "$installed/HostPortLib.dll" || fail "the upgrade removed the library the first one copied"
    expect_entry "MSI upgrade" "$view" "${version%.*}.$((${version##*.} + 1))"

    msi_run uninstall /x "$newer" || fail "the silent uninstall failed"
    [ ! -e "$installed" ] || fail "left behind: $(ls -A "$installed" | tr '\n' ' ')"
    [ -z "$(menu_folders)" ] || fail "the Start-menu folder is left behind: $(menu_folders)"
    expect_no_entry "MSI"
    wine reg query 'HKLM\Software\RX8140KT-SensorAdjust' "/reg:$view" >/dev/null 2>&1 && fail "the package's registry key is left"

    # A library copied by hand stays, through an upgrade and the uninstall.
    msi_run install2 /i "$msi" || { fail "the install without a library failed"; return; }
    cp "$dll_complete" "$installed/HostPortLib.dll"
    msi_run upgrade2 /i "$newer" || fail "the upgrade without a library failed"
    cmp -s "$dll_complete" "$installed/HostPortLib.dll" || fail "the upgrade removed the library copied by hand"
    msi_run uninstall2 /x "$newer" || fail "the second uninstall failed"
    expect_folder "left after the uninstall" "HostPortLib.dll"
    rm -rf "$installed"
}

# A library that is not the vendor's for this architecture, and (NSIS) a
# folder that holds something else: refused with the reason, nothing
# installed.
case_installer_refusals() {
    installer_setup
    installer_package dist || return
    local setup=$case_dir/dist/rx8140kt-sensor-adjust-$version-$suffix-setup.exe
    local msi
    msi=$(winpath "$case_dir/dist/rx8140kt-sensor-adjust-$version-$suffix.msi")
    local wanted=64 other=32
    [ "$arch" = i686 ] && wanted=32 other=64
    local bad=("$dll_no_ioctl|it does not export UsbDeviceIoControl." "$exe|is not a Windows DLL.")
    [ -n "$dll_other" ] && bad+=("$dll_other|is a $other-bit DLL; this installer needs the $wanted-bit HostPortLib.dll.")
    local entry dll reason
    for entry in "${bad[@]}"; do
        dll=${entry%%|*} reason=${entry#*|}
        timeout 60 wine "$setup" /S "/HOSTPORTDLL=$(winpath "$dll")" >/dev/null 2>&1
        expect_eq "NSIS status with $dll" 12 "$?"
        [ ! -e "$installed" ] || fail "NSIS with $dll installed: $(ls -A "$installed" | tr '\n' ' ')"
        # The installer shows the check's reason.
        local said
        said=$(timeout 60 wine "$build/packaging/windows/dll_check/rx8140kt-dll-check.exe" "$(winpath "$dll")" 2>&1)
        [[ $said == *"$reason" ]] || fail "the check of $dll says [$said], not [... $reason]"
        msi_run "refused-$(basename "$(dirname "$dll")")-$(basename "$dll")" /i "$msi" "HOSTPORTDLL=$(winpath "$dll")" &&
            fail "the MSI installed with $dll"
        grep -aqF "$reason Nothing was installed." "$case_dir/refused-$(basename "$(dirname "$dll")")-$(basename "$dll").log" ||
            fail "the MSI's log does not give the reason for $dll"
        [ ! -e "$installed" ] || fail "the MSI with $dll installed: $(ls -A "$installed" | tr '\n' ' ')"
        expect_no_entry "refused $dll"
    done

    # A folder that is neither empty nor an installation of the tool.
    local vendor=$WINEPREFIX/drive_c/Vendor
    mkdir -p "$vendor"
    echo "the vendor's" >"$vendor/README.txt"
    timeout 60 wine "$setup" /S '/D=C:\Vendor' >/dev/null 2>&1
    expect_eq "NSIS status for a foreign folder" 13 "$?"
    expect_eq "the foreign folder" "README.txt" "$(ls -A "$vendor" | tr '\n' ' ' | sed 's/ $//')"
    grep -qx "the vendor's" "$vendor/README.txt" || fail "the foreign folder's README.txt was overwritten"
    expect_no_entry "foreign folder"
    rm -rf "$vendor"

    # Command lines, each written raw into a batch file (wine would quote
    # the arguments): the status, and nothing installed.
    local line expected
    for entry in "10|/S /HOSTPORTDL=C:\\x.dll" "10|/S /s" "11|/S /PRINTER_VENDOR_ID=12345" "11|/S /PRINTER_VENDOR_ID=1a2b" \
        "11|/S /D=C:\\Tools /S" "11|/S /D=Tools"; do
        expected=${entry%%|*} line=${entry#*|}
        printf '@"%s" %s\r\n@exit /b %%errorlevel%%\r\n' "$(winpath "$setup")" "$line" >"$WINEPREFIX/drive_c/setup-line.bat"
        timeout 60 wine cmd /c 'C:\setup-line.bat' >/dev/null 2>&1
        expect_eq "NSIS status for [$line]" "$expected" "$?"
        expect_no_entry "[$line]"
        [ ! -e "$installed" ] || fail "[$line] installed: $(ls -A "$installed" | tr '\n' ' ')"
    done
    local log
    # %TEMP%: users\<user>\Temp under Wine 8, users\<user>\AppData\Local\Temp under Wine 10.
    log=$(ls "$WINEPREFIX"/drive_c/users/*/Temp/rx8140kt-setup-$suffix.log \
        "$WINEPREFIX"/drive_c/users/*/AppData/Local/Temp/rx8140kt-setup-$suffix.log 2>/dev/null | head -n 1)
    iconv -f UTF-16 -t UTF-8 "$log" 2>/dev/null | grep -F 'refused (exit code 10): unknown option /HOSTPORTDL=C:\x.dll' >/dev/null ||
        fail "the setup log does not give the refusal of a misspelt option"

    # /D= quoted as a value: that folder; then a second folder and an
    # uninstall while the tool runs are refused.
    printf '@"%s" /S /D="C:\\Tools\\V4 Quoted"\r\n@exit /b %%errorlevel%%\r\n' "$(winpath "$setup")" \
        >"$WINEPREFIX/drive_c/setup-line.bat"
    timeout 60 wine cmd /c 'C:\setup-line.bat' >/dev/null 2>&1
    expect_eq "NSIS status for /D=\"C:\\Tools\\V4 Quoted\"" 0 "$?"
    local quoted=$WINEPREFIX/drive_c/Tools/V4\ Quoted
    [ -f "$quoted/rx8140kt-sensor-adjust.exe" ] || { fail "/D=\"...\" did not install into that folder"; return; }
    timeout 60 wine "$setup" /S '/D=C:\Tools\Elsewhere' >/dev/null 2>&1
    expect_eq "NSIS status for a second folder" 14 "$?"
    [ ! -e "$WINEPREFIX/drive_c/Tools/Elsewhere" ] || fail "a second folder was made"
    installed=$quoted installed_win='C:\Tools\V4 Quoted'
    app_dir=$installed work_dir=$case_dir/cwd
    mkdir -p "$work_dir"
    cp "$dll_complete" "$installed/HostPortLib.dll"
    start_tool HOSTPORT_SIM=success
    expect_idle_main || return
    nsis_uninstall "while the tool runs" 17
    expect_folder "files after the refused uninstall" "HostPortLib.dll $(installer_files) installed-files.txt uninstall.exe"
    expect_entry "refused uninstall" "$view" "$version"
    drive click "$TITLE" 1001 >/dev/null
    expect_tool_ends 10
    nsis_uninstall "after the tool ended"
    expect_folder "left after the uninstall" "HostPortLib.dll"
    rm -rf "$WINEPREFIX/drive_c/Tools"
    expect_no_entry "uninstalled"
}

# The 32- and 64-bit setup programs side by side: each its own folder,
# entry and Start-menu folder, the shortcuts each to its own program.
case_installer_side_by_side() {
    [ -n "$other" ] || return 0
    installer_setup
    installer_package dist || return
    local dir=$case_dir/other
    "$here/../../scripts/package.sh" windows-from "$other" "$dir" >"$dir.log" 2>&1 ||
        { fail "cannot package the other build: $(tail -n 5 "$dir.log")"; return; }
    local mine theirs
    mine=$(ls "$case_dir"/dist/*-setup.exe) theirs=$(ls "$dir"/*-setup.exe)
    timeout 60 wine "$mine" /S >/dev/null 2>&1 || fail "the install of this architecture failed"
    timeout 60 wine "$theirs" /S >/dev/null 2>&1 || fail "the install of the other architecture failed"
    local programs=$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start\ Menu/Programs
    expect_link "own shortcut" "$menu/$installer_product.lnk" "$installed_win\\rx8140kt-sensor-adjust.exe"
    local folder32="C:\\Program Files (x86)" folder64="C:\\Program Files"
    local t32="$programs/RX-8140KT color sensor adjustment tool (32-bit)/RX-8140KT color sensor adjustment tool (32-bit).lnk"
    local t64="$programs/RX-8140KT color sensor adjustment tool (64-bit)/RX-8140KT color sensor adjustment tool (64-bit).lnk"
    expect_link "32-bit shortcut" "$t32" "$folder32\\RX-8140KT Sensor Adjust\\rx8140kt-sensor-adjust.exe"
    expect_link "64-bit shortcut" "$t64" "$folder64\\RX-8140KT Sensor Adjust\\rx8140kt-sensor-adjust.exe"
    expect_eq "entries in the 32-bit registry" 1 "$(wine reg query "$installer_uninstall_key" /s /reg:32 | grep -c 'DisplayName.*(32-bit)')"
    expect_eq "entries in the 64-bit registry" 1 "$(wine reg query "$installer_uninstall_key" /s /reg:64 | grep -c 'DisplayName.*(64-bit)')"
    nsis_uninstall "this architecture"
    [ -f "$t32" ] && [ -f "$t64" ] && fail "removing one left both shortcuts"
    [ -f "$t32" ] || [ -f "$t64" ] || fail "removing one took the other's shortcut"
}

# What the MSI tables must hold, read with msitools: a rebuild of the same
# version upgrades (VersionMaxInclusive), HOSTPORTDLL and the IDs are
# secure properties.
case_msi_tables() {
    installer_setup
    installer_package dist || return
    local msi
    msi=$(ls "$case_dir"/dist/*.msi)
    msiinfo export "$msi" Property | tr -d '\r' | grep $'^SecureCustomProperties\t.*HOSTPORTDLL' >/dev/null ||
        fail "HOSTPORTDLL is not in SecureCustomProperties: $(msiinfo export "$msi" Property | grep Secure)"
    local attributes
    attributes=$(msiinfo export "$msi" Upgrade | tr -d '\r' | awk -F '\t' '$7 == "WIX_UPGRADE_DETECTED" { print $5 }')
    (( (attributes & 0x200) != 0 )) || fail "the upgrade does not include the same version (attributes $attributes)"
    # The programs' versions, by which an upgrade replaces them.
    local name programs=rx8140kt-sensor-adjust.exe
    [ -f "$build/src/diag/rx8140kt-diag.exe" ] && programs="$programs rx8140kt-diag.exe"
    for name in $programs; do
        expect_eq "the File table's version of $name" "$version" \
            "$(msiinfo export "$msi" File | tr -d '\r' | awk -F '\t' -v n="$name" '$3 ~ ("(^|[|])" n "$") { print $5 }')"
    done
}

# The MSI's refusals (a USB ID it cannot read, the setup program's
# installation, a foreign folder: nothing installed, the reason in the log),
# the IDs it writes, and the folder of an installation that an upgrade
# keeps.
case_msi_refusals() {
    installer_setup
    installer_package dist || return
    installer_package newer RX_PACKAGE_VERSION="${version%.*}.$((${version##*.} + 1))" || return
    local msi newer setup
    msi=$(winpath "$case_dir/dist/rx8140kt-sensor-adjust-$version-$suffix.msi")
    newer=$(winpath "$(ls "$case_dir"/newer/*.msi)")
    setup=$case_dir/dist/rx8140kt-sensor-adjust-$version-$suffix-setup.exe
    local settings='HKLM\SOFTWARE\RX8140KT'

    # A USB ID that is not 4 hex digits.
    msi_run bad-id /i "$msi" PRINTER_VENDOR_ID=12345 && fail "the MSI installed with PRINTER_VENDOR_ID=12345"
    grep -aqF 'Cannot read the USB ID PRINTER_VENDOR_ID=12345 (4 hex digits' "$case_dir/bad-id.log" ||
        fail "the MSI's log does not give the reason for PRINTER_VENDOR_ID=12345"
    [ ! -e "$installed" ] || fail "the MSI with a bad ID installed: $(ls -A "$installed" | tr '\n' ' ')"
    expect_no_entry "bad ID"
    # One ID without the other, which the tool would refuse.
    msi_run one-id /i "$msi" PRINTER_VENDOR_ID=1a2b && fail "the MSI installed with PRINTER_VENDOR_ID alone"
    grep -aqF 'PRINTER_VENDOR_ID and PRINTER_PRODUCT_ID go together' "$case_dir/one-id.log" ||
        fail "the MSI's log does not say that the IDs go together"
    [ ! -e "$installed" ] || fail "the MSI with one ID installed: $(ls -A "$installed" | tr '\n' ' ')"

    # The IDs as the tool reads them (4 lower-case hex digits); gone with
    # the package.
    msi_run ids /i "$msi" PRINTER_VENDOR_ID=0x1A2B PRINTER_PRODUCT_ID=12aB || { fail "the install with IDs failed"; return; }
    local values
    values=$(wine reg query "$settings" "/reg:$view" 2>/dev/null | tr -d '\r')
    grep -q 'PrinterVendorId *REG_SZ *1a2b$' <<<"$values" || fail "PrinterVendorId is not 1a2b: $values"
    grep -q 'PrinterProductId *REG_SZ *12ab$' <<<"$values" || fail "PrinterProductId is not 12ab: $values"
    msi_run ids-uninstall /x "$msi" || fail "the uninstall with IDs failed"
    wine reg query "$settings" "/reg:$view" 2>/dev/null | grep PrinterVendorId >/dev/null && fail "the IDs are left after the uninstall"
    [ ! -e "$installed" ] || fail "left behind: $(ls -A "$installed" | tr '\n' ' ')"

    # A folder that is neither empty nor ours.
    local vendor=$WINEPREFIX/drive_c/Vendor
    mkdir -p "$vendor"
    echo "the vendor's" >"$vendor/README.txt"
    msi_run foreign /i "$msi" 'INSTALLDIR=C:\Vendor' && fail "the MSI installed into a foreign folder"
    grep -aqF 'is not empty and holds no installation of this package' "$case_dir/foreign.log" ||
        fail "the MSI's log does not say why it refused the foreign folder"
    expect_eq "the foreign folder" "README.txt" "$(ls -A "$vendor" | tr '\n' ' ' | sed 's/ $//')"
    grep -qx "the vendor's" "$vendor/README.txt" || fail "the foreign folder's README.txt was overwritten"
    expect_no_entry "foreign folder"
    rm -rf "$vendor"

    # Over the setup program's installation: refused, that one intact.
    timeout 60 wine "$setup" /S >"$case_dir/setup.log" 2>&1 || { fail "the setup program's install failed"; return; }
    msi_run over-nsis /i "$msi" && fail "the MSI installed over the setup program's installation"
    grep -aqF 'is installed by its setup program in' "$case_dir/over-nsis.log" ||
        fail "the MSI's log does not say that the setup program's installation is there"
    expect_folder "the setup program's installation" "$(installer_files) installed-files.txt uninstall.exe"
    expect_entry "the setup program's installation" "$view" "$version"
    nsis_uninstall "the setup program's installation"
    expect_no_entry "after the setup program's uninstall"

    # Into a folder of its own that holds only the library, put there
    # first (the user's: it stays); the upgrade stays there.
    local chosen='C:\Tools\MSI Here' chosen_dir=$WINEPREFIX/drive_c/Tools/MSI\ Here
    mkdir -p "$chosen_dir"
    cp "$dll_complete" "$chosen_dir/HostPortLib.dll"
    msi_run_line chosen "/i \"$(winpath "$msi")\" INSTALLDIR=\"$chosen\"" ||
        { fail "the install into $chosen failed"; return; }
    [ -f "$chosen_dir/rx8140kt-sensor-adjust.exe" ] || { fail "the MSI did not install into $chosen"; return; }
    expect_install_location "INSTALLDIR" "$chosen"
    msi_run chosen-upgrade /i "$newer" || fail "the upgrade of the installation in $chosen failed"
    [ -f "$chosen_dir/rx8140kt-sensor-adjust.exe" ] || fail "the upgrade left $chosen"
    [ ! -e "$installed" ] || fail "the upgrade installed into the default folder too"
    expect_install_location "the upgrade" "$chosen"
    msi_run chosen-uninstall /x "$newer" || fail "the uninstall from $chosen failed"
    expect_eq "left in $chosen" "HostPortLib.dll" "$(ls -A "$chosen_dir" 2>/dev/null | tr '\n' ' ' | sed 's/ $//')"
    rm -rf "$WINEPREFIX/drive_c/Tools"
    expect_no_entry "uninstalled"
}

# With a certificate every Windows file of the packages is signed and
# verifies against it (and not against another), the uninstaller that the
# setup program writes included; a changed file fails. It signs with the
# osslsigncode first on PATH: the release's own (2.5 on Debian 12, 2.9 on
# Debian 13), which must read the password as package.sh gives it.
case_signing() {
    osslsigncode --version 2>&1 | head -n 1 >"$case_dir/osslsigncode-version.txt"
    local certs=$case_dir/certs
    mkdir -p "$certs"
    local name
    for name in signer other; do
        openssl req -x509 -newkey rsa:2048 -nodes -keyout "$certs/$name.key" -out "$certs/$name.pem" -days 2 \
            -subj "/CN=RX-8140KT test $name" -addext "extendedKeyUsage=codeSigning" \
            -addext "keyUsage=digitalSignature" >/dev/null 2>&1 || { fail "openssl cannot make a certificate"; return; }
    done
    openssl pkcs12 -export -inkey "$certs/signer.key" -in "$certs/signer.pem" -out "$certs/signer.p12" \
        -passout pass:not-on-any-command-line >/dev/null 2>&1 || { fail "openssl cannot make the PKCS#12 file"; return; }
    installer_package signed RX_SIGN_PKCS12="$certs/signer.p12" RX_SIGN_PASSWORD=not-on-any-command-line || return
    grep -q 'not-on-any-command-line' "$case_dir/signed.log" && fail "the password appears in package.sh's output"
    grep -q 'stay unsigned' "$case_dir/signed.log" && fail "package.sh says the files stay unsigned"
    grep -q '^warning: no RX_SIGN_TIMESTAMP_URL: the signatures carry no time-stamp' "$case_dir/signed.log" ||
        fail "package.sh does not say that the signatures carry no time-stamp"
    mkdir -p "$case_dir/unzipped"
    unzip -q -o "$case_dir"/signed/*.zip -d "$case_dir/unzipped" || { fail "cannot unzip"; return; }
    local file files=("$case_dir"/signed/*-setup.exe "$case_dir"/signed/*.msi "$case_dir"/unzipped/*/*.exe)
    [ ${#files[@]} -ge 4 ] || fail "not every package was made: ${files[*]}"
    for file in "${files[@]}"; do
        osslsigncode verify -CAfile "$certs/signer.pem" -in "$file" >"$case_dir/verify.log" 2>&1 ||
            fail "$(basename "$file") does not verify: $(tail -n 3 "$case_dir/verify.log" | tr '\n' ' ')"
        osslsigncode verify -CAfile "$certs/other.pem" -in "$file" >/dev/null 2>&1 &&
            fail "$(basename "$file") verifies against an unrelated certificate"
    done
    # The uninstaller the installed setup program wrote.
    installer_setup
    timeout 60 wine "$(ls "$case_dir"/signed/*-setup.exe)" /S >"$case_dir/setup.log" 2>&1 ||
        fail "the signed setup program does not install"
    osslsigncode verify -CAfile "$certs/signer.pem" -in "$installed/uninstall.exe" >"$case_dir/verify.log" 2>&1 ||
        fail "the installed uninstall.exe does not verify: $(tail -n 3 "$case_dir/verify.log" | tr '\n' ' ')"
    nsis_uninstall "the signed installation"
    # One byte changed in the signed program's code.
    file=$(ls "$case_dir"/unzipped/*/rx8140kt-sensor-adjust.exe)
    printf 'X' | dd of="$file" bs=1 seek=4096 conv=notrunc 2>/dev/null
    osslsigncode verify -CAfile "$certs/signer.pem" -in "$file" >/dev/null 2>&1 &&
        fail "the changed program still verifies"
}

wine_case --long installer case_installer
wine_case --long msi case_msi
wine_case --long installer-refusals case_installer_refusals
wine_case installer-side-by-side case_installer_side_by_side
wine_case msi-tables case_msi_tables
wine_case --long msi-refusals case_msi_refusals
wine_case signing case_signing
