#!/usr/bin/env bash
# The real tool in each of its languages, in a private X session, read and
# worked over the accessibility bus: started under LANG=<locale>, its main
# dialog shows the note, START and Exit of that language's resource script,
# and a run's box its text, caption and OK; C, en_US and a language it does
# not ship (Dutch) give English. Saves each language's main dialog as
# SCREENSHOT_DIR/<language>/main-dialog.png (scripts/package.sh docs
# collects them).
#   languages_e2e.sh TOOL LIBRARY_DIR SCREENSHOT_DIR
# Exit status 0 passed, 1 failed, 77 skipped (a program is missing).
set -u

if [ $# -ne 3 ]; then
    echo "usage: $0 TOOL LIBRARY_DIR SCREENSHOT_DIR" >&2
    exit 2
fi
x_tool_path=$1
x_library_dir=$2
x_shots=$3
x_case=languages
here=$(cd "$(dirname "$0")" && pwd)
. "$here/x_session.sh"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || { echo "SKIPPED: python3-pyatspi is not installed"; exit 77; }

text_of() {  # language name
    local name=${1}_$2
    printf '%s' "${!name}"
}

# A language's run: the scenario, the box's caption and text by their ids;
# between them the languages show every box.
declare -A run_of=(
    [en]="sensor-error IDS_CAPTION_RESULT IDS_FAILED_SEE_NOTE"
    [de]="success IDS_CAPTION_RESULT IDS_SUCCESS"
    [fr]="sensor-error IDS_CAPTION_RESULT IDS_FAILED_SEE_NOTE"
    [es]="ewu-fails IDS_CAPTION_ERROR IDS_FAILED_RESTART"
    [it]="two-printers IDS_CAPTION_ERROR IDS_MULTIPLE_PRINTERS"
    [pt_BR]="no-printer IDS_CAPTION_ERROR IDS_NOT_CONNECTED"
    [ru]="sensor-error IDS_CAPTION_RESULT IDS_FAILED_SEE_NOTE"
    [ja]="sensor-error IDS_CAPTION_RESULT IDS_FAILED_SEE_NOTE"
    [zh_CN]="success IDS_CAPTION_RESULT IDS_SUCCESS"
    [ko]="no-printer IDS_CAPTION_ERROR IDS_NOT_CONNECTED"
)

read_labels() { /usr/bin/python3 "$here/box_text.py" "$@" 2>>"$x_work/accessibility.log"; }
press() { /usr/bin/python3 "$here/press_button.py" "$@" 2>>"$x_work/accessibility.log"; }

# One start of the tool under `locale`, expected to speak `language`.
check_language() {  # language locale
    local language=$1 locale=$2 scenario caption_id text_id
    read -r scenario caption_id text_id <<<"${run_of[$language]}"
    local title caption start exit_text want got
    title=$(text_of "$language" IDD_MAIN_DIALOG_CAPTION)
    caption=$(text_of "$language" "$caption_id")
    start=$(text_of "$language" IDD_MAIN_DIALOG_IDC_START)
    exit_text=$(text_of "$language" IDD_MAIN_DIALOG_IDC_EXIT)
    echo "$language (LANG=$locale): $scenario"
    rm -f "$x_trace"
    x_start_tool "$scenario" LANG="$locale" HOSTPORT_SIM_REPLY_MS=0 HOSTPORT_SIM_RESTART_MS=0

    got=$(read_labels "$title" 15) || x_fail "$language: no main dialog \"$title\" on the accessibility bus"
    want=$(text_of "$language" IDD_MAIN_DIALOG_STATIC1)
    # A label's text as the bus gives it: the note without its last line break.
    [ "$got" = "${want%$'\n'}" ] || x_fail "$language: the main dialog says \"$got\", not \"$want\""
    got=$(read_labels --buttons "$title" 5) || x_fail "$language: no buttons in the main dialog"
    [ "$got" = "$start"$'\n'"$exit_text" ] ||
        x_fail "$language: the main dialog's buttons are \"${got//$'\n'/, }\", not \"$start, $exit_text\""
    local main
    main=$(xdotool search --onlyvisible --pid "$x_tool" 2>/dev/null | head -n 1)
    if [ -n "$main" ]; then
        mkdir -p "$x_shots/$language"
        sleep 0.3  # painted
        x_shot "$language/main-dialog" "$main"
    else
        x_fail "$language: the main dialog has no visible X window"
    fi

    press "$title" "$start" 10 || x_fail "$language: START could not be pressed"
    got=$(read_labels "$caption" 30) || x_fail "$language: no \"$caption\" box"
    want=$(text_of "$language" "$text_id")
    [ "$got" = "$want" ] || x_fail "$language: the box says \"$got\", not \"$want\""
    press "$caption" "$(text_of "$language" IDS_BOX_OK)" 10 ||
        x_fail "$language: the box has no button \"$(text_of "$language" IDS_BOX_OK)\""
    press "$title" "$exit_text" 10 || x_fail "$language: Exit could not be pressed"
    x_wait_exit 10 || x_fail "$language: the tool did not end after Exit"
    [ "$x_tool_status" -eq 0 ] || x_fail "$language: the tool ended with status $x_tool_status"
}

x_accessibility=1
x_start_session
[ -n "$x_bus" ] || x_fail "no accessibility bus"

for language in $RX_LANGUAGES; do
    case $language in
        *_*) locale=$language.UTF-8 ;;
        ja) locale=ja_JP.UTF-8 ;;
        ko) locale=ko_KR.UTF-8 ;;
        *) locale=${language}_${language^^}.UTF-8 ;;
    esac
    check_language "$language" "$locale"
done
for locale in C en_US.UTF-8 nl_NL.UTF-8; do
    check_language en "$locale"
done
echo "PASSED: every language"
