#!/usr/bin/env bash
# Without a display the tool says so in one line on standard error and exits
# with status 1: no abort, no core dump.
#   no_display.sh TOOL
set -u

if [ $# -ne 1 ]; then
    echo "usage: $0 TOOL" >&2
    exit 2
fi
tool=$1
work=$(mktemp -d "${TMPDIR:-/tmp}/rx-no-display.XXXXXX") || exit 1
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"

failed=0
# case name | environment of the tool
while IFS='|' read -r name settings; do
    # shellcheck disable=SC2086  # the settings are words on purpose
    env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/runtime" $settings \
        "$tool" >"$work/out" 2>"$work/err" </dev/null
    status=$?
    lines=$(wc -l <"$work/err")
    if [ "$status" -ne 1 ] || [ "$lines" -ne 1 ] || ! grep -q '^rx8140kt-sensor-adjust: no display' "$work/err"; then
        echo "FAILED: $name: status $status, $lines line(s) on standard error:" >&2
        cat "$work/err" >&2
        failed=1
    else
        echo "ok: $name: $(cat "$work/err")"
    fi
done <<'EOF'
nothing set|
an X display nobody serves|DISPLAY=:65001
Wayland without a compositor|QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=rx-no-such-compositor
EOF
exit $failed
