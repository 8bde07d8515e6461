#!/usr/bin/env bash
# Cross-builds everything for 32-bit (i686) and 64-bit (x86_64) Windows with
# MinGW-w64: the programs, the simulated HostPortLib.dll (and its copies
# without "UsbDeviceIoControl" and without "SetVenderID") and the test
# programs, then runs the whole Windows test suite on each build with the
# library of its own architecture, the two side by side. One Wine prefix,
# made while the builds run, is the start of every Wine session of both.
#
# usage: test-windows.sh [32-bit build folder [64-bit build folder]]
#        (default build-win32/ and build-win64/)
# RX_JOBS limits the build jobs (of both builds together); RX_WINE_JOBS sets
# the Wine sessions of each suite.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
b32=${1:-$root/build-win32}
b64=${2:-$root/build-win64}
jobs=${RX_JOBS:-$(nproc)}
[ "$jobs" -ge 1 ] 2>/dev/null || jobs=1
# The cases mostly wait: two sessions a suite even on two processors, two
# for every three processors beyond, up to 10 (on 15 processors the suites
# then take about as long as their longest case, some 50 s).
wine_jobs=$(((jobs * 2 + 2) / 3))
[ "$wine_jobs" -lt 2 ] && wine_jobs=2
[ "$wine_jobs" -gt 10 ] && wine_jobs=10
export RX_WINE_JOBS=${RX_WINE_JOBS:-$wine_jobs}

# Optimised, with line tables only (-g1): enough for the backtrace of a
# crash under Wine, a tenth less build time than full debug information.
build() {  # folder architecture
    mkdir -p "$1"
    cmake -S "$root" -B "$1" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRX_WERROR=ON \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
        -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-$2.cmake" >"$1/configure.log" 2>&1 ||
        { cat "$1/configure.log"; return 1; }
    cmake --build "$1" -j "$(((jobs + 1) / 2))"
}

. "$root/tests/windows/wine_session.sh"
mkdir -p "$b32"
b32=$(cd "$b32" && pwd)
scratch=$(mktemp -d "$b32/wine-prefix.XXXXXX")
# An interrupted run also ends the prefix's display and wineserver.
trap 'kill "$prefix_pid" 2>/dev/null; wait; WINEPREFIX=$scratch/prefix wineserver -k 2>/dev/null
      wine_display_stop "$scratch"; rm -rf "$scratch"' EXIT
prefix_pid=

echo "== Wine prefix (while the builds run)"
wine_prefix_make "$scratch" >"$scratch/make.log" 2>&1 &
prefix_pid=$!

echo "== Windows cross builds ($b32, $b64), side by side"
build "$b32" i686 >"$scratch/build32.log" 2>&1 &
build32_pid=$!
build "$b64" x86_64 >"$scratch/build64.log" 2>&1 &
build64_pid=$!
built=1
wait "$build32_pid" || { cat "$scratch/build32.log"; echo "FAILED: the 32-bit build"; built=0; }
wait "$build64_pid" || { cat "$scratch/build64.log"; echo "FAILED: the 64-bit build"; built=0; }
[ "$built" -eq 1 ] || exit 1
b64=$(cd "$b64" && pwd)
echo "(builds done after $SECONDS s)"

if ! wait "$prefix_pid"; then
    echo "FAILED: cannot make the Wine prefix:"
    cat "$scratch/make.log"
    exit 1
fi
export RX_WINE_PREFIX=$scratch/prefix
echo "(prefix ready after $SECONDS s)"

echo "== Windows tests, 32 and 64 bits side by side"
"$root/tests/windows/run_tests.sh" --other "$b64" "$b32" >"$scratch/win32.log" 2>&1 &
p32=$!
"$root/tests/windows/run_tests.sh" --other "$b32" "$b64" >"$scratch/win64.log" 2>&1 &
p64=$!
status=0
wait "$p32" || status=1
echo "---- 32-bit build ($b32)"
cat "$scratch/win32.log"
wait "$p64" || status=1
echo "---- 64-bit build ($b64)"
cat "$scratch/win64.log"
[ "$status" -eq 0 ] && echo "Windows tests passed (32 and 64 bits) in $SECONDS s." ||
    echo "FAILED: Windows tests ($SECONDS s)"
exit "$status"
