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
# number of processors). A lane's log is printed when it fails. Each lane
# leaves its cases as JUnit XML in build-logs/junit/<lane>/ (ctest's own,
# and scripts/junit.py's from the Wine suite, the package test and the fuzz
# runner); the last line counts them, "N passed, M failed", with the failed
# ones named before it and the skipped ones counted apart. A lane that
# fails before it has a failed case counts as one.
# RX_SKIP_DEPS=1 leaves out the install step (scripts/install-deps.sh).
set -uo pipefail
cd "$(dirname "$0")/.."
root=$PWD

if [ "${RX_SKIP_DEPS:-0}" != 1 ]; then
  "$root/scripts/install-deps.sh" || exit 1
fi

jobs=${RX_JOBS:-$(nproc)}
logs=$root/build-logs
mkdir -p "$logs"
rm -rf "$logs/junit"

# The two Linux builds run their long tests beside the build, so little
# is left after it: they yield the processors to the Windows and package
# builds, whose tests take longer once they are built.
linux_nice=6

# Builds <dir> and runs its tests but those whose labels match <exclude>:
# the programs of the tests labelled "long" (they wait in real time) are
# built first and those tests run beside the rest of the build. The build
# runs at <niceness>. The cases go to $RX_JUNIT_DIR/long.xml and rest.xml.
build_and_test() {  # dir niceness exclude
  local dir=$1 niceness=$2 exclude=$3 long status long_status
  nice -n "$niceness" cmake --build "$dir" -j "$jobs" --target long_test_programs || return 1
  ctest --test-dir "$dir" --output-on-failure -j "$jobs" -L long ${exclude:+-LE "$exclude"} \
    --output-junit "$RX_JUNIT_DIR/long.xml" >"$dir/long-tests.log" 2>&1 &
  long=$!
  nice -n "$niceness" cmake --build "$dir" -j "$jobs" && echo "(built after $SECONDS s)" &&
    ctest --test-dir "$dir" --output-on-failure -j "$jobs" -LE "long${exclude:+|$exclude}" \
      --output-junit "$RX_JUNIT_DIR/rest.xml"
  status=$?
  wait "$long"
  long_status=$?
  echo "---- the tests labelled long, run beside the build"
  cat "$dir/long-tests.log"
  [ $status -eq 0 ] && [ $long_status -eq 0 ]
}

lane_native() {
  # The release optimisation, whose warnings differ, without the debug
  # information that the tests do not need and that costs a third of the build.
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DRX_WERROR=ON \
      -DCMAKE_C_FLAGS_RELEASE="-O2 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELEASE="-O2 -DNDEBUG" &&
    build_and_test "$root/build" "$linux_nice" ""
}

lane_asan() {
  # Unoptimised with line tables: a third of the optimised build's time, and
  # the sanitizers' reports still name the lines. The real-window tests
  # (label e2e) are left to the native lane.
  cmake -S "$root" -B "$root/build-asan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DRX_WERROR=ON \
      -DRX_SANITIZE=ON -DCMAKE_C_FLAGS_DEBUG="-O0 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O0 -g1" &&
    ASAN_OPTIONS=verify_asan_link_order=0:detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
      build_and_test "$root/build-asan" "$linux_nice" e2e
}

lane_windows() {
  RX_JOBS=$jobs "$root/scripts/test-windows.sh"
}

# The fuzzers run for a set time whatever processor time they get: they take
# what the builds leave.
lane_fuzz() {
  RX_JOBS=$jobs RX_FUZZ_NICE=19 "$root/fuzz/run.sh" "$root/build-fuzz" "${RX_FUZZ_SECONDS:-30}"
}

# The installed packages are hidden from the tests of a missing library, so
# this lane runs beside the others. Status 77: skipped (not root). The
# machine's setting of the printer's USB IDs, which the lane sets and
# purges, is read by the programs that the other Linux lanes run: it waits
# for their end (<lane>.ended) before it touches the setting.
lane_package() {
  local lane waits=()
  for lane in native asan fuzz; do
    [[ " ${lanes[*]} " == *" $lane "* ]] && waits+=("$logs/$lane.ended")
  done
  RX_PACKAGE_WAIT_FOR="${waits[*]}" "$root/tests/package/package_test.sh" "$jobs"
}

