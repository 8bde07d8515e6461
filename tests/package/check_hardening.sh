#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR and runs hardening-check on every
# program and library it installs.
#   check_hardening.sh BUILD_DIR SCRATCH_DIR
set -u
if [ $# -ne 2 ]; then
    echo "usage: $0 BUILD_DIR SCRATCH_DIR" >&2
    exit 2
fi
build=$1 scratch=$2
if ! command -v hardening-check >/dev/null 2>&1; then
    echo "SKIPPED: hardening-check (devscripts) is not installed"
    exit 77
fi
rm -rf "$scratch"
DESTDIR=$scratch cmake --install "$build" --prefix /usr/local >/dev/null ||
    { echo "FAILED: the install step failed" >&2; exit 1; }
files=()
while IFS= read -r -d '' file; do
    [ "$(head -c 4 "$file")" = $'\x7fELF' ] && files+=("$file")
done < <(find "$scratch" -type f -print0)
[ ${#files[@]} -ge 3 ] || { echo "FAILED: only ${#files[@]} programs and libraries installed" >&2; exit 1; }
# Control-flow protection is not asked for: Debian 12's C start files lack
# its property, so no program there links with it. Nor is branch protection
# (Debian 13's check asks for it, an AArch64 feature: on x86-64 even
# /usr/bin/ls fails it).
skip=(--nocfprotection)
hardening-check --help 2>&1 | grep -q -- --nobranchprotection && skip+=(--nobranchprotection)
hardening-check "${skip[@]}" "${files[@]}" || { echo "FAILED: hardening-check" >&2; exit 1; }
