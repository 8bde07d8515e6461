#!/bin/sh
# Runs a test program on the emulated bus (umockdev-wrapper preloads
# umockdev). ASan must not insist on coming first among the libraries: the
# preload comes before it.
#   run_emulated.sh UMOCKDEV_WRAPPER PROGRAM [ARG...]
# A run that ends on the sanitizer runtime's own check at a thread's start
# (GCC 14's libsanitizer under the preload: "CHECK failed" in
# ThreadRegistry::StartThread, before any test code runs in that thread) is
# made once more, and said so; any other failure stands.
set -u
wrapper=$1
shift
out=$(mktemp) || exit 1
trap 'rm -f "$out"' EXIT
for attempt in 1 2; do
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 "$wrapper" "$@" >"$out" 2>&1
    status=$?
    if [ $status -ne 0 ] && [ $attempt -eq 1 ] && grep -q "AddressSanitizer: CHECK failed" "$out" &&
        grep -q "ThreadRegistry::StartThread" "$out"; then
        sed 's/^/(first run) /' "$out" >&2
        echo "run_emulated.sh: the sanitizer runtime failed its own check at a thread's start; running once more" >&2
        continue
    fi
    break
done
cat "$out"
exit $status
