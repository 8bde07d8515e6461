# rx8140kt-diag.exe, the console program, under Wine on the simulated DLL:
# status describes the failing condition, adjust gives the exit status of its
# outcome, --json parses, and a session recorded with --trace replays
# through HOSTPORT_SIM_REPLAY to the same output, never onto itself.

diag_exe=$build/src/diag/rx8140kt-diag.exe

# Runs the program in $case_dir/app with the current directory $case_dir;
# arguments: <name> <expected exit> [VAR=value ...] -- <arguments>.
# Its standard output, without the CRs of the console, lands in <name>.out.
diag_run() {
    local name=$1 expected=$2
    shift 2
    local vars=()
    while [ "$1" != "--" ]; do vars+=("$1"); shift; done
    shift
    local got try
    # Status 139 is Wine's own loader killed by SIGSEGV (a fault in the
    # program would end as a Windows exception with its own code): seen in
    # about 1.5 % of the 32-bit runs on two processors, inside Wine's ntdll
    # while it ends blocked threads at process exit. Wine 10 also loses the
    # status there now and then: status 0 for a run whose own report reads
    # 1 (seen in 3 of 36 such runs of the 32-bit case under load). Such a
    # run is made once more, and the case's log says so; a program that ends
    # with the wrong status every time still fails.
    for try in 1 2; do
        (cd "$case_dir" && timeout 90 env HOSTPORT_SIM_RESTART_MS=0 HOSTPORT_SIM_REPLY_MS=0 "${vars[@]}" \
            wine "$case_dir/app/rx8140kt-diag.exe" "$@" >"$name.raw" 2>"$name.err")
        got=$?
        if [ "$got" -eq 139 ]; then
            echo "    ($name: Wine itself crashed at exit, status 139; run $try of 2)"
        elif [ "$got" -eq 0 ] && [ "$expected" -ne 0 ]; then
            echo "    ($name: status 0 where $expected was expected, which Wine may lose at exit; run $try of 2)"
        else
            break
        fi
    done
    tr -d '\r' <"$case_dir/$name.raw" >"$case_dir/$name.out"
    expect_eq "exit status of $name" "$expected" "$got"
}

diag_has() {  # name pattern
    grep -q -- "$2" "$case_dir/$1.out" || fail "$1: no line matching '$2'"
}

diag_prepare() {
    mkdir -p "$case_dir/app"
    cp "$diag_exe" "$dll_complete" "$case_dir/app/"
}

case_diag_status() {
    diag_prepare
    diag_run fit 0 -- status --wait
    diag_has fit "^verdict: fit for adjustment$"
    diag_run unfit 1 HOSTPORT_SIM=unfit-status -- status --wait
    diag_has unfit "^  6 FAIL: a flag that must be on is off (byte 38 is 00, bit 5 clear, want bit 5 set)$"
    diag_has unfit "^  1 pass: the printer reports the state fit for adjustment (bytes 4 and 5 are 21 00, want 21 00 or 28 00)$"
    diag_has unfit "^verdict: not fit for adjustment: condition 6 fails$"
    diag_has unfit "^restarting the printer (BREBOOT-PRINTER): sent; it restarts, as the tool restarts it after every wake-up$"
    diag_has unfit "^Next: "
    diag_run none 0 HOSTPORT_SIM=no-printer -- count
    diag_has none "^count: 0 printers of the model$"
    diag_has none "^this build looks for the test IDs 1209:0001; it cannot find a real RX-8140KT$"
    diag_run ids 0 RX8140KT_PRINTER_IDS=1234:5678 -- --version
    diag_has ids "^USB IDs: 1234:5678 (RX8140KT_PRINTER_IDS)$"
    diag_run bad-ids 78 RX8140KT_PRINTER_IDS=12345678 -- count
    grep -q "^rx8140kt-diag: the printer's USB IDs in RX8140KT_PRINTER_IDS are '12345678'" "$case_dir/bad-ids.err" ||
        fail "bad-ids: $(cat "$case_dir/bad-ids.err")"
    # A library in the current directory only is not loaded.
    mv "$case_dir/app/HostPortLib.dll" "$case_dir/HostPortLib.dll.away"
    diag_run no-library 5 -- --json count
    grep -q '"exit_status": 5' "$case_dir/no-library.out" || fail "no JSON for the missing library"
}

