# The tool in each language: started under LANG=<locale>, it shows the
# note, the buttons, the About box and the box of a run in the language of
# its resource script (read with the wide calls), every text within its
# control; C, en_US and a language it does not ship (Dutch) give English.
# The pseudo-language runs in a build that carries it in place of English.
# One case holds several languages, each a start of the tool in turn, so
# that the languages share a Wine session; each language's main dialog is
# saved as <build>/tests/windows/screenshots/<language>/main-dialog.png.

exe_qps=$build/tests/windows/rx8140kt-sensor-adjust-qps.exe

lang_text() {  # language name: the text of that name in that language, as the driver prints it
    local name=${1}_$2
    as_driver_prints "${!name}"
}

# A language's run: scenario, the box's caption string and its text string.
declare -A language_run=(
    [en]="readback-mismatch IDS_CAPTION_RESULT IDS_FAILED_SEE_NOTE"
    [de]="success IDS_CAPTION_RESULT IDS_SUCCESS"
    [fr]="readback-mismatch IDS_CAPTION_RESULT IDS_FAILED_SEE_NOTE"
    [es]="ewu-fails IDS_CAPTION_ERROR IDS_FAILED_RESTART"
    [it]="two-printers IDS_CAPTION_ERROR IDS_MULTIPLE_PRINTERS"
    [pt_BR]="no-printer IDS_CAPTION_ERROR IDS_NOT_CONNECTED"
    [ru]="readback-mismatch IDS_CAPTION_RESULT IDS_FAILED_SEE_NOTE"
    [ja]="readback-mismatch IDS_CAPTION_RESULT IDS_FAILED_SEE_NOTE"
    [zh_CN]="success IDS_CAPTION_RESULT IDS_SUCCESS"
    [ko]="no-printer IDS_CAPTION_ERROR IDS_NOT_CONNECTED"
    [qps]="readback-mismatch IDS_CAPTION_RESULT IDS_FAILED_SEE_NOTE"
)

# The dialog `caption` in the language's font: every text fits its control.
expect_language_fits() {  # language dialog caption
    local font_points font_face
    font_points=$(lang_text "$1" "$2_FONT_POINTS")
    font_face=$(lang_text "$1" "$2_FONT_FACE")
    expect_fits "$3" 96
}

# One start of the tool under the environment given, expected to speak
# `language`: its main dialog, About box and one run, then Exit. The driver
# runs in the same locale, so that it measures with the fonts the tool has.
check_language() {  # language program environment...
    local language=$1 program=$2
    shift 2
    local TITLE scenario caption_name text_name
    TITLE=$(lang_text "$language" IDD_MAIN_DIALOG_CAPTION)
    read -r scenario caption_name text_name <<<"${language_run[$language]}"
    echo "   $language ($*): $scenario"
    prepare_app "$dll_complete"
    cp "$program" "$app_dir/rx8140kt-sensor-adjust.exe"
    (
        export "$@"
        start_tool HOSTPORT_SIM="$scenario" HOSTPORT_SIM_TRACE="$case_dir/trace-$language.txt"
        echo "$tool" >"$case_dir/tool-$language"
        local main about
        main=$(drive describe "$TITLE" 15000) || { fail "$language: no main dialog \"$TITLE\""; exit 1; }
        grep -qF "text=$(lang_text "$language" IDD_MAIN_DIALOG_STATIC1)" <<<"$main" ||
            fail "$language: the note is missing or differs: $(grep -m 1 '^control -1 Static .*text=.' <<<"$main")"
        expect_eq "$language: START" "text=$(lang_text "$language" IDD_MAIN_DIALOG_IDC_START)" \
            "$(control_line 1000 <<<"$main" | grep -o 'text=.*')"
        expect_eq "$language: Exit" "text=$(lang_text "$language" IDD_MAIN_DIALOG_IDC_EXIT)" \
            "$(control_line 1001 <<<"$main" | grep -o 'text=.*')"
        expect_language_fits "$language" IDD_MAIN_DIALOG "$TITLE"
        sleep 0.3   # painted
        guide_shot "$language/main-dialog" "$(field rect <<<"$main")"

        local about_caption
        about_caption=$(lang_text "$language" IDD_ABOUTBOX_CAPTION)
        drive syscommand "$TITLE" $IDM_ABOUTBOX >/dev/null
        if about=$(drive describe "$about_caption" 5000); then
            grep -qF "text=$(lang_text "$language" IDD_ABOUTBOX_STATIC2)" <<<"$about" ||
                fail "$language: the About box's text is missing or differs"
            expect_language_fits "$language" IDD_ABOUTBOX "$about_caption"
            close_box "$about_caption"
        else
            fail "$language: no About box \"$about_caption\""
        fi

        expect_idle_main || exit 1
        run_until_box "$(lang_text "$language" "$caption_name")" "$(lang_text "$language" "$text_name")" 30 ||
            exit 1
        close_box "$(lang_text "$language" "$caption_name")"
        expect_idle_main || exit 1
        drive click "$TITLE" 1001 >/dev/null
        expect_tool_ends 10
        [ "$case_ok" -eq 1 ]
    ) || case_ok=0
    tool_count=$((tool_count + 1))   # the subshell's start_tool counted in its own copy
    # The copy started in the subshell, should it still run.
    tool=$(cat "$case_dir/tool-$language" 2>/dev/null)
    [ -n "$tool" ] && running_tools+=("$tool") && stop_leftover_tools
}

case_languages() {  # language...
    local language
    for language in "$@"; do
        check_language "$language" "$exe" LANG="$(language_locale "$language")"
    done
}

# The locale of a language on this machine (scripts/install-deps.sh makes them).
language_locale() {
    case $1 in
        *_*) echo "$1.UTF-8" ;;
        ja) echo ja_JP.UTF-8 ;;
        ko) echo ko_KR.UTF-8 ;;
        *) echo "${1}_${1^^}.UTF-8" ;;
    esac
}

# English under C, en_US and a locale of a language that is not shipped;
# the pseudo-language's build under C.UTF-8.
case_languages_english() {
    local locale
    for locale in C en_US.UTF-8 nl_NL.UTF-8; do
        check_language en "$exe" LANG="$locale"
    done
    check_language qps "$exe_qps" LANG=C.UTF-8
}

wine_case languages-west case_languages de fr es it pt_BR
wine_case languages-east case_languages ru ja zh_CN ko
wine_case languages-english case_languages_english
