#!/usr/bin/env python3
"""rx8140kt-diag interrupted by real signals on the simulated library.

At each step of a run (the ready wait, the sensor poll, writing, reading
back) a signal ends the command after the safe ending: nothing new goes out
but vM off after vM on and BREBOOT-PRINTER after EWU, one line on standard
error says what interrupted it, and the exit status is 128 + the signal. A
second signal during that ending ends it at once; a safe ending that cannot
finish (a read that hangs) is cut off by its bound.

    interrupted_cli.py <rx8140kt-diag> <folder of the simulated library> <work folder>

Run it with a /run/user of its own (tests/support/own_run_user.sh). The
signals come from here, not from a shell: a background job of a
non-interactive shell starts with SIGINT ignored.
"""
import os
import shutil
import signal
import subprocess
import sys
import time

diag, simlib, work = sys.argv[1:4]
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
failures = []


def fail(text):
    print("FAILED: " + text)
    failures.append(text)


def default_signals():
    for number in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        signal.signal(number, signal.SIG_DFL)


def trace_events(path):
    """The trace's event texts ("write vM 4/4"), without times and bytes."""
    events = []
    try:
        with open(path, encoding="utf-8", errors="replace") as trace:
            for line in trace:
                if line.startswith("#") or not line.strip():
                    continue
                parts = line.split(None, 1)
                events.append(parts[1].split("  ")[0].strip() if len(parts) > 1 else "")
    except FileNotFoundError:
        pass
    return events


def run(name, args, signals, scenario="success", env=None, limit=15.0):
    """Starts the command; each (trigger, occurrence, signal) sends `signal` once the
    trace holds `occurrence` events starting with `trigger`. Returns the exit
    status, the standard error's lines, the events after the first signal and all
    events."""
    trace = os.path.join(work, name + ".trace")
    environment = dict(os.environ, LD_LIBRARY_PATH=simlib, HOSTPORT_SIM=scenario, HOSTPORT_SIM_REPLY_MS="300",
                       HOSTPORT_SIM_RESTART_MS="0")
    environment.pop("HOSTPORT_SIM_TRACE", None)
    environment.pop("HOSTPORT_SIM_REPLAY", None)
    environment.update(env or {})
    process = subprocess.Popen([diag, "--trace", trace] + args, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                               env=environment, preexec_fn=default_signals)
    start = time.monotonic()
    sent_at = None
    seen_before_signal = 0
    pending = list(signals)
    while pending and process.poll() is None and time.monotonic() - start < limit:
        trigger, occurrence, number = pending[0]
        events = trace_events(trace)
        if sum(1 for e in events if e.startswith(trigger)) >= occurrence:
            if sent_at is None:
                sent_at = time.monotonic()
                seen_before_signal = len(events)
            process.send_signal(number)
            pending.pop(0)
        else:
            time.sleep(0.005)
    try:
        _, err = process.communicate(timeout=limit)
    except subprocess.TimeoutExpired:
        process.kill()
        _, err = process.communicate()
        fail(name + ": did not end")
    if pending:
        fail(name + ": the trace never reached " + repr(pending[0][0]))
    events = trace_events(trace)
    took = time.monotonic() - sent_at if sent_at is not None else 0.0
    print("%s: exit %d, %.2f s after the first signal" % (name, process.returncode, took))
    return process.returncode, err.decode(errors="replace").splitlines(), events[seen_before_signal:], events, took


def writes(events):
    return [e.split()[1] for e in events if e.startswith("write ")]


def expect(name, got, want):
    if got != want:
        fail("%s: %r, expected %r" % (name, got, want))


MODE_OFF_AND_RESTART = "the printer was taken out of adjustment mode (vM off) and restarted (BREBOOT-PRINTER)"
RESTART = "the printer was restarted (BREBOOT-PRINTER)"

# name, command, scenario, trigger, occurrence, signal, writes after the signal, summary
cases = [
    ("ready-wait", ["adjust"], "never-ready", "read GD0", 2, signal.SIGTERM, ["BREBOOT-PRINTER"], RESTART),
    ("sensor-poll", ["adjust"], "success", "read a67C", 1, signal.SIGINT, ["vM", "BREBOOT-PRINTER"],
     MODE_OFF_AND_RESTART),
    ("writing", ["adjust"], "success", "read a60E", 1, signal.SIGHUP, ["vM", "BREBOOT-PRINTER"],
     MODE_OFF_AND_RESTART),
    ("reading-back", ["adjust"], "success", "write a66E", 1, signal.SIGTERM, ["vM", "BREBOOT-PRINTER"],
     MODE_OFF_AND_RESTART),
    ("status-wait", ["status", "--wait"], "never-ready", "read GD0", 2, signal.SIGINT, ["BREBOOT-PRINTER"],
     RESTART),
]
for name, args, scenario, trigger, occurrence, number, after, summary in cases:
    status, err, later, events, _ = run(name, args, [(trigger, occurrence, number)], scenario)
    expect(name + " exit status", status, 128 + number)
    expect(name + " writes after the signal", writes(later), after)
    expect(name + " standard error",
           err, ["rx8140kt-diag: interrupted by %s; %s" % (signal.Signals(number).name, summary)])
    if "vM" in after:
        expect(name + " last vM", [e for e in events if e.startswith("write vM")][-1:], ["write vM 4/4"])
    if name == "writing" and any(e.startswith("write a66E") for e in events):
        fail("writing: the values were read back after the signal")

# A second signal during the safe ending (the vM off's reply takes 300 ms) ends it at once.
status, err, later, _, _ = run("second-signal", ["adjust"], [("read a67C", 1, signal.SIGTERM),
                                                            ("write vM", 2, signal.SIGINT)])
expect("second-signal exit status", status, 130)
expect("second-signal writes after the first", writes(later), ["vM"])
expect("second-signal standard error", [line.split(":")[0] for line in err], ["rx8140kt-diag"])
if not err or "SIGINT during the safe ending after SIGTERM: ended at once" not in err[0]:
    fail("second-signal: standard error %r" % err)

# The printer stops answering: the first sensor poll's read hangs for 20 s;
# the bound of the safe ending ends the command long before.
status, err, _, _, took = run("bound", ["adjust"], [("write a67C", 1, signal.SIGTERM)], "stops-answering",
                              {"HOSTPORT_SIM_READ_TIMEOUT_MS": "20000"}, limit=15.0)
expect("bound exit status", status, 143)
if len(err) != 1 or "the safe ending after SIGTERM took longer than 3 s: ended" not in err[0]:
    fail("bound: standard error %r" % err)
if took >= 15.0:
    fail("bound: the command waited out the read")

print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