lanes=(native asan windows)
[ -x "$root/fuzz/run.sh" ] && lanes+=(fuzz)
[ -x "$root/tests/package/package_test.sh" ] && lanes+=(package)

declare -A pids
rm -f "$logs"/*.ended
start=$SECONDS
for lane in "${lanes[@]}"; do
  echo "== $lane: started (log: build-logs/$lane.log)"
  # The lane's processor time (user and system of it and the processes it
  # waits for; a daemon such as a wineserver is not counted) goes to
  # <lane>.cpu beside its wall time in <lane>.seconds.
  # Its cases, as JUnit XML, go to build-logs/junit/<lane>/.
  export RX_JUNIT_DIR=$logs/junit/$lane
  mkdir -p "$RX_JUNIT_DIR"
  { TIMEFORMAT=%U+%S; { time "lane_$lane" 2>&3; } 3>&2 2>"$logs/$lane.time"; status=$?
    echo $((SECONDS - start)) >"$logs/$lane.seconds"
    awk -F+ '{ printf "%.0f\n", $1 + $2 }' "$logs/$lane.time" >"$logs/$lane.cpu"; rm -f "$logs/$lane.time"
    : >"$logs/$lane.ended"
    exit $status; } >"$logs/$lane.log" 2>&1 &
  pids[$lane]=$!
done

# What a lane's JUnit files hold: "<passed> <failed> <skipped>" on the
# first line, then the failed cases, one a line, named "<lane>: <case>".
lane_cases() {  # lane
  local files=("$logs/junit/$1"/*.xml)
  [ -e "${files[0]}" ] || { echo 0 0 0; return; }
  python3 "$root/scripts/junit.py" count "$1" "${files[@]}"
}

failed=()
total_passed=0
total_failed=0
total_skipped=0
failed_cases=()
for lane in "${lanes[@]}"; do
  wait "${pids[$lane]}"
  status=$?
  { read -r lane_passed lane_failed lane_skipped; mapfile -t lane_failed_cases; } < <(lane_cases "$lane")
  # A lane that failed before its cases ran (a build, a configure step)
  # counts as one failed case.
  if [ $status -ne 0 ] && [ $status -ne 77 ] && [ "$lane_failed" -eq 0 ]; then
    lane_failed=1
    lane_failed_cases=("$lane: the lane itself (build or set-up; see its log)")
  elif [ $status -eq 0 ] && [ $((lane_passed + lane_failed + lane_skipped)) -eq 0 ]; then
    # Passed without a case: its runner wrote no JUnit file.
    status=1
    lane_failed=1
    lane_failed_cases=("$lane: no case recorded in build-logs/junit/$lane/")
  fi
  total_passed=$((total_passed + lane_passed))
  total_failed=$((total_failed + lane_failed))
  total_skipped=$((total_skipped + lane_skipped))
  failed_cases+=("${lane_failed_cases[@]}")
  if [ $status -eq 0 ]; then
    echo "== $lane: passed ($(cat "$logs/$lane.seconds") s, $(cat "$logs/$lane.cpu") s of processor time)"
  elif [ $status -eq 77 ]; then
    echo "== $lane: skipped: $(grep -m 1 '^SKIPPED' "$logs/$lane.log")"
  else
    echo "== $lane: FAILED ($(cat "$logs/$lane.seconds") s); its log follows"
    sed 's/^/    /' "$logs/$lane.log" | tail -n 400
    failed+=("$lane")
  fi
done

if [ ${#failed[@]} -ne 0 ]; then
  echo "FAILED: ${failed[*]} (logs in build-logs/); the failed cases:"
  printf '    %s\n' "${failed_cases[@]}"
else
  echo "All tests passed in $((SECONDS - start)) s."
fi
[ "$total_skipped" -eq 0 ] || echo "($total_skipped skipped, not counted below: see the lanes' JUnit files)"
echo "$total_passed passed, $total_failed failed"
[ ${#failed[@]} -eq 0 ]
