#!/usr/bin/env python3
"""Fails on any #include "..." in src/, sim/ or hostport/ that climbs the
layers: every folder may include only what the table below allows, and the
table is the one doc/architecture.md shows.

    layer_check.py <source root>

Each offending include is named as file:line. A header found nowhere (nor
among the build's generated files) is an error too, so that no include
slips past the table by a path the check does not know.
"""
import os
import re
import sys

# What each folder may include besides its own files. A folder is a name
# under src/ (its subfolders belong to it: src/ui/qt is ui), sim, or
# hostport/<library>. An entry with a file name allows that header alone.
ALLOWED = {
    'platform': [],
    'trace': ['platform'],
    'link': ['platform'],
    'protocol': ['platform', 'link'],
    'adjust': ['platform', 'link', 'protocol'],
    'record': ['platform', 'link', 'protocol', 'adjust', 'trace'],
    'ui': ['platform'],
    'app': ['platform', 'link', 'protocol', 'adjust', 'trace', 'record', 'ui'],
    'diag': ['platform', 'link', 'protocol', 'adjust', 'trace', 'record', 'app/resource.h', 'app/run_messages.h'],
    'sim': ['platform', 'link', 'protocol', 'trace'],
    'hostport/libusb': ['platform', 'link'],
    'hostport/sim': ['platform', 'link', 'trace', 'sim'],
    'hostport/sim_win32': ['platform', 'link', 'sim', 'hostport/sim'],
}

# Written by the build into its own folders.
GENERATED = {'rx_version.h', 'resource_script.inc'}

SCANNED = ('src', 'sim', 'hostport')
SOURCE_SUFFIXES = ('.h', '.hpp', '.c', '.cc', '.cpp', '.inc', '.rc')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def folder_of(rel):
    """The folder of the table that the file at `rel` (relative to the root,
    with slashes) belongs to; None when it is in none."""
    parts = rel.split('/')
    if parts[0] == 'src' and len(parts) > 2:
        return parts[1]
    if parts[0] == 'sim' and len(parts) > 1:
        return 'sim'
    if parts[0] == 'hostport' and len(parts) > 2:
        return 'hostport/' + parts[1]
    return None


def sources(root):
    for top in SCANNED:
        for dirpath, dirnames, filenames in os.walk(os.path.join(root, top)):
            dirnames.sort()
            for name in sorted(filenames):
                if name.endswith(SOURCE_SUFFIXES):
                    path = os.path.join(dirpath, name)
                    yield os.path.relpath(path, root).replace(os.sep, '/')


def resolve(root, rel, target, by_name):
    """The file (relative to the root) that `#include "target"` in `rel`
    names: beside the includer first, then under src/ or the root, then,
    for a bare name, the one file of that name in the scanned tree (a
    library's include folder). None when there is none."""
    here = os.path.dirname(rel)
    for base in (here, 'src', ''):
        candidate = os.path.normpath(os.path.join(base, target)).replace(os.sep, '/')
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    if '/' not in target and len(by_name.get(target, [])) == 1:
        return by_name[target][0]
    return None


def allows(folder, included):
    """Whether `folder` may include the file `included` (root-relative)."""
    target = folder_of(included)
    if target == folder:
        return True
    short = included[len('src/'):] if included.startswith('src/') else included
    for entry in ALLOWED.get(folder, []):
        if entry == target or entry == short:
            return True
    return False


def check(root):
    """The offending includes under `root`, one message each."""
    files = list(sources(root))
    by_name = {}
    for rel in files:
        by_name.setdefault(os.path.basename(rel), []).append(rel)
    problems = []
    for rel in files:
        folder = folder_of(rel)
        if folder not in ALLOWED:
            problems.append(f'{rel}: in no folder of the layer table')
            continue
        with open(os.path.join(root, rel), encoding='utf-8', errors='replace') as f:
            for number, line in enumerate(f, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                target = match.group(1)
                if target in GENERATED:
                    continue
                included = resolve(root, rel, target, by_name)
                if included is None:
                    problems.append(f'{rel}:{number}: "{target}" is no file of the tree')
                elif not allows(folder, included):
                    problems.append(f'{rel}:{number}: {folder} may not include {included} '
                                    f'({folder} uses {", ".join(ALLOWED[folder]) or "nothing else"})')
    return problems


def documented(doc_path):
    """The table of doc/architecture.md: folder -> what it may use, from the
    rows "| `folder/` | `a/`, `b/`, `c/file.h` | ... |"."""
    table = {}
    row = re.compile(r'^\|\s*`([^`]+)`\s*\|([^|]*)\|')
    with open(doc_path, encoding='utf-8') as f:
        for line in f:
            match = row.match(line)
            if match:
                uses = [u.rstrip('/') for u in re.findall(r'`([^`]+)`', match.group(2))]
                table[match.group(1).rstrip('/').removeprefix('src/')] = sorted(
                    u.removeprefix('src/') for u in uses)
    return table


def check_doc(doc_path):
    """How the document's table differs from ALLOWED, one message each."""
    if not os.path.isfile(doc_path):
        return [f'{doc_path}: missing; it shows the table of allowed uses']
    table = documented(doc_path)
    problems = []
    for folder in sorted(set(ALLOWED) | set(table)):
        if folder not in table:
            problems.append(f'{doc_path}: no row for {folder}')
        elif folder not in ALLOWED:
            problems.append(f'{doc_path}: row for {folder}, which the check does not know')
        elif table[folder] != sorted(ALLOWED[folder]):
            problems.append(f'{doc_path}: {folder} may use {", ".join(table[folder]) or "nothing"} there, '
                            f'{", ".join(sorted(ALLOWED[folder])) or "nothing"} in the check')
    return problems


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = argv[1]
    problems = check(root) + check_doc(os.path.join(root, 'doc', 'architecture.md'))
    for problem in problems:
        print(problem)
    if problems:
        print(f'{len(problems)} include(s) or table row(s) break the layers', file=sys.stderr)
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
