#!/usr/bin/env python3
"""The logind inhibitor a run takes, against a stand-in for logind on a
private bus (DBUS_SYSTEM_BUS_ADDRESS points the probe at it): Inhibit is
asked for sleep and shutdown in delay mode, and the descriptor it answers
with is closed when the inhibitor goes. A bus without logind, and no bus
at all, give no inhibitor and no message.

    sleep_inhibitor_test.py <sleep_inhibitor_probe>

Exit status 0 passed, 1 failed, 77 skipped (no dbus-daemon or no GLib).
"""
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading

probe = sys.argv[1]
try:
    from gi.repository import Gio, GLib
except ImportError:
    print("SKIPPED: no GLib for Python (python3-gi)")
    sys.exit(77)
if shutil.which("dbus-daemon") is None:
    print("SKIPPED: no dbus-daemon")
    sys.exit(77)

failures = []


def fail(text):
    print("FAILED: " + text)
    failures.append(text)


LOGIND = """<node><interface name="org.freedesktop.login1.Manager">
<method name="Inhibit"><arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="s" direction="in"/>
<arg type="s" direction="in"/><arg type="h" direction="out"/></method></interface></node>"""


def run_probe(address):
    """The probe's first line, its standard error, and what it says once told to let go."""
    env = dict(os.environ, DBUS_SYSTEM_BUS_ADDRESS=address)
    process = subprocess.Popen([probe], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=env, text=True)
    first = process.stdout.readline().strip()
    return process, first


work = tempfile.mkdtemp(prefix="rx-inhibit-")
config = os.path.join(work, "bus.conf")
with open(config, "w") as f:
    f.write("""<busconfig><type>session</type><listen>unix:path=%s/bus</listen>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/></policy></busconfig>""" % work)
daemon = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address"],
                          stdout=subprocess.PIPE, text=True)
address = daemon.stdout.readline().strip()
try:
    # A bus without logind: no inhibitor, and nothing said.
    process, first = run_probe(address)
    _, err = process.communicate("go\n", timeout=10)
    if first != "held 0" or err:
        fail("a bus without logind: %r, standard error %r" % (first, err))
    # No bus at all.
    process, first = run_probe("unix:path=" + work + "/no-bus")
    _, err = process.communicate("go\n", timeout=10)
    if first != "held 0" or err:
        fail("no bus: %r, standard error %r" % (first, err))

    # The stand-in for logind.
    calls = []
    ends = []  # our ends of the pipes handed out
    loop = GLib.MainLoop()
    connection = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)

    def on_call(conn, sender, path, interface, method, parameters, invocation):
        calls.append((path, interface, method, parameters.unpack()))
        read_end, write_end = os.pipe()
        ends.append(read_end)
        fds = Gio.UnixFDList.new()
        fds.append(write_end)
        os.close(write_end)
        invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (0,)), fds)

    node = Gio.DBusNodeInfo.new_for_xml(LOGIND)
    connection.register_object("/org/freedesktop/login1", node.interfaces[0], on_call, None, None)
    Gio.bus_own_name_on_connection(connection, "org.freedesktop.login1", Gio.BusNameOwnerFlags.NONE, None, None)
    thread = threading.Thread(target=loop.run, daemon=True)
    thread.start()
    connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetId", None,
                         None, Gio.DBusCallFlags.NONE, 5000, None)  # the name is ours once this returns
    process, first = run_probe(address)
    if first != "held 1":
        fail("with logind: %r" % first)
    expected = ("/org/freedesktop/login1", "org.freedesktop.login1.Manager", "Inhibit",
                ("sleep:shutdown", "RX-8140KT colour sensor adjustment",
                 "The printer's colour sensor is being adjusted", "delay"))
    if calls != [expected]:
        fail("logind was asked %r" % calls)
    if ends:
        # Held: the probe's copy keeps the pipe open.
        if select.select([ends[0]], [], [], 0.2)[0]:
            fail("the inhibitor was let go while held")
        out, err = process.communicate("go\n", timeout=10)
        if select.select([ends[0]], [], [], 5)[0] == [] or os.read(ends[0], 1) != b"":
            fail("the inhibitor's descriptor stayed open after it went")
        if out.strip() != "released" or err:
            fail("after letting go: %r, standard error %r" % (out, err))
    else:
        process.communicate("go\n", timeout=10)
    loop.quit()
finally:
    daemon.terminate()
    daemon.wait()
    shutil.rmtree(work, ignore_errors=True)
print("%d failed" % len(failures))
sys.exit(1 if failures else 0)
