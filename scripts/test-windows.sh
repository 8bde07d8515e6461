#!/usr/bin/env bash
# Cross-builds the Windows program, the simulated HostPortLib.dll (and its
# copy without "UsbDeviceIoControl") and the UI test driver with MinGW-w64,
# then runs the Windows tests: the built files with the cross binutils and
# the program end to end under Wine. Build folder: build-win/ (or $1).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build-win}

echo "== Windows cross build ($build)"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRX_WERROR=ON \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchain-mingw-x86_64.cmake"
cmake --build "$build" -j "$(nproc)" --target \
    rx8140kt-sensor-adjust hostport_sim_win32_complete hostport_sim_win32_no_ioctl ui_driver hostport_dll_check

echo "== Windows tests"
"$root/tests/windows/run_tests.sh" "$build"
