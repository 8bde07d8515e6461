#!/usr/bin/env bash
# Builds and runs every test. Independent lanes run side by side, each into
# a log of its own under build-logs/:
#   native    the native build with warnings as errors, all of ctest
#   asan      the same under AddressSanitizer and UndefinedBehaviorSanitizer
#             (the real-window runs, labelled e2e, are left to the plain build)
#   windows   the 32- and 64-bit Windows builds and their tests under Wine
#   fuzz      the fuzz targets, each for a bounded time, on their corpus
#   package   the Debian packages built, installed, run and purged (as root)
# RX_JOBS limits the parallel jobs of each build and test run (default: the
# number of processors). A lane's log is printed when it fails.
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

"$root/scripts/install-deps.sh" || exit 1

jobs=${RX_JOBS:-$(nproc)}
logs=$root/build-logs
mkdir -p "$logs"
install_lock=$logs/install.lock

lane_native() {
  # The release optimisation, whose warnings differ, without the debug
  # information that the tests do not need and that costs a third of the build.
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRX_WERROR=ON \
      -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" &&
    cmake --build "$root/build" -j "$jobs" &&
    RX_INSTALL_LOCK=$install_lock ctest --test-dir "$root/build" --output-on-failure -j "$jobs"
}

lane_asan() {
  # Unoptimised with line tables: a third of the optimised build's time, and
  # the sanitizers' reports still name the lines.
  cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRX_WERROR=ON \
      -DRX_SANITIZE=ON -DCMAKE_C_FLAGS_DEBUG="-O0 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" &&
    cmake --build "$root/build-asan" -j "$jobs" &&
    ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      RX_INSTALL_LOCK=$install_lock ctest --test-dir "$root/build-asan" --output-on-failure -j "$jobs" -LE e2e
}

lane_windows() {
  RX_JOBS=$jobs "$root/scripts/test-windows.sh"
}

lane_fuzz() {
  RX_JOBS=$jobs "$root/fuzz/run.sh" "$root/build-fuzz" "${RX_FUZZ_SECONDS:-30}"
}

# The package lane installs its packages while it holds this lock; the tests
# of a missing library, which would find the installed one, hold it shared.
# Status 77: skipped (not root).
lane_package() {
  RX_INSTALL_LOCK=$install_lock "$root/tests/package/package_test.sh" "$jobs"
}

lanes=(native asan windows)
[ -x "$root/fuzz/run.sh" ] && lanes+=(fuzz)
[ -x "$root/tests/package/package_test.sh" ] && lanes+=(package)

declare -A pids
start=$SECONDS
for lane in "${lanes[@]}"; do
  echo "== $lane: started (log: build-logs/$lane.log)"
  { "lane_$lane"; status=$?; echo $((SECONDS - start)) >"$logs/$lane.seconds"; exit $status; } \
    >"$logs/$lane.log" 2>&1 &
  pids[$lane]=$!
done

failed=()
for lane in "${lanes[@]}"; do
  wait "${pids[$lane]}"
  status=$?
  if [ $status -eq 0 ]; then
    echo "== $lane: passed ($(cat "$logs/$lane.seconds") s)"
  elif [ $status -eq 77 ]; then
    echo "== $lane: skipped: $(grep -m 1 '^SKIPPED' "$logs/$lane.log")"
  else
    echo "== $lane: FAILED ($(cat "$logs/$lane.seconds") s); its log follows"
    sed 's/^/    /' "$logs/$lane.log" | tail -n 400
    failed+=("$lane")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]} (logs in build-logs/)"
  exit 1
fi
echo "All tests passed in $((SECONDS - start)) s."
