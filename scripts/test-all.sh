#!/usr/bin/env bash
# Builds and runs every test: the native build with warnings as errors, the
# same under AddressSanitizer and UndefinedBehaviorSanitizer, and the Windows
# build under Wine. Build folders: build/, build-asan/ and the Windows script's own.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

"$root/scripts/install-deps.sh"

jobs=$(nproc)
failed=()

run_native() {
  local dir=$1; shift
  cmake -S "$root" -B "$root/$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRX_WERROR=ON "$@"
  cmake --build "$root/$dir" -j "$jobs"
}

echo "== native build and tests"
if run_native build; then
  ctest --test-dir "$root/build" --output-on-failure -j "$jobs" || failed+=("native tests")
else
  failed+=("native build")
fi

echo "== sanitizer build and tests"
if run_native build-asan -DRX_SANITIZE=ON; then
  # The real-window runs are left to the plain build.
  ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -LE e2e || failed+=("sanitizer tests")
else
  failed+=("sanitizer build")
fi

if [ -x "$root/scripts/test-windows.sh" ]; then
  echo "== Windows build and tests under Wine"
  "$root/scripts/test-windows.sh" || failed+=("Windows tests")
fi

if [ ${#failed[@]} -ne 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "All tests passed."
