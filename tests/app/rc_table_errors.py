#!/usr/bin/env python3
"""rc_table.py on scripts it cannot turn into the table: each is refused with
exit status 1 and one message naming the place, never a traceback or a
table that does not compile.

    rc_table_errors.py <rc_table.py> <work folder>
"""
import os
import subprocess
import sys

DIALOG = '''X DIALOGEX 0, 0, {cx}, 10
STYLE 1
CAPTION "a"
BEGIN
{controls}
END
'''
BUTTON = 'CONTROL "OK", 1, "Button", BS_PUSHBUTTON, 1, 2, 3, 4'
STRINGS = 'STRINGTABLE\nBEGIN\n1, "a"\nEND\n'

# (name, script, part of the message)
CASES = [
    ('a number with a leading zero', STRINGS + DIALOG.format(cx='08', controls=BUTTON),
     't.rc:5: the dialog width "08" has a leading zero'),
    ('a dialog without controls', STRINGS + DIALOG.format(cx='8', controls=''),
     't.rc:5: X has no controls'),
    ('no string table', DIALOG.format(cx='8', controls=BUTTON), 'the scripts hold no string table entry'),
    ('no dialog', STRINGS, 'the scripts hold no DIALOGEX'),
    ('an unterminated string', 'STRINGTABLE\nBEGIN\n1 "a\\\n', 't.rc:3: cannot read'),
    ('a class it cannot show', STRINGS + DIALOG.format(
        cx='8', controls='CONTROL "", 1, "Edit", 0, 1, 2, 3, 4'), 'class "edit" is not supported'),
]


def main(argv):
    tool, work = os.path.abspath(argv[1]), argv[2]
    os.makedirs(work, exist_ok=True)
    script, output = os.path.join(work, 't.rc'), os.path.join(work, 't.inc')
    failures = 0
    for name, text, message in CASES:
        with open(script, 'w', encoding='ascii') as f:
            f.write(text)
        run = subprocess.run([sys.executable, tool, output, script], cwd=work,
                             capture_output=True, text=True)
        err = run.stderr.replace(script, 't.rc')
        if run.returncode != 1 or message not in err or 'Traceback' in err:
            print(f'FAILED: {name}: exit {run.returncode}, stderr: {err!r}')
            failures += 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
