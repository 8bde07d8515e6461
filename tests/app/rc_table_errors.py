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
ENGLISH = STRINGS + DIALOG.format(cx='8', controls=BUTTON)
# English with two strings and a dialog of two buttons; German, complete.
TWO_BUTTONS = BUTTON + '\n' + BUTTON.replace(' 1,', ' 2,')
ENGLISH_TWO = ('STRINGTABLE\nBEGIN\n1, "press MENU"\n2, "%s missing"\nEND\n' +
               DIALOG.format(cx='8', controls=TWO_BUTTONS))
GERMAN = '#pragma code_page(65001)\nLANGUAGE LANG_GERMAN, SUBLANG_GERMAN\n'
GERMAN_STRINGS = 'STRINGTABLE\nBEGIN\n1, "MENU drücken"\n2, "%s fehlt"\nEND\n'
GERMAN_DIALOG = DIALOG.format(cx='8', controls=TWO_BUTTONS)

# (name, script, part of the message)
CASES = [
    ('a number with a leading zero', STRINGS + DIALOG.format(cx='08', controls=BUTTON),
     't.rc:5: the dialog width "08" has a leading zero'),
    ('a dialog without controls', STRINGS + DIALOG.format(cx='8', controls=''),
     't.rc:5: X has no controls'),
    ('no string table', DIALOG.format(cx='8', controls=BUTTON), 'the scripts hold no English string table entry'),
    ('no dialog', STRINGS, 'the scripts hold no English DIALOGEX'),
    ('an unterminated string', 'STRINGTABLE\nBEGIN\n1 "a\\\n', 't.rc:3: cannot read'),
    ('a class it cannot show', STRINGS + DIALOG.format(
        cx='8', controls='CONTROL "", 1, "Edit", 0, 1, 2, 3, 4'), 'class "edit" is not supported'),
    # Languages beside English: each has all of English, keeps its
    # placeholders and the printer's labels, and says it is UTF-8.
    ('text beyond ASCII without the code page', 'STRINGTABLE\nBEGIN\n1, "Grüße"\nEND\n',
     't.rc:3: text beyond ASCII needs #pragma code_page(65001)'),
    ('a language the tool does not know', ENGLISH + 'LANGUAGE LANG_DUTCH, SUBLANG_DUTCH\n' + STRINGS,
     'LANGUAGE LANG_DUTCH, SUBLANG_DUTCH is not one of the languages'),
    ('a language lacking a string', ENGLISH_TWO + GERMAN + 'STRINGTABLE\nBEGIN\n1, "a"\nEND\n' + GERMAN_DIALOG,
     'language de lacks the string 2'),
    ('a language lacking a dialog', ENGLISH_TWO + GERMAN + GERMAN_STRINGS, 'language de lacks the dialog X'),
    ('a language lacking a control', ENGLISH_TWO + GERMAN + GERMAN_STRINGS + DIALOG.format(cx='8', controls=BUTTON),
     't.rc:20: X of language de lacks control 2 (2)'),
    ('a control of another style', ENGLISH_TWO + GERMAN + GERMAN_STRINGS + DIALOG.format(
        cx='8', controls=BUTTON + '\n' + BUTTON.replace(' 1,', ' 2,').replace('BS_PUSHBUTTON', 'BS_DEFPUSHBUTTON')),
     'control 2 of X of language de must be the PushButton 2 with the styles of English'),
    ('a translation without the printer\'s label', ENGLISH_TWO + GERMAN +
     GERMAN_STRINGS.replace('MENU drücken', 'Menü drücken') + GERMAN_DIALOG,
     'must keep "MENU" as often as English has it'),
    ('a translation without the placeholder', ENGLISH_TWO + GERMAN +
     GERMAN_STRINGS.replace('%s fehlt', 'fehlt') + GERMAN_DIALOG,
     '2 of language de must have the placeholders'),
]


def main(argv):
    tool, work = os.path.abspath(argv[1]), argv[2]
    os.makedirs(work, exist_ok=True)
    script, output = os.path.join(work, 't.rc'), os.path.join(work, 't.inc')
    failures = 0
    for name, text, message in CASES:
        with open(script, 'w', encoding='utf-8') as f:
            f.write(text)
        run = subprocess.run([sys.executable, tool, output, script], cwd=work,
                             capture_output=True, text=True)
        err = run.stderr.replace(script, 't.rc')
        if run.returncode != 1 or message not in err or 'Traceback' in err:
            print(f'FAILED: {name}: exit {run.returncode}, stderr: {err!r}')
            failures += 1
    # A complete language passes.
    with open(script, 'w', encoding='utf-8') as f:
        f.write(ENGLISH_TWO + GERMAN + GERMAN_STRINGS + GERMAN_DIALOG)
    run = subprocess.run([sys.executable, tool, output, script], cwd=work, capture_output=True, text=True)
    if run.returncode != 0:
        print(f'FAILED: a complete language: exit {run.returncode}, stderr: {run.stderr!r}')
        failures += 1
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
