#!/usr/bin/env bash
# A successful run of the real tool on the simulated printer with zero
# latency, in a private X server, repeated; prints the figures, asserts
# nothing.
#   bench/run.sh [BUILD_DIR] [RUNS]     defaults: build-bench (Release), 5
# Figures (median of the runs, with the range):
#   - the run's wall time, from the library's first call to the reply that
#     ends it (vM off), set against the pauses the protocol itself demands:
#     50 ms per status query, 500 ms between queries and between sensor
#     polls, 1000 ms before the read-back; the difference is the tool's own
#     overhead;
#   - the time from START to the outcome box mapped, set against the same
#     pauses, and from the last exchange (the reply to vM off) to the box
#     mapped: how long the tool keeps the user waiting for the outcome; the
#     latter also from as many runs with the window manager stopped, where
#     the box maps as the tool asks: the tool's own part of that wait;
#   - the CPU time the tool spends from START to the box shown, a time it
#     spends mostly waiting (it should sleep, not spin);
#   - the time from starting the process to its window mapped;
#   - the peak memory (maximum resident set).
# Window mappings and trace writes are timed by tests/e2e/x_probe.cpp
# (BENCH_PROBE names another build of it, e.g. to measure an older tree).
# Needs Xvfb, openbox, xdotool, GNU time (/usr/bin/time), Xlib and XFixes.
set -u
cd "$(dirname "$0")/.."
root=$PWD
build=${1:-build-bench}
runs=${2:-5}
case $build in /*) ;; *) build=$root/$build ;; esac

if [ ! -x /usr/bin/time ]; then
    echo "GNU time is missing (Debian package: time)" >&2
    exit 1
fi
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null || exit 1
fi
targets=(rx8140kt-sensor-adjust hostport_sim rx_resource_texts)
[ -n "${BENCH_PROBE:-}" ] || targets+=(x_probe)
cmake --build "$build" --target "${targets[@]}" >/dev/null || {
    echo "build failed in $build" >&2
    exit 1
}
probe=${BENCH_PROBE:-$build/tests/e2e/x_probe}

x_tool_path=$build/src/app/rx8140kt-sensor-adjust
x_library_dir=$build/hostport/sim
x_shots=$build/screenshots
x_case=bench
# The session reads the dialogs' captions from the build's texts.
export RX_RESOURCE_TEXTS=$build/generated/resource_texts.sh
. "$root/tests/e2e/x_session.sh"

now_ms() { echo $(($(date +%s%N) / 1000000)); }
now_ns() { date +%s%N; }

# Starts the probe that waits for a window titled $1 to be mapped (and
# notes the trace's last write before it); its output in $2.
watch_map() {
    "$probe" map-time 60 "$1" "$x_trace" >"$2" 2>>"$x_work/probe.err" &
    watcher=$!
}
# Waits for the probe, which has written "MAPPED_NS LAST_WRITE_NS".
mapped() {
    wait "$watcher" || x_fail "the probe saw no \"$1\" window"
}

# Polls (without xdotool's coarse --sync) until a visible window's title
# matches; prints its id. Bounded by SECONDS.
window_now() {
    local deadline=$(($(now_ms) + $2 * 1000)) window
    while [ "$(now_ms)" -lt "$deadline" ]; do
        window=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
        [ -n "$window" ] && { echo "$window"; return 0; }
    done
    return 1
}

# CPU time of a process and all its threads, in microseconds.
cpu_us() {
    local pid=$1 total=0 task ns ticks
    for task in /proc/"$pid"/task/*; do
        if read -r ns _ <"$task/schedstat" 2>/dev/null; then
            total=$((total + ns / 1000))
        else
            ticks=$(awk '{ print $14 + $15 }' "$task/stat" 2>/dev/null || echo 0)
            total=$((total + ticks * 1000000 / $(getconf CLK_TCK)))
        fi
    done
    echo "$total"
}

# Event timestamps of the trace, milliseconds.
trace_time() { grep -E "^ *[0-9.]+  $1" "$x_trace" | awk 'NR == 1 { print $1 }'; }
trace_count() { grep -Ec "^ *[0-9.]+  $1" "$x_trace"; }

# Runs the tool $1 times, a line of figures per run to file $2.
bench_runs() {
    local run
    : >"$2"
    for run in $(seq 1 "$1"); do
        x_tool_wrapper=(/usr/bin/time -f "%M" -o "$x_work/time.$run")
        watch_map "$x_title" "$x_work/main.map"
        launched=$(now_ns)
        x_start_tool success HOSTPORT_SIM_REPLY_MS=0 HOSTPORT_SIM_RESTART_MS=0
        main=$(window_now "^$x_title\$" 20) || x_fail "the main dialog did not appear"
        mapped "$x_title"
        read -r shown _ <"$x_work/main.map"
        tool_pid=$(cat /proc/"$x_tool"/task/"$x_tool"/children 2>/dev/null | awk '{ print $1 }')
        [ -n "$tool_pid" ] || x_fail "cannot find the tool's process"
        x_focus "$main" || x_fail "cannot activate the main dialog"
        sleep 0.1
        watch_map Result "$x_work/box.map"
        sleep 0.1  # the probe is watching
        cpu_before=$(cpu_us "$tool_pid")
        pressed=$(now_ns)
        xdotool key --clearmodifiers Return
        box=$(window_now '^(Error|Result)$' 60) || x_fail "no box after START"
        cpu_after=$(cpu_us "$tool_pid")
        mapped Result
        read -r boxed replied <"$x_work/box.map"
        [ "$replied" -gt 0 ] || x_fail "the probe saw no trace write before the box"
        [ "$(xdotool getwindowname "$box")" = Result ] || x_fail "the run did not succeed"
        grep -q 'read vM 6/6  E4 76 4D 00' "$x_trace" || x_fail "no vM off in the trace"
        first=$(trace_time 'SetVenderID')
        last=$(grep -E '^ *[0-9.]+  read vM 6/6  E4 76 4D 00' "$x_trace" | awk '{ t = $1 } END { print t }')
        queries=$(trace_count 'write GD0 ')
        polls=$(trace_count 'write a67C ')
        pauses=$((50 * queries + 500 * (queries - 1) + 500 * (polls - 1) + 1000))
        x_press "$box" Return || x_fail "cannot close the box"
        x_wait_trace 'close PIPE01' 10 || x_fail "the pipes were not closed"
        x_press "$main" Escape || x_fail "cannot press Escape"
        x_wait_exit 10 || x_fail "the tool did not end"
        rss=$(tail -n 1 "$x_work/time.$run")
        awk -v f="$first" -v l="$last" -v p="$pauses" -v q="$queries" -v s="$polls" \
            -v c="$((cpu_after - cpu_before))" -v w="$((shown - launched))" -v b="$((boxed - pressed))" -v r="$rss" \
            -v d="$((boxed - replied))" \
            'BEGIN { printf "%.3f %d %.3f %.3f %.1f %.1f %d %d %d %.1f %.2f\n",
                     l - f, p, l - f - p, c / 1000, w / 1e6, b / 1e6, r, q, s, b / 1e6 - p, d / 1e6 }' \
            >>"$2"
        rm -f "$x_trace"
    done
}

x_start_session
results=$x_work/results
bench_runs "$runs" "$results"
# The same without a window manager: the box maps as soon as the tool asks,
# so this is the tool's own part of the wait for the box.
x_stop_window_manager
bench_runs "$runs" "$x_work/unmanaged"

# Median and range of column N of the results (or of file $2).
stat() {
    sort -g -k "$1,$1" "${2:-$results}" | awk -v n="$1" '
        { v[NR] = $n }
        END { m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
              printf "%s %s %s", m, v[1], v[NR] }'
}
row() {  # label, column, unit, decimals[, file]
    stat "$2" "${5:-}" | awk -v label="$1" -v unit="$3" -v d="$4" '
        { printf "  %-44s %10.*f %-4s (%.*f to %.*f)\n", label, d, $1, unit, d, $2, d, $3 }'
}

read -r _ _ _ _ _ _ _ queries polls _ _ < <(tail -n 1 "$results")
echo "Successful run on the simulated printer, zero latency; median of $runs runs (range)"
row "run, first library call to the last reply" 1 ms 1
row "pauses the protocol demands" 2 ms 0
echo "    ($queries status queries, $polls sensor polls, the pause before the read-back)"
row "the tool's own overhead (the difference)" 3 ms 1
row "START pressed to the box mapped" 6 ms 1
row "  less the pauses" 10 ms 1
row "last exchange (vM off reply) to the box mapped" 11 ms 2
row "  the same without a window manager" 11 ms 2 "$x_work/unmanaged"
row "CPU time of the tool, START to the box" 4 ms 1
awk '{ printf "%f\n", $4 / ($6 > 0 ? $6 : 1) * 100 }' "$results" | sort -g |
    awk '{ v[NR] = $1 } END { printf "  %-44s %10.2f %%\n", "  as a share of that time", v[int((NR + 1) / 2)] }'
row "process started to the window mapped" 5 ms 1
stat 7 | awk '{ printf "  %-44s %10.1f MiB  (%.1f to %.1f)\n", "peak memory (maximum resident set)", $1 / 1024, $2 / 1024, $3 / 1024 }'