case_diag_adjust() {
    diag_prepare
    diag_run success 0 -- --trace success.trace adjust
    diag_has success "^the tool's box would say, under \"Result\": \"${IDS_SUCCESS//$'\n'/ }\"$"
    diag_has success "^values read back (a66E): 1230 922 1254 1338$"
    grep -q 'IDS_' "$case_dir/success.out" && fail "success: a string id in the text"
    diag_run replay 0 HOSTPORT_SIM_REPLAY=success.trace -- adjust
    cmp -s "$case_dir/success.out" "$case_dir/replay.out" || fail "the replay printed otherwise"
    [ -s "$case_dir/replay.err" ] && fail "the replay reported: $(cat "$case_dir/replay.err")"
    diag_run sensor 1 HOSTPORT_SIM=sensor-error -- --json adjust
    python3 -m json.tool "$case_dir/sensor.out" >/dev/null || fail "--json printed no JSON"
    grep -q '"id": "IDS_FAILED_SEE_NOTE"' "$case_dir/sensor.out" || fail "no outcome in the JSON"
    diag_run two 3 HOSTPORT_SIM=two-printers -- adjust
    # Every run is kept in %LOCALAPPDATA%\RX8140KT; history lists them.
    diag_run history 0 -- history
    diag_has history " rx8140kt-diag adjust: more than one printer found (2); [0-9]* ms; exit status 3$"
    diag_run support 0 -- support-file 'support.zip'
    python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); assert z.testzip() is None; assert any(n.startswith("runs/") for n in z.namelist())' \
        "$case_dir/support.zip" || fail "support.zip holds no run"
    sed 's/^\( *[0-9.]*  write a60E 22\/22  1B 61 36 30 45 00 00 00 00 08 00 00 02 B8\) CE/\1 CF/' \
        "$case_dir/success.trace" >"$case_dir/edited.trace"
    diag_run edited 1 HOSTPORT_SIM_REPLAY=edited.trace -- adjust
    grep -q "^replay: write a60E differs from line [0-9]* (write a60E 22/22) at byte 14: CE written, CF recorded" \
        "$case_dir/edited.err" || fail "the edited trace was not reported: $(cat "$case_dir/edited.err")"
    # The recording replayed is never the trace, under another spelling of
    # its name either, for the program and for the library; a folder is no
    # recording.
    cp "$case_dir/success.trace" "$case_dir/kept.trace"
    diag_run same-file 64 HOSTPORT_SIM_REPLAY=success.trace -- --trace '.\success.trace' adjust
    diag_run same-file-library 2 HOSTPORT_SIM_REPLAY=success.trace 'HOSTPORT_SIM_TRACE=.\success.trace' -- adjust
    cmp -s "$case_dir/success.trace" "$case_dir/kept.trace" || fail "the recording changed"
    diag_run folder 0 HOSTPORT_SIM_REPLAY=app -- count
    local name pattern
    while IFS='|' read -r name pattern; do
        grep -q -- "$pattern" "$case_dir/$name.err" || fail "$name: $(cat "$case_dir/$name.err")"
    done <<'LINES'
same-file|^rx8140kt-diag: the trace file '.\\\\success.trace' is the recording that HOSTPORT_SIM_REPLAY plays back
same-file-library|^HOSTPORT_SIM_TRACE: '.\\\\success.trace' is the recording that HOSTPORT_SIM_REPLAY plays back; no trace
folder|^HOSTPORT_SIM_REPLAY: 'app': not a regular file; no printer is attached
LINES
}

# A library beside the program that does not bind: one line says why.
case_diag_library() {
    mkdir -p "$case_dir/app"
    cp "$diag_exe" "$case_dir/app/"
    app_dir=$case_dir/app
    local dll reason
    for dll in no_vendor other; do
        if [ $dll = other ]; then
            [ -n "$dll_other" ] || continue
            cp "$dll_other" "$app_dir/HostPortLib.dll"
            reason=$(other_bitness_reason)
        else
            cp "$dll_no_vendor" "$app_dir/HostPortLib.dll"
            reason="the interface library @ lacks the export SetVenderID"
        fi
        diag_run "library-$dll" 5 -- count
        expect_library_reason "$case_dir/library-$dll.err" rx8140kt-diag "$reason"
    done
}

