#!/usr/bin/env python3
"""Prints the names a PE file (32- or 64-bit) exports, one a line, as its
export directory lists them. Exit status 1, with the reason on standard
error, when the file is no PE file or its export directory does not fit in it.

Usage: pe_exports.py FILE
"""
import struct
import sys


class BadFile(Exception):
    pass


def unpack(fmt, data, offset):
    size = struct.calcsize(fmt)
    if offset < 0 or offset + size > len(data):
        raise BadFile(f"{size} bytes at offset {offset:#x} lie beyond the end ({len(data):#x})")
    return struct.unpack_from(fmt, data, offset)


def export_names(data):
    if data[:2] != b"MZ":
        raise BadFile("no MZ header")
    (pe,) = unpack("<I", data, 0x3C)
    if unpack("<4s", data, pe)[0] != b"PE\0\0":
        raise BadFile("no PE signature")
    _, sections, _, _, _, optional_size, _ = unpack("<HHIIIHH", data, pe + 4)
    optional = pe + 24
    (magic,) = unpack("<H", data, optional)
    directories = {0x10B: 96, 0x20B: 112}.get(magic)
    if directories is None:
        raise BadFile(f"unknown optional header magic {magic:#x}")
    (count,) = unpack("<I", data, optional + directories - 4)
    if count == 0:
        return []
    export_rva, export_size = unpack("<II", data, optional + directories)
    if export_rva == 0 or export_size == 0:
        return []

    table = optional + optional_size
    spans = []
    for i in range(sections):
        virtual_size, rva, raw_size, raw = unpack("<IIII", data, table + 40 * i + 8)
        spans.append((rva, max(virtual_size, raw_size), raw))

    def offset_of(target):
        for rva, size, raw in spans:
            if rva <= target < rva + size:
                return target - rva + raw
        raise BadFile(f"address {target:#x} lies in no section")

    directory = offset_of(export_rva)
    _, _, _, _, _, _, _, name_count, _, names_rva, _ = unpack("<IIHHIIIIIII", data, directory)
    names_at = offset_of(names_rva) if name_count else 0
    names = []
    for i in range(name_count):
        (name_rva,) = unpack("<I", data, names_at + 4 * i)
        start = offset_of(name_rva)
        end = data.find(b"\0", start)
        if end < 0:
            raise BadFile(f"export name {i} has no end")
        names.append(data[start:end].decode("ascii", "replace"))
    return names


def main(argv):
    if len(argv) != 2:
        print("usage: pe_exports.py FILE", file=sys.stderr)
        return 64
    try:
        with open(argv[1], "rb") as f:
            names = export_names(f.read())
    except (OSError, BadFile) as e:
        print(f"pe_exports.py: {argv[1]}: {e}", file=sys.stderr)
        return 1
    for name in names:
        print(name)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
