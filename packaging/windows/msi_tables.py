#!/usr/bin/env python3
"""Sets in a built MSI package what wixl cannot write, through msitools
(msiinfo export, msibuild -i):

    msi_tables.py PACKAGE.msi FOLDER

(FOLDER: the files the package was built from.)

- Upgrade: the row that finds the products to replace includes the
  package's own version (VersionMaxInclusive), so that a rebuild of the same
  version, which Windows Installer compares by its first three fields only,
  replaces the installed one instead of installing beside it.
- InstallExecuteSequence: RemoveExistingProducts after PublishProduct: the
  old product goes once the new one is in, and the files they share (and
  the library beside them) stay.
- Property: SecureCustomProperties names HOSTPORTDLL and the USB IDs, which
  otherwise do not reach the server side of a per-machine installation
  started from a session without elevation.
- Component: Settings (the printer's USB IDs) is installed only when an ID
  is given.
- CustomAction: EndUpgradeRollback runs when the installation is rolled
  back (wixl writes no rollback actions).
- File: the programs' versions (from their version records), by which an
  upgrade decides to replace a file.
"""
import os
import struct
import subprocess
import sys
import tempfile

SECURE = ['HOSTPORTDLL', 'PRINTER_PRODUCT_ID', 'PRINTER_VENDOR_ID', 'WIX_DOWNGRADE_DETECTED', 'WIX_UPGRADE_DETECTED']
VERSION_MAX_INCLUSIVE = 0x200
ROLLBACK = 0x100


def export(msi, table):
    text = subprocess.run(['msiinfo', 'export', msi, table], check=True, capture_output=True).stdout.decode('utf-8')
    lines = text.replace('\r\n', '\n').rstrip('\n').split('\n')
    return lines[:3], [line.split('\t') for line in lines[3:]]


def change(msi, table, edit):
    head, rows = export(msi, table)
    columns = head[0].split('\t')
    found = edit(columns, rows)
    if not found:
        sys.exit(f'msi_tables.py: no row to change in {table}')
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, table + '.idt')
        with open(path, 'w', encoding='utf-8', newline='\r\n') as f:
            f.write('\n'.join(head + ['\t'.join(row) for row in rows]) + '\n')
        subprocess.run(['msibuild', msi, '-i', path], check=True)


def upgrade(columns, rows):
    n = 0
    for row in rows:
        if row[columns.index('ActionProperty')] == 'WIX_UPGRADE_DETECTED':
            at = columns.index('Attributes')
            row[at] = str(int(row[at]) | VERSION_MAX_INCLUSIVE)
            n += 1
    return n


def sequence(columns, rows):
    at = {row[0]: row for row in rows}
    if 'RemoveExistingProducts' not in at or 'PublishProduct' not in at:
        return 0
    at['RemoveExistingProducts'][columns.index('Sequence')] = str(int(at['PublishProduct'][columns.index('Sequence')]) + 50)
    return 1


def secure(columns, rows):
    for row in rows:
        if row[0] == 'SecureCustomProperties':
            row[1] = ';'.join(SECURE)
            return 1
    rows.append(['SecureCustomProperties', ';'.join(SECURE)])
    return 1


def settings(columns, rows):
    for row in rows:
        if row[0] == 'Settings':
            row[columns.index('Condition')] = 'PRINTER_VENDOR_ID OR PRINTER_PRODUCT_ID'
            return 1
    return 0


def rollback(columns, rows):
    for row in rows:
        if row[0] == 'EndUpgradeRollback':
            at = columns.index('Type')
            row[at] = str(int(row[at]) | ROLLBACK)
            return 1
    return 0


def file_version(path):
    """'a.b.c.d' from a PE file's VS_FIXEDFILEINFO, None without one."""
    with open(path, 'rb') as f:
        image = f.read()
    at = image.find(struct.pack('<I', 0xFEEF04BD))
    if at < 0 or len(image) < at + 16:
        return None
    ms, ls = struct.unpack_from('<II', image, at + 8)
    return f'{ms >> 16}.{ms & 0xFFFF}.{ls >> 16}.{ls & 0xFFFF}'


def versions(folder):
    def edit(columns, rows):
        n = 0
        for row in rows:
            name = row[columns.index('FileName')].split('|')[-1]
            path = os.path.join(folder, name)
            if name.lower().endswith(('.exe', '.dll')) and os.path.isfile(path):
                version = file_version(path)
                if version is None:
                    sys.exit(f'msi_tables.py: {path} has no version record')
                row[columns.index('Version')] = version
                n += 1
        return n
    return edit


def main(args):
    if len(args) != 2:
        print(__doc__.strip().split('\n\n')[1], file=sys.stderr)
        return 64
    change(args[0], 'Upgrade', upgrade)
    change(args[0], 'InstallExecuteSequence', sequence)
    change(args[0], 'Property', secure)
    change(args[0], 'Component', settings)
    change(args[0], 'CustomAction', rollback)
    change(args[0], 'File', versions(args[1]))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
