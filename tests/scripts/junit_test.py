#!/usr/bin/env python3
"""scripts/junit.py, which the summary of scripts/test-all.sh is counted by:
ctest's cases of every outcome counted as ctest counts them (a case that
could not run has failed, one that asked to be skipped has not), and the
files it writes for the other runners read back the same.

    junit_test.py <junit.py> <work folder>
"""
import os
import subprocess
import sys

# ctest --output-junit's form of each outcome.
CTEST = '''<?xml version="1.0" encoding="UTF-8"?>
<testsuite name="(empty)" tests="8" failures="2" disabled="1" skipped="4">
  <testcase name="ok" classname="ok" status="run"></testcase>
  <testcase name="bad" classname="bad" status="fail"><failure message=""/></testcase>
  <testcase name="skip" classname="skip" status="notrun"><skipped message="SKIP_RETURN_CODE=77"/></testcase>
  <testcase name="gtest-skip" classname="gtest-skip" status="notrun">
    <skipped message="SKIP_REGULAR_EXPRESSION_MATCHED"/></testcase>
  <testcase name="missing" classname="missing" status="notrun"><skipped message="Unable to find executable"/></testcase>
  <testcase name="needs-fixture" classname="needs-fixture" status="notrun">
    <skipped message="Fixture dependency failed"/></testcase>
  <testcase name="off" classname="off" status="disabled"></testcase>
  <testcase name="ok2" classname="ok2" status="run"></testcase>
</testsuite>
'''


def run(tool, *args, stdin=''):
    return subprocess.run([sys.executable, tool, *args], input=stdin, capture_output=True, text=True)


def main(argv):
    tool, work = os.path.abspath(argv[1]), argv[2]
    os.makedirs(work, exist_ok=True)
    failures = []

    def expect(what, got, want):
        if got != want:
            failures.append(f'{what}:\n  got  {got!r}\n  want {want!r}')

    ctest = os.path.join(work, 'ctest.xml')
    with open(ctest, 'w') as f:
        f.write(CTEST)
    got = run(tool, 'count', 'native', ctest)
    expect('ctest outcomes', got.stdout,
           '2 3 3\nnative: bad\nnative: missing\nnative: needs-fixture\n')

    # A runner's cases, with a class that tells the architectures apart and
    # a message that needs escaping, come back as written.
    written = os.path.join(work, 'sub', 'windows-i686.xml')
    got = run(tool, 'write', written, 'windows', 'i686',
              stdin='passed\tlayout\t1.5\nfailed\tdiag <adjust> & "status"\t2\tsee x\nskipped\tdpi\n')
    expect('write status', (got.returncode, got.stderr), (0, ''))
    got = run(tool, 'count', 'windows', written)
    expect('written cases', got.stdout, '1 1 1\nwindows i686: diag <adjust> & "status"\n')

    # Without a class the case is named by the lane alone.
    plain = os.path.join(work, 'fuzz.xml')
    run(tool, 'write', plain, 'fuzz', stdin='failed\trun\t30\tfinding\npassed\tdecode\t30\n')
    expect('cases without a class', run(tool, 'count', 'fuzz', plain).stdout, '1 1 0\nfuzz: run\n')

    # A file that is missing or not XML is a failed case, not a quiet zero.
    broken = os.path.join(work, 'broken.xml')
    with open(broken, 'w') as f:
        f.write('<testsuite><testcase name="a">')
    lines = run(tool, 'count', 'package', broken, os.path.join(work, 'absent.xml')).stdout.splitlines()
    expect('unreadable files', (lines[0], len(lines)), ('0 2 0', 3))

    # A malformed line of input is refused rather than written half.
    got = run(tool, 'write', os.path.join(work, 'bad.xml'), 'x', stdin='ok\tname\n')
    expect('malformed input', (got.returncode, os.path.exists(os.path.join(work, 'bad.xml'))), (2, False))

    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
