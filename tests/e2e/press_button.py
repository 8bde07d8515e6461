#!/usr/bin/python3
"""Presses a push button of a window of the tool over the accessibility bus,
where no X server can send it keys (Wayland).

    press_button.py CAPTION BUTTON [SECONDS]

Finds the window whose name is CAPTION and in it the push button named
BUTTON, and invokes its press action. Exit status 0 pressed, 1 no such window
or button in SECONDS (default 10), 77 when pyatspi is missing.
"""
import sys
import time

try:
    import pyatspi
except ImportError:
    sys.exit(77)


def find(node, role, name, depth=0):
    if node is None or depth > 20:
        return None
    try:
        if node.getRole() == role and node.name == name:
            return node
        for child in node:
            found = find(child, role, name, depth + 1)
            if found is not None:
                return found
    except Exception:  # a node that went away while we walked
        return None
    return None


def press(button):
    action = button.queryAction()
    for i in range(action.nActions):
        if action.getName(i).lower() in ("press", "click"):
            return action.doAction(i)
    return False


def main():
    if len(sys.argv) not in (3, 4):
        print(__doc__, file=sys.stderr)
        return 2
    caption, label = sys.argv[1], sys.argv[2]
    deadline = time.monotonic() + (float(sys.argv[3]) if len(sys.argv) == 4 else 10.0)
    desktop = pyatspi.Registry.getDesktop(0)
    while time.monotonic() < deadline:
        for app in desktop:
            if app is None:
                continue
            for window in app:
                if window is None or window.name != caption:
                    continue
                button = find(window, pyatspi.ROLE_PUSH_BUTTON, label)
                try:
                    if button is not None and press(button):
                        return 0
                except Exception:  # gone between the look-up and the press
                    pass
        time.sleep(0.1)
    return 1


if __name__ == "__main__":
    sys.exit(main())
