#!/usr/bin/env python3
"""The boxes of the tool in every language, beside their English texts, and
the glossary of the note's terms, written into the service guide and the
Windows README.txt between the markers this script puts there. The box
texts come from the resource scripts, the glossary from README.md's table
under "The note's terms:".

    language_docs.py write     rewrites the parts between the markers
    language_docs.py check     exit status 1 when a document's part differs
                               from what write would put there

A document without the markers gets nothing written and fails the check.
"""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
RES = os.path.join(ROOT, 'src', 'app', 'res')
sys.path.insert(0, RES)
import rc_table  # noqa: E402  (the resource scripts' own reader)

GUIDE = 'doc/service-guide.md'
README_TXT = 'packaging/windows/README.txt'
README = 'README.md'

# Each language's name in English and in itself, in the order of the docs.
NAMES = {
    'de': ('German', 'Deutsch'), 'fr': ('French', 'Français'), 'es': ('Spanish', 'Español'),
    'it': ('Italian', 'Italiano'), 'pt_BR': ('Brazilian Portuguese', 'Português (Brasil)'),
    'ja': ('Japanese', '日本語'), 'zh_CN': ('Simplified Chinese', '简体中文'), 'ko': ('Korean', '한국어'),
    'ru': ('Russian', 'Русский'),
}

# The rows of the tables: the boxes' captions and texts, and the main
# dialog's buttons. The library's box names the Windows library; the lock
# box for want of a private folder comes on Linux only.
ROWS = ['IDS_CAPTION_ERROR', 'IDS_CAPTION_RESULT', 'IDS_SUCCESS', 'IDS_NOT_CONNECTED', 'IDS_MULTIPLE_PRINTERS',
        'IDS_FAILED_RESTART', 'IDS_FAILED_SEE_NOTE', 'IDS_LIBRARY_MISSING', 'IDS_LOCK_UNAVAILABLE',
        'IDS_LOCK_NO_FOLDER', 'IDC_START', 'IDC_EXIT', 'IDS_ABOUTBOX']
LINUX_ONLY = {'IDS_LOCK_NO_FOLDER'}
LIBRARY = 'HostPortLib.dll'

BEGIN = {'.md': '<!-- The languages: written by scripts/language_docs.py from the resource scripts and '
                'README.md\'s glossary. Edit those, then run it. -->',
         '.txt': '(The languages: written by scripts/language_docs.py from the resource scripts.)'}
END = {'.md': '<!-- End of the languages. -->', '.txt': '(End of the languages.)'}


def read(path):
    with open(os.path.join(ROOT, path), encoding='utf-8') as f:
        return f.read()


def languages():
    """{tag: {id: text}}: the strings, the main dialog's buttons and its note
    (NOTE) of every language."""
    found = {}
    scripts = ['strings.rc', 'dialogs.rc'] + sorted('lang/' + f for f in os.listdir(os.path.join(RES, 'lang'))
                                                    if f.endswith('.rc'))
    for script in scripts:
        path = os.path.join(RES, script)
        with open(path, encoding='utf-8') as f:
            parsed = rc_table.parse(path, f.read())
        for tag, res in parsed.items():
            texts = found.setdefault(tag, {})
            texts.update({name: text for name, text, _ in res['strings']})
            for dialog in res['dialogs']:
                if dialog['name'] == 'IDD_MAIN_DIALOG':
                    texts.update({c['id']: c['text'] for c in dialog['controls'] if c['id'] in ROWS})
                    texts['NOTE'] = next(c['text'] for c in dialog['controls']
                                         if c['id'] == 'IDC_STATIC' and c['text'])
    return found


def glossary():
    """The header and rows of README.md's table of the note's terms."""
    text = read(README)
    start = text.find("The note's terms:")
    if start < 0:
        raise SystemExit(f"{README}: no table under \"The note's terms:\"")
    rows = []
    for line in text[start:].split('\n')[1:]:
        if line.startswith('|'):
            cells = [c.strip() for c in line.strip('|').split('|')]
            if not all(set(c) <= set('-: ') for c in cells):
                rows.append(cells)
        elif rows:
            break
    return rows


def markdown_cell(text):
    return (text.replace('&', '').replace('%s', LIBRARY).replace('<', '&lt;').replace('>', '&gt;').replace('|', '\\|')
            .replace('\n', '<br>').strip().removesuffix('<br>'))


def guide_part(found):
    english = found[rc_table.ENGLISH]
    out = ['', "The note's terms in each language (as in README.md):", '']
    terms = glossary()
    out.append('| ' + ' | '.join(terms[0]) + ' |')
    out.append('|' + '---|' * len(terms[0]))
    out += ['| ' + ' | '.join(row) + ' |' for row in terms[1:]]
    for tag, (name, own) in NAMES.items():
        texts = found[tag]
        out += ['', f'### {name} ({own}, {tag})', '',
                '| Linux | Windows |', '|---|---|',
                f'| ![The main dialog in {name} on Linux](screenshots/{tag}/linux-main-dialog.png) '
                f'| ![The main dialog in {name} on Windows](screenshots/{tag}/windows-main-dialog.png) |', '',
                f'| English | {own} |', '|---|---|']
        for row in ROWS:
            out.append(f'| {markdown_cell(english[row])} | {markdown_cell(texts[row])} |')
    return out + ['']


def text_lines(text):
    return [line for line in text.replace('&', '').replace('%s', LIBRARY).split('\n') if line]


def readme_part(found):
    english = found[rc_table.ENGLISH]
    out = []
    terms = glossary()
    for tag, (name, own) in NAMES.items():
        texts = found[tag]
        column = terms[0].index(tag)
        out += ['', f'{name} ({own})', '', "  The note's terms:"]
        out += [f'    {row[0]} = {row[column]}' for row in terms[1:]]
        for row in ROWS:
            if row in LINUX_ONLY:
                continue
            out.append('')
            out += ['  ' + line for line in text_lines(english[row])]
            out += ['    = ' + line if i == 0 else '      ' + line for i, line in enumerate(text_lines(texts[row]))]
    return out + ['']


PARTS = {GUIDE: guide_part, README_TXT: readme_part}


def rewritten(path, found):
    """The document with its part written afresh, or None without the markers."""
    ext = os.path.splitext(path)[1]
    text = read(path)
    begin, end = text.find(BEGIN[ext]), text.find(END[ext])
    if begin < 0 or end < begin:
        return None
    part = '\n'.join(PARTS[path](found))
    return text[:begin + len(BEGIN[ext])] + '\n' + part + '\n' + text[end:]


def main(args):
    if args not in (['write'], ['check']):
        print(__doc__.strip().split('\n\n')[1], file=sys.stderr)
        return 64
    found = languages()
    status = 0
    for path in PARTS:
        new = rewritten(path, found)
        if new is None:
            print(f'{path}: no markers for the languages ("{BEGIN[os.path.splitext(path)[1]]}")')
            status = 1
        elif new != read(path):
            if args == ['write']:
                with open(os.path.join(ROOT, path), 'w', encoding='utf-8') as f:
                    f.write(new)
                print(f'{path}: written')
            else:
                print(f'{path}: the languages differ from the resource scripts; run scripts/language_docs.py write')
                status = 1
    return status


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
