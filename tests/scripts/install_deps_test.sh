#!/usr/bin/env bash
# scripts/install-deps.sh on a machine of fakes: dpkg-query answers from
# $FAKE_MISSING, id from $FAKE_UID, and sudo, apt-get and dpkg only record
# their calls. Root or sudo is asked for only when a package is missing.
#   install_deps_test.sh <install-deps.sh> <work folder>
set -u
script=$1
work=$2
rm -rf "$work"
mkdir -p "$work/bin"
for program in bash env grep; do
    ln -s "$(command -v "$program")" "$work/bin/$program"
done
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/bin/bash
# dpkg-query -W -f=... <package>
for p in $FAKE_MISSING; do [ "$p" = "${!#}" ] && exit 1; done
printf 'install ok installed'
FAKE
# Every locale the languages need is there already.
cat >"$work/bin/locale" <<'FAKE'
#!/bin/bash
printf '%s.utf8\n' en_US de_DE fr_FR es_ES it_IT pt_BR ja_JP zh_CN ko_KR ru_RU nl_NL
FAKE
cat >"$work/bin/id" <<'FAKE'
#!/bin/bash
echo "$FAKE_UID"
FAKE
for program in apt-get dpkg sudo; do
    printf '#!/bin/bash\necho "%s $*" >>"$FAKE_CALLS"\n' "$program" >"$work/bin/$program"
done
# i386 is enabled already; sudo runs its command.
echo '[ "$1" != --print-foreign-architectures ] || echo i386' >>"$work/bin/dpkg"
echo 'exec "$@"' >>"$work/bin/sudo"
chmod +x "$work/bin"/*
mv "$work/bin/sudo" "$work/sudo"

failures=0
# name, uid, missing packages, whether sudo exists, expected status,
# expected calls (an extended regular expression over all of them, each
# ended by ";"), and one that standard error must match ("" for none at all).
check() {
    local name=$1 uid=$2 missing=$3 with_sudo=$4 status=$5 calls=$6 err=$7 got
    rm -f "$work/calls" "$work/err"
    : >"$work/calls"
    if [ "$with_sudo" = yes ]; then ln -sf "$work/sudo" "$work/bin/sudo"; else rm -f "$work/bin/sudo"; fi
    PATH=$work/bin FAKE_UID=$uid FAKE_MISSING=$missing FAKE_CALLS=$work/calls \
        "$work/bin/bash" "$script" >"$work/out" 2>"$work/err"
    got=$?
    if [ "$got" != "$status" ]; then
        echo "$name: status $got, not $status; stderr: $(cat "$work/err")"
        failures=$((failures + 1))
    fi
    local made
    made=$(tr '\n' ';' <"$work/calls")
    if ! [[ $made =~ ^($calls)$ ]]; then
        echo "$name: the calls were \"$made\", not matching \"$calls\""
        failures=$((failures + 1))
    fi
    if { [ -z "$err" ] && [ -s "$work/err" ]; } || { [ -n "$err" ] && ! grep -Eq "$err" "$work/err"; }; then
        echo "$name: standard error \"$(cat "$work/err")\" does not match \"$err\""
        failures=$((failures + 1))
    fi
}

check "nothing missing, no sudo" 1000 "" no 0 "" ""
check "nothing missing, as root" 0 "" no 0 "" ""
check "missing, no sudo" 1000 "cmake weston" no 1 "" "cmake weston missing: run it as root, or install sudo first"
check "missing, with sudo" 1000 "cmake" yes 0 \
    "dpkg --print-foreign-architectures;sudo apt-get .* update -q;apt-get .* update -q;sudo apt-get .* install -y -q --no-install-recommends cmake;apt-get .* install -y -q --no-install-recommends cmake;" \
    ""
check "missing, as root" 0 "cmake wine32:i386" no 0 \
    "dpkg --print-foreign-architectures;apt-get .* update -q;apt-get .* install -y -q --no-install-recommends cmake wine32:i386;" ""
[ "$failures" -eq 0 ]
