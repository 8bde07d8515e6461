#!/usr/bin/env python3
"""Writes an Xcursor theme whose cursors are told apart by their size, so
that a test reads the shape a program asked for from the cursor image alone,
whatever cursor themes the machine has and whichever cursor library the
toolkit uses.

Usage: cursor_theme.py DIR THEME NAME=SIZE...
  writes DIR/THEME/cursors/NAME, one opaque square SIZE pixels wide each
"""
import os
import struct
import sys

IMAGE = 0xFFFD0002


def xcursor(size):
    pixels = []
    for y in range(size):
        for x in range(size):
            edge = x in (0, size - 1) or y in (0, size - 1)
            pixels.append(0xFFFFFFFF if edge else 0xFF000000)
    image = struct.pack("<9I", 36, IMAGE, size, 1, size, size, 1, 1, 0)
    image += struct.pack(f"<{len(pixels)}I", *pixels)
    header = struct.pack("<4sIII", b"Xcur", 16, 0x10000, 1)
    toc = struct.pack("<III", IMAGE, size, 16 + 12)
    return header + toc + image


def main(argv):
    if len(argv) < 4:
        print(__doc__.split("\n\n")[1], file=sys.stderr)
        return 64
    folder = os.path.join(argv[1], argv[2], "cursors")
    os.makedirs(folder, exist_ok=True)
    for arg in argv[3:]:
        name, _, size = arg.partition("=")
        if not name or not size.isdigit() or not 2 <= int(size) <= 256:
            print(f"cursor_theme.py: not NAME=SIZE (2 to 256): {arg}", file=sys.stderr)
            return 64
        with open(os.path.join(folder, name), "wb") as f:
            f.write(xcursor(int(size)))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
