#!/usr/bin/env python3
"""rc_table.py --shell: every text comes back from bash exactly as the
script has it, quotes, backslashes, dollars and line breaks included, and a
caption named by its macro is the header's text; each language's texts and
fonts under its tag. The pseudo-language's resource script (--pseudo-rc),
read back as a script of its own, gives the texts that --shell gives the
pseudo-language.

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
FONT 8, "MS Sans Serif"
BEGIN
    CONTROL "Note:\n- first\n", IDC_STATIC, "Static", SS_LEFT, 1, 2, 3, 4
    CONTROL "", IDC_STATIC, "Static", SS_SUNKEN, 1, 2, 3, 4
    CONTROL "second", IDC_STATIC, "Static", SS_LEFT, 1, 2, 3, 4
    CONTROL "OK", IDOK, "Button", BS_DEFPUSHBUTTON, 1, 2, 3, 4
END
LANGUAGE LANG_GERMAN, SUBLANG_GERMAN
STRINGTABLE
BEGIN
    IDS_A, "eins\nzwei"
    IDS_B, "Ein \\ und ""Zitat"", $HOME `x` !"
END
IDD_X DIALOGEX 0, 0, 12, 12
STYLE 1
CAPTION "Das Werkzeug"
FONT 9, "MS Shell Dlg"
BEGIN
    CONTROL "Hinweis:\n- erstens\n", IDC_STATIC, "Static", SS_LEFT, 1, 2, 3, 4
    CONTROL "", IDC_STATIC, "Static", SS_SUNKEN, 1, 2, 3, 4
    CONTROL "zweitens", IDC_STATIC, "Static", SS_LEFT, 1, 2, 3, 4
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
    'IDD_X_FONT_POINTS': '8',
    'IDD_X_FONT_FACE': 'MS Sans Serif',
    'RX_LANGUAGES': 'de',
    'en_IDS_B': 'It\'s a \\ and a "quote", $HOME `x` !',
    'de_IDS_A': 'eins\nzwei',
    'de_IDS_B': 'Ein \\ und "Zitat", $HOME `x` !',
    'de_IDD_X_CAPTION': 'Das Werkzeug',
    'de_IDD_X_STATIC1': 'Hinweis:\n- erstens\n',
    'de_IDD_X_FONT_POINTS': '9',
    'de_IDD_X_FONT_FACE': 'MS Shell Dlg',
}
PSEUDO_NAMES = ['IDS_A', 'IDS_B', 'IDD_X_CAPTION', 'IDD_X_STATIC1', 'IDD_X_STATIC2', 'IDD_X_IDOK',
                'IDD_X_FONT_POINTS', 'IDD_X_FONT_FACE']


def shell_values(output, names):
    """The values of the variables `names` after sourcing `output`, or None."""
    listed = ' '.join(names)
    got = subprocess.run(['bash', '-c', f'. "$1" && for n in {listed}; do printf "%s\\0" "${{!n}}"; done',
                          'bash', output], capture_output=True, text=True)
    values = got.stdout.split('\0')[:-1]
    if got.returncode != 0 or len(values) != len(names):
        print(f'sourcing {output} failed: {got.stderr}')
        return None
    return dict(zip(names, values))


def main(argv):
    tool, work = os.path.abspath(argv[1]), argv[2]
    os.makedirs(work, exist_ok=True)
    with open(os.path.join(work, 't.h'), 'w') as f:
        f.write(HEADER)
    script, output = os.path.join(work, 't.rc'), os.path.join(work, 't.sh')
    with open(script, 'w') as f:
        f.write(SCRIPT)
    run = subprocess.run([sys.executable, tool, '--shell', '--pseudo-layout', 'de', output, script],
                         capture_output=True, text=True)
    if run.returncode != 0:
        print(f'rc_table.py --shell failed: {run.stderr}')
        return 1
    values = shell_values(output, list(EXPECTED) + ['qps_' + n for n in PSEUDO_NAMES])
    if values is None:
        return 1
    failures = 0
    for name, want in EXPECTED.items():
        if values[name] != want:
            print(f'{name}: {values[name]!r}, not {want!r}')
            failures += 1

    # The pseudo-language as a script of English, and its texts read back.
    pseudo_rc, pseudo_inc, pseudo_sh = (os.path.join(work, n) for n in ('qps.rc', 'qps.inc', 'qps.sh'))
    steps = [[tool, '--pseudo', pseudo_inc, '--pseudo-rc', pseudo_rc, '--pseudo-layout', 'de',
              os.path.join(work, 't.inc'), script],
             [tool, '--shell', pseudo_sh, pseudo_rc]]
    for step in steps:
        run = subprocess.run([sys.executable] + step, capture_output=True, text=True)
        if run.returncode != 0:
            print(f'rc_table.py {" ".join(step[1:])} failed: {run.stderr}')
            return 1
    read_back = shell_values(pseudo_sh, PSEUDO_NAMES)
    if read_back is None:
        return 1
    for name in PSEUDO_NAMES:
        if read_back[name] != values['qps_' + name]:
            print(f'{name} of the pseudo-language\'s script: {read_back[name]!r}, not {values["qps_" + name]!r}')
            failures += 1
    if values['qps_IDD_X_FONT_POINTS'] != '9':
        print('the pseudo-language does not take the layout and font of German')
        failures += 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
