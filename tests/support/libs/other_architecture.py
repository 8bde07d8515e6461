#!/usr/bin/env python3
"""A copy of an ELF library whose header names another architecture.

usage: other_architecture.py class|machine <library> <copy>
  class    the other ELF class and that class's machine of the same family
           (x86-64 and x86, AArch64 and ARM)
  machine  the same class, another machine (AArch64, or x86-64 on AArch64)
The loader refuses the copy at its header; nothing else of it is read.
"""
import sys

EM_386, EM_ARM, EM_X86_64, EM_AARCH64 = 3, 40, 62, 183
OTHER_CLASS = {EM_X86_64: EM_386, EM_386: EM_X86_64, EM_AARCH64: EM_ARM, EM_ARM: EM_AARCH64}


def main():
    if len(sys.argv) != 4 or sys.argv[1] not in ('class', 'machine'):
        print(__doc__, file=sys.stderr)
        return 2
    data = bytearray(open(sys.argv[2], 'rb').read())
    if data[:4] != b'\x7fELF' or data[5] != 1:
        print('other_architecture.py: not a little-endian ELF file: ' + sys.argv[2], file=sys.stderr)
        return 1
    machine = int.from_bytes(data[18:20], 'little')
    if sys.argv[1] == 'class':
        data[4] = 3 - data[4]  # ELFCLASS32 <-> ELFCLASS64
        machine = OTHER_CLASS.get(machine, machine)
    else:
        machine = EM_X86_64 if machine == EM_AARCH64 else EM_AARCH64
    data[18:20] = machine.to_bytes(2, 'little')
    open(sys.argv[3], 'wb').write(data)
    return 0


if __name__ == '__main__':
    sys.exit(main())
