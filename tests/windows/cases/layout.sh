# The string table and the dialog templates: those the executable carries,
# and the live dialogs the Win32 backend builds from them, against the
# resource scripts they come from (read through windres, which evaluates
# their identifiers and style expressions).

resource_scripts=$here/../../src/app/res

# The string tables and dialogs of windres's rc output, memory flags
# dropped: one line each, led by its LANGUAGE, in sorted order (the order
# windres lists them in differs between one script and the executable).
string_and_dialog_blocks() {
    awk '/^LANGUAGE / { language = $0 }
         /^[0-9]+ DIALOGEX|^STRINGTABLE/ { on = 1; block = language }
         on { sub(/ MOVEABLE PURE DISCARDABLE/, ""); block = block " | " $0 }
         on && /^END/ { on = 0; print block }' | sort
}

case_resources_match_scripts() {
    local carried scripts
    carried=$("$windres" -i "$exe" -O rc 2>&1 | string_and_dialog_blocks)
    # English, then every language's script.
    scripts=$(for f in "$resource_scripts"/dialogs.rc "$resource_scripts"/strings.rc "$resource_scripts"/lang/*.rc; do
        "$windres" -i "$f" -O rc 2>&1
    done | string_and_dialog_blocks)
    [ -n "$scripts" ] || { fail "windres reads no string table or dialog from the scripts"; return; }
    [ "$carried" == "$scripts" ] ||
        fail "the executable's string table or dialogs differ from the scripts: $(diff <(echo "$scripts") <(echo "$carried") | grep '^[<>]' | head -n 8 | tr '\n' ' ')"
}

WS_VISIBLE=0x10000000
WS_CLIPSIBLINGS=0x04000000
DS_3DLOOK=0x4
DS_MODALFRAME=0x80
WS_EX_DLGMODALFRAME=0x1
WS_EX_NOPARENTNOTIFY=0x4
WS_EX_WINDOWEDGE=0x100
WS_EX_STATICEDGE=0x20000
WS_EX_CONTROLPARENT=0x10000
SS_TYPEMASK=0x1F
SS_ICON=0x3
SS_SUNKEN=0x1000

# Dialog <id> of dialogs.rc as `ui_driver layout` prints the live dialog,
# with what the dialog manager adds: the dialog is visible, clips its
# siblings, has the 3D look, a window edge and is a control parent (with a
# modal frame for DS_MODALFRAME); every control has WS_EX_NOPARENTNOTIFY, a
# sunken static also the static edge; an icon static takes the size of the
# icon, $layout_icon_px (default 32) pixels square. Sets font_points and
# font_face from its FONT.
expected_layout() {  # id
    local line in=0 style=0 exstyle=0 cx=0 cy=0 caption=""
    local re_control='^  CONTROL (.*), (-?[0-9]+), "([A-Z]+)", (0x[0-9a-f]+), ([0-9]+), ([0-9]+), ([0-9]+), ([0-9]+)(, (0x[0-9a-f]+))?$'
    local re_font='^FONT ([0-9]+), "(.*)"$'
    while IFS= read -r line; do
        if [ $in -eq 0 ]; then
            [[ $line =~ ^$1\ DIALOGEX\ .*\ ([0-9]+),\ ([0-9]+)$ ]] || continue
            in=1 cx=${BASH_REMATCH[1]} cy=${BASH_REMATCH[2]}
            continue
        fi
        case $line in
            STYLE\ *) style=${line#STYLE } ;;
            EXSTYLE\ *) exstyle=${line#EXSTYLE } ;;
            CAPTION\ *) caption=${line#CAPTION } ;;
            FONT\ *)
                [[ $line =~ $re_font ]] && font_points=${BASH_REMATCH[1]} font_face=${BASH_REMATCH[2]} ;;
            BEGIN)
                local extra=$((WS_EX_WINDOWEDGE | WS_EX_CONTROLPARENT))
                ((style & DS_MODALFRAME)) && extra=$((extra | WS_EX_DLGMODALFRAME))
                echo "SIZE $cx, $cy"
                printf 'STYLE 0x%x\n' $((style | WS_VISIBLE | WS_CLIPSIBLINGS | DS_3DLOOK))
                printf 'EXSTYLE 0x%x\n' $((exstyle | extra))
                echo "CAPTION $caption"
                ;;
            END) return 0 ;;
            *)
                if [[ ! $line =~ $re_control ]]; then
                    echo "unreadable: $line"
                    continue
                fi
                local text=${BASH_REMATCH[1]} id=${BASH_REMATCH[2]} class=${BASH_REMATCH[3]}
                local cstyle=${BASH_REMATCH[4]} x=${BASH_REMATCH[5]} y=${BASH_REMATCH[6]}
                local w=${BASH_REMATCH[7]} h=${BASH_REMATCH[8]} cex=${BASH_REMATCH[10]:-0}
                cex=$((cex | WS_EX_NOPARENTNOTIFY))
                if [ "$class" = STATIC ] && (((cstyle & SS_TYPEMASK) == SS_ICON)); then
                    text=ICON w=${layout_icon_px:-32}px h=${layout_icon_px:-32}px
                elif [ "$class" = STATIC ] && ((cstyle & SS_SUNKEN)); then
                    cex=$((cex | WS_EX_STATICEDGE))
                fi
                printf 'CONTROL %s, %s, "%s", %s, %s, %s, %s, %s, 0x%x\n' \
                    "$text" "$id" "$class" "$cstyle" "$x" "$y" "$w" "$h" "$cex"
                ;;
        esac
    done < <("$windres" -i "$resource_scripts/dialogs.rc" -O rc 2>&1)
    echo "no dialog $1 in dialogs.rc"
}

expect_layout() {  # id caption
    local expected live
    expected=$(expected_layout "$1")
    live=$(drive layout "$2" "$font_points" "$font_face" 5000) || { fail "no dialog \"$2\" to lay out: $live"; return; }
    echo "$live" >"$case_dir/layout-$1.txt"
    [ "$live" == "$expected" ] ||
        fail "dialog $1 differs from dialogs.rc: $(diff <(echo "$expected") <(echo "$live") | grep '^[<>]' | head -n 8 | tr '\n' ' ')"
}

# The main dialog as it opens, the About box over it.
case_live_layout() {
    local font_points font_face
    expected_layout 102 >/dev/null   # the font, for the driver
    prepare_app "$dll_complete"
    start_tool
    expect_idle_main || return
    expect_layout 102 "$TITLE"
    drive syscommand "$TITLE" $IDM_ABOUTBOX >/dev/null
    drive wait About 5000 >/dev/null || { fail "no About box"; return; }
    expected_layout 100 >/dev/null
    expect_layout 100 About
    close_box About
    drive click "$TITLE" 1001 >/dev/null
    expect_tool_ends 10
}

wine_case resources-match-scripts case_resources_match_scripts
wine_case live-layout case_live_layout
