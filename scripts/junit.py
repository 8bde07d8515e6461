#!/usr/bin/env python3
"""JUnit XML, the one format in which every lane of scripts/test-all.sh
leaves its cases (ctest writes its own with --output-junit).

    junit.py write <file.xml> <suite> [<class>]
        writes the cases read from standard input, one a line:
        <passed|failed|skipped> TAB <name> [TAB <seconds> [TAB <message>]]
        (their class, where given, tells apart cases of the same name, such
        as the architectures of the Windows suite)
    junit.py count <lane> <file.xml>...
        prints "<passed> <failed> <skipped>", then one line a failed case,
        "<lane>: <case>", or "<lane> <class>: <case>" where the class is not
        the case's own name (ctest gives each case its name as class)

A file that cannot be read counts as one failed case named after it.
"""
import os
import sys
import xml.etree.ElementTree as ET


def write(path, suite, cls, lines):
    cases = []
    for number, line in enumerate(lines, 1):
        line = line.rstrip('\n')
        if not line:
            continue
        fields = line.split('\t')
        status, name = fields[0], fields[1] if len(fields) > 1 else ''
        if status not in ('passed', 'failed', 'skipped') or not name:
            sys.stderr.write(f'junit.py: line {number}: expected "<status> TAB <name> ...", not {line!r}\n')
            return 2
        try:
            seconds = float(fields[2]) if len(fields) > 2 and fields[2] else 0.0
        except ValueError:
            seconds = 0.0
        cases.append((status, name, seconds, fields[3] if len(fields) > 3 else ''))
    root = ET.Element('testsuite', name=suite, tests=str(len(cases)),
                      failures=str(sum(c[0] == 'failed' for c in cases)),
                      skipped=str(sum(c[0] == 'skipped' for c in cases)),
                      time=f'{sum(c[2] for c in cases):.3f}')
    for status, name, seconds, message in cases:
        case = ET.SubElement(root, 'testcase', name=name, classname=cls or name, time=f'{seconds:.3f}')
        if status == 'failed':
            ET.SubElement(case, 'failure', message=message or 'failed')
        elif status == 'skipped':
            ET.SubElement(case, 'skipped', message=message or 'skipped')
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    ET.ElementTree(root).write(path, encoding='utf-8', xml_declaration=True)
    return 0


def count(lane, paths):
    passed = failed = skipped = 0
    names = []
    for path in paths:
        try:
            root = ET.parse(path).getroot()
        except (ET.ParseError, OSError) as e:
            failed += 1
            names.append(f'{lane}: {os.path.basename(path)} (unreadable: {e})')
            continue
        for case in root.iter('testcase'):
            name = case.get('name', '?')
            skip = case.find('skipped')
            if case.find('failure') is not None or case.find('error') is not None or case.get('status') == 'fail':
                ok = False
            elif case.get('status') == 'notrun':
                # ctest: a case that asked to be skipped (SKIP_RETURN_CODE,
                # SKIP_REGULAR_EXPRESSION), or one that could not run (a
                # missing program, a failed fixture), which has failed.
                ok = skip is not None and skip.get('message', '').startswith('SKIP_')
                if ok:
                    skipped += 1
                    continue
            elif skip is not None or case.get('status') == 'disabled':
                skipped += 1
                continue
            else:
                ok = True
            if ok:
                passed += 1
            else:
                failed += 1
                cls = case.get('classname', name)
                names.append(f'{lane} {cls}: {name}' if cls != name else f'{lane}: {name}')
    print(passed, failed, skipped)
    for name in names:
        print(name)
    return 0


def main(argv):
    if len(argv) in (4, 5) and argv[1] == 'write':
        return write(argv[2], argv[3], argv[4] if len(argv) == 5 else '', sys.stdin)
    if len(argv) >= 3 and argv[1] == 'count':
        return count(argv[2], argv[3:])
    sys.stderr.write(__doc__)
    return 2


if __name__ == '__main__':
    sys.exit(main(sys.argv))
