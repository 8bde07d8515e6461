#!/usr/bin/python3
"""Prints the texts of a window of the tool, read over the accessibility bus.

    box_text.py [--buttons] CAPTION [SECONDS]

Finds the tool's window whose name is CAPTION and prints the text of every
label in it, one line each (with --buttons: the name of every push button). Exit status 1 when no such window shows up in
SECONDS (default 10), 77 when pyatspi is missing.
"""
import sys
import time

try:
    import pyatspi
except ImportError:
    sys.exit(77)


def labels(node, role, depth=0):
    if node is None or depth > 20:
        return
    try:
        if node.getRole() == role and node.name:
            yield node.name
        for child in node:
            yield from labels(child, role, depth + 1)
    except Exception:  # a node that went away while we walked
        return


def find_window(caption):
    desktop = pyatspi.Registry.getDesktop(0)
    for app in desktop:
        if app is None:
            continue
        for window in app:
            if window is not None and window.name == caption:
                return window
    return None


def main():
    args = sys.argv[1:]
    role = pyatspi.ROLE_LABEL
    if args[:1] == ['--buttons']:
        role = pyatspi.ROLE_PUSH_BUTTON
        args = args[1:]
    if len(args) not in (1, 2):
        print(__doc__, file=sys.stderr)
        return 2
    caption = args[0]
    deadline = time.monotonic() + (float(args[1]) if len(args) == 2 else 10.0)
    while time.monotonic() < deadline:
        window = find_window(caption)
        if window is not None:
            texts = list(labels(window, role))
            if texts:
                print("\n".join(texts))
                return 0
        time.sleep(0.1)
    return 1


if __name__ == "__main__":
    sys.exit(main())