# The printer's USB IDs from the registry values that the installers write,
# in the registry view of the program's architecture: shown, passed to the
# library, overridden by RX8140KT_PRINTER_IDS, and refused when malformed.
# The key is removed at the end, so that later cases of the prefix do not
# meet it.
case_diag_registry_ids() {
    diag_prepare
    local key='HKLM\SOFTWARE\RX8140KT' view=/reg:64
    [ "$arch" = i686 ] && view=/reg:32
    # <PrinterVendorId> <PrinterProductId> [type]: the key with those values;
    # "-" leaves a value out.
    ids_key() {
        wine reg delete "$key" /f $view >/dev/null 2>&1
        local type=${3:-REG_SZ}
        [ "$1" = - ] || wine reg add "$key" /v PrinterVendorId /t "$type" /d "$1" /f $view >/dev/null 2>&1 ||
            fail "cannot write PrinterVendorId"
        [ "$2" = - ] || wine reg add "$key" /v PrinterProductId /t "$type" /d "$2" /f $view >/dev/null 2>&1 ||
            fail "cannot write PrinterProductId"
    }
    ids_key 1234 abCD
    diag_run reg-version 0 -- --version
    diag_has reg-version '^USB IDs: 1234:abcd (HKEY_LOCAL_MACHINE\\SOFTWARE\\RX8140KT)$'
    diag_run reg-count 0 -- --trace reg.trace count
    grep -q 'SetVenderID(0x1234)' "$case_dir/reg.trace" && grep -q 'SetProductID(0xABCD, 1)' "$case_dir/reg.trace" ||
        fail "reg-count: the registry's IDs did not reach the library"
    diag_has reg-count '^count: '
    grep -q 'test IDs' "$case_dir/reg-count.out" && fail "reg-count: the registry's IDs called test IDs"
    diag_run reg-env 0 RX8140KT_PRINTER_IDS=0bda:8153 -- --version
    diag_has reg-env '^USB IDs: 0bda:8153 (RX8140KT_PRINTER_IDS)$'
    # Malformed: exit 78 and one line naming the key; nothing runs.
    local name vendor product type pattern
    while IFS='|' read -r name vendor product type pattern; do
        ids_key "$vendor" "$product" "$type"
        diag_run "reg-$name" 78 -- --trace "reg-$name.trace" count
        [ "$(tr -d '\r' <"$case_dir/reg-$name.err" | grep -c .)" = 1 ] ||
            fail "reg-$name: not one line: $(cat "$case_dir/reg-$name.err")"
        tr -d '\r' <"$case_dir/reg-$name.err" | grep -q -- "$pattern" ||
            fail "reg-$name: $(cat "$case_dir/reg-$name.err")"
        grep -q 'SetVenderID' "$case_dir/reg-$name.trace" 2>/dev/null && fail "reg-$name: the library was called"
    done <<'LINES'
long|1234|56789|REG_SZ|^rx8140kt-diag: the printer's USB IDs in HKEY_LOCAL_MACHINE\\SOFTWARE\\RX8140KT are '1234:56789', not VVVV:PPPP
not-hex|12G4|5678|REG_SZ|are '12G4:5678', not VVVV:PPPP
vendor-only|1234|-|REG_SZ|^rx8140kt-diag: the printer's USB IDs in HKEY_LOCAL_MACHINE\\SOFTWARE\\RX8140KT are incomplete
number|4660|22136|REG_DWORD|are incomplete: PrinterVendorId and PrinterProductId must both be strings
LINES
    wine reg delete "$key" /f $view >/dev/null 2>&1 || fail "cannot remove $key"
    diag_run reg-removed 0 -- --version
    diag_has reg-removed '^USB IDs: 1209:0001 (built in; the test IDs, which no real RX-8140KT has)$'
}

wine_case diag-status case_diag_status
wine_case diag-registry-ids case_diag_registry_ids
wine_case diag-library case_diag_library
wine_case diag-adjust case_diag_adjust
