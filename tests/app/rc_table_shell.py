#!/usr/bin/env python3
"""rc_table.py --shell: every text comes back from bash exactly as the
script has it, quotes, backslashes, dollars and line breaks included, and a
caption named by its macro is the header's text.

    rc_table_shell.py <rc_table.py> <work folder>
"""
import os
import subprocess
import sys

HEADER = '#define TITLE "It\'s \\"the\\" tool"\n#define OTHER 1\n'
SCRIPT = r'''#include "t.h"
STRINGTABLE
BEGIN
    IDS_A, "one\ntwo"
    IDS_B, "It's a \\ and a ""quote"", $HOME `x` !"
END
IDD_X DIALOGEX 0, 0, 10, 10
STYLE 1
CAPTION TITLE
BEGIN
    CONTROL "Note:\n- first\n", IDC_STATIC, "Static", SS_LEFT, 1, 2, 3, 4
    CONTROL "", IDC_STATIC, "Static", SS_SUNKEN, 1, 2, 3, 4
    CONTROL "second", IDC_STATIC, "Static", SS_LEFT, 1, 2, 3, 4
    CONTROL "OK", IDOK, "Button", BS_DEFPUSHBUTTON, 1, 2, 3, 4
END
'''
EXPECTED = {
    'IDS_A': 'one\ntwo',
    'IDS_B': 'It\'s a \\ and a "quote", $HOME `x` !',
    'IDD_X_CAPTION': 'It\'s "the" tool',
    'IDD_X_STATIC1': 'Note:\n- first\n',
    'IDD_X_STATIC2': 'second',
    'IDD_X_IDOK': 'OK',
}


def main(argv):
    tool, work = os.path.abspath(argv[1]), argv[2]
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, 't.h'), 'w') as f:
        f.write(HEADER)
    script, output = os.path.join(work, 't.rc'), os.path.join(work, 't.sh')
    with open(script, 'w') as f:
        f.write(SCRIPT)
    run = subprocess.run([sys.executable, tool, '--shell', output, script], capture_output=True, text=True)
    if run.returncode != 0:
        print(f'rc_table.py --shell failed: {run.stderr}')
        return 1
    names = ' '.join(EXPECTED)
    got = subprocess.run(['bash', '-c', f'. "$1" && for n in {names}; do printf "%s\\0" "${{!n}}"; done',
                          'bash', output], capture_output=True, text=True)
    values = got.stdout.split('\0')[:-1]
    failures = 0
    if got.returncode != 0 or len(values) != len(EXPECTED):
        print(f'sourcing the output failed: {got.stderr}')
        return 1
    for (name, want), value in zip(EXPECTED.items(), values):
        if value != want:
            print(f'{name}: {value!r}, not {want!r}')
            failures += 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
