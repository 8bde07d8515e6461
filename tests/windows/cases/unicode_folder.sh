# A program folder whose name is outside the ANSI code page (Greek and
# Chinese letters): the tool and rx8140kt-diag find HostPortLib.dll beside
# them. An ANSI name of such a folder reads as question marks, and the
# library is then "not found".

case_unicode_folder() {
    app_dir=$case_dir/app-ΔΣ-测试
    mkdir -p "$app_dir"
    cp "$exe" "$dll_complete" "$app_dir/"
    expect_successful_run || return

    local diag=$build/src/diag/rx8140kt-diag.exe
    [ -f "$diag" ] || return 0
    cp "$diag" "$app_dir/"
    (cd "$work_dir" && HOSTPORT_SIM=success timeout 60 wine "$app_dir/rx8140kt-diag.exe" count \
        >"$case_dir/count.out" 2>"$case_dir/count.err")
    expect_eq "exit status of rx8140kt-diag count" 0 "$?"
    grep -q '1' "$case_dir/count.out" || fail "rx8140kt-diag count found no printer: $(cat "$case_dir/count.out" "$case_dir/count.err")"
}

wine_case unicode-folder case_unicode_folder
