#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in a build folder of their own and runs both
# at once, each for a bounded time, starting from its corpus in
# fuzz/corpus/<target>/. New inputs go to a scratch folder in the build, so
# the kept corpus stays small. A finding fails the script and its input is
# copied into fuzz/corpus/<target>/, where the replay test of the native
# build picks it up.
#
# Usage: fuzz/run.sh [build-dir (default build-fuzz)] [seconds per target (default 30)]
# RX_JOBS limits the build's parallel jobs; RX_FUZZ_NICE sets the niceness
# of the fuzzing runs (default 0).
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
build=${1:-$root/build-fuzz}
seconds=${2:-30}
jobs=${RX_JOBS:-$(nproc)}
targets=(run decode trace)

# The release's clang, else the newest clang-<N> on the machine.
cxx=$(command -v clang++ || ls /usr/bin/clang++-[0-9]* 2>/dev/null | sort -V | tail -n 1)
cc=${cxx%++*}${cxx##*++}
[ -n "$cxx" ] && [ -x "$cc" ] || { echo "fuzz/run.sh: no clang found (scripts/install-deps.sh installs it)" >&2; exit 1; }

mkdir -p "$build"
# A folder configured with another compiler: CMake would reset its cache and
# drop the options below with it.
if [ -f "$build/CMakeCache.txt" ] && ! grep -qx "CMAKE_CXX_COMPILER:[A-Z]*=$cxx" "$build/CMakeCache.txt"; then
  rm -rf "$build/CMakeCache.txt" "$build/CMakeFiles"
fi
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DRX_FUZZ=ON -DRX_BUILD_TESTS=OFF -DRX_WERROR=ON >"$build/configure.log" 2>&1 ||
  { cat "$build/configure.log"; exit 1; }
cmake --build "$build" -j "$jobs" --target "${targets[@]/#/rx_fuzz_}" || exit 1

work=$build/fuzz-work
declare -A pids
for t in "${targets[@]}"; do
  rm -rf "${work:?}/$t"
  mkdir -p "$work/$t/new" "$work/$t/artifacts"
  ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 nice -n "${RX_FUZZ_NICE:-0}" \
    "$build/fuzz/rx_fuzz_$t" -max_total_time="$seconds" -timeout=10 -max_len=4096 \
      -use_value_profile=1 -print_final_stats=1 -artifact_prefix="$work/$t/artifacts/" \
      "$work/$t/new" "$here/corpus/$t" >"$work/$t/log" 2>&1 &
  pids[$t]=$!
done

status=0
junit_cases=()  # for RX_JUNIT_DIR/fuzz.xml (scripts/junit.py)
for t in "${targets[@]}"; do
  if wait "${pids[$t]}"; then
    echo "fuzz $t: no finding in ${seconds} s ($(grep -m1 -o 'stat::number_of_executed_units: [0-9]*' "$work/$t/log" | grep -o '[0-9]*$') inputs)"
    junit_cases+=("passed"$'\t'"$t"$'\t'"$seconds")
    continue
  fi
  status=1
  junit_cases+=("failed"$'\t'"$t"$'\t'"$seconds"$'\t'"finding; see $work/$t/log")
  echo "fuzz $t: FINDING; from its log ($work/$t/log):"
  awk '/fuzz check failed|ERROR: |runtime error/ { on = 1 } on && n++ < 40' "$work/$t/log" | sed 's/^/    /'
  tail -n 12 "$work/$t/log" | sed 's/^/    /'
  for found in "$work/$t/artifacts"/{crash,timeout,oom,leak}-*; do
    [ -f "$found" ] || continue
    cp "$found" "$here/corpus/$t/"
    echo "fuzz $t: input kept as fuzz/corpus/$t/$(basename "$found")"
  done
done
if [ -n "${RX_JUNIT_DIR:-}" ]; then
  printf '%s\n' "${junit_cases[@]}" | python3 "$root/scripts/junit.py" write "$RX_JUNIT_DIR/fuzz.xml" fuzz || status=1
fi
exit $status
