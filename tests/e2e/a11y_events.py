#!/usr/bin/python3
"""Prints what a screen reader hears of the tool, from the accessibility bus.

    a11y_events.py SECONDS

For SECONDS, one line per event: "focus ROLE NAME" when an object takes the
focus, "window EVENT ROLE NAME" when a window is created or activated, and
"alert EVENT NAME" for any other event of an object in the alert role.
Prints "ready" once it listens. Exit status 77 when pyatspi is missing.
"""
import sys

try:
    import pyatspi
    from gi.repository import GLib
except ImportError:
    sys.exit(77)


def describe(node):
    try:
        return node.getRoleName(), node.name or ""
    except Exception:  # gone meanwhile
        return "gone", ""


def on_event(event):
    role, name = describe(event.source)
    if event.type.startswith("object:state-changed:focused"):
        if event.detail1 == 1:
            print(f"focus {role} {name}", flush=True)
    elif event.type.startswith("window:"):
        print(f"window {event.type} {role} {name}", flush=True)
    elif role == "alert":
        print(f"alert {event.type} {name}", flush=True)


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    for kind in ("object:state-changed:focused", "window:create", "window:activate", "object:"):
        pyatspi.Registry.registerEventListener(on_event, kind)
    GLib.timeout_add(int(float(sys.argv[1]) * 1000), pyatspi.Registry.stop)
    print("ready", flush=True)
    pyatspi.Registry.start()
    return 0


if __name__ == "__main__":
    sys.exit(main())
