#!/usr/bin/env bash
# Builds the tool and opens it on the simulated printer.
#
#   scripts/demo.sh [scenario]   open the tool; the printer behaves as the
#                                scenario says (default: success)
#   scripts/demo.sh --list       name the scenarios
#
# Installs what is missing first (scripts/install-deps.sh demo: no test
# tools). Build folder: build-demo/ (the tool without its tests), or
# $RX_BUILD_DIR. The simulated printer writes what crosses the
# interface library to <build>/demo-trace.txt (or $HOSTPORT_SIM_TRACE).
# Exit codes: 0 the tool ran, 1 a failed build or an unknown scenario,
# 2 no display, 64 wrong arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${RX_BUILD_DIR:-build-demo}
case $build in /*) ;; *) build=$root/$build ;; esac

usage() {
  echo "usage: scripts/demo.sh [scenario]    open the tool on the simulated printer (default: success)"
  echo "       scripts/demo.sh --list        name the scenarios"
}

list=0
scenario=success
case $# in
  0) ;;
  1)
    case $1 in
      --list) list=1 ;;
      -h | --help) usage; exit 0 ;;
      -*) usage >&2; exit 64 ;;
      *) scenario=$1 ;;
    esac
    ;;
  *) usage >&2; exit 64 ;;
esac

"$root/scripts/install-deps.sh" demo

echo "== building in $build"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" --target hostport_sim hostport-sim-scenarios
scenarios=$build/hostport/sim/hostport-sim-scenarios

if [ $list -eq 1 ]; then
  "$scenarios"
  exit 0
fi
if ! "$scenarios" "$scenario"; then
  echo "List them with: scripts/demo.sh --list" >&2
  exit 1
fi

if ! cmake --build "$build" --target help | grep -q '^rx8140kt-sensor-adjust:'; then
  echo "The build has no rx8140kt-sensor-adjust target (is Qt 6 installed? qt6-base-dev)." >&2
  exit 1
fi
cmake --build "$build" --target rx8140kt-sensor-adjust
tool=$(find "$build/src/app" -maxdepth 1 -type f -name rx8140kt-sensor-adjust -perm -u+x | head -n 1)
if [ -z "$tool" ]; then
  echo "The tool was built but not found under $build/src/app." >&2
  exit 1
fi

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: neither DISPLAY nor WAYLAND_DISPLAY is set, so the tool's window cannot open." >&2
  echo "Run this from a terminal of a desktop session (or over ssh -X)." >&2
  exit 2
fi

trace=${HOSTPORT_SIM_TRACE:-$build/demo-trace.txt}
echo "== opening the tool on the simulated printer, scenario '$scenario'"
echo "   Press START; Exit closes the tool. Only one copy runs at a time: a second one ends at once."
echo "   The exchanges are written to $trace"
export LD_LIBRARY_PATH=$build/hostport/sim${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}
export HOSTPORT_SIM=$scenario
export HOSTPORT_SIM_TRACE=$trace
exec "$tool"
