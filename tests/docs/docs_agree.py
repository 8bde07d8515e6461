#!/usr/bin/env python3
"""Checks that the documents say what the program does:

- the service guide, the Windows README.txt and the tool's manual page quote
  every box of the tool with its exact text (the string table, the fixed
  texts of start-up, and the library's start-up box of each platform they
  cover), the lines of the dialog's note and every whole text of the status
  line (a %1 in it stands for a few words or a number);
- no document gives a platform the other one's start-up box text;
- every list of rx8140kt-diag's exit statuses (its --help among them) names
  exactly the statuses of the code;
- the languages' parts of the service guide and README.txt are what
  scripts/language_docs.py writes from the resource scripts, every shipped
  language has its part and its column in README.md's glossary, and each
  term of the glossary is in the note of its language;
- the Windows README.txt's list of the setup program's exit codes names
  exactly those of installer.nsi and NSIS's own (1 cancelled, 2 aborted).

    docs_agree.py [SOURCE_ROOT]

Exit status 0 when they agree, 1 with one line per disagreement.
"""
import os
import re
import sys

ROOT = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                       os.path.join(os.path.dirname(__file__), '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'src', 'app', 'res'))
import rc_table  # noqa: E402  (the resource scripts' own reader)

GUIDE = 'doc/service-guide.md'
README = 'README.md'
README_TXT = 'packaging/windows/README.txt'
TOOL_MAN = 'doc/man/rx8140kt-sensor-adjust.1'
DIAG_MAN = 'doc/man/rx8140kt-diag.1'
DIAG_HELP = 'src/diag/diag_options.cpp'
INSTALLER = 'packaging/windows/installer.nsi'
# What an NSIS setup program ends with by itself: the user cancelled, the
# script aborted.
NSIS_OWN_CODES = {1, 2}

problems = []


def read(path):
    with open(os.path.join(ROOT, path), encoding='utf-8') as f:
        return f.read()


def flat(text):
    return ' '.join(text.split())


def plain_markdown(text):
    return flat(text.replace('<br>', ' ').replace('\\-', '-'))


def plain_roff(text):
    lines = []
    for line in text.split('\n'):
        if line.startswith('.'):
            # A macro line: its words are text (.B, .TP, ...), without quotes.
            line = line.partition(' ')[2].replace('"', '')
        lines.append(line)
    out = '\n'.join(lines)
    for escape, char in (('\\-', '-'), ('\\(dq', '"'), ('\\(bu', ''), ('\\&', ''), ('\\e', '\\')):
        out = out.replace(escape, char)
    return flat(re.sub(r'\\f[BIRP]', '', out))


PLAIN = {'.md': plain_markdown, '.txt': flat, '.1': plain_roff}


def plain(path):
    return PLAIN[os.path.splitext(path)[1]](read(path))


# ---- what the program says -------------------------------------------------

def resources():
    """The English strings [(name, text)] and dialogs."""
    strings, dialogs = [], []
    for script in ('strings.rc', 'dialogs.rc'):
        path = os.path.join(ROOT, 'src', 'app', 'res', script)
        english = rc_table.parse(path, read(os.path.relpath(path, ROOT)))[rc_table.ENGLISH]
        strings += [(name, text) for name, text, _ in english['strings']]
        dialogs += english['dialogs']
    return strings, dialogs


def is_status(name):
    return name.startswith(('IDS_STATUS_', 'IDS_CAUSE_', 'IDS_STEP_', 'IDS_ORDINAL_'))


def status_texts(strings):
    """The status line's texts that stand on their own (the steps' names
    and the ordinals are parts of other texts, the library's words come
    after its own cause), as patterns."""
    texts = {}
    for name, text in strings:
        if name.startswith(('IDS_STATUS_', 'IDS_CAUSE_')) and name != 'IDS_CAUSE_LIBRARY':
            texts[name] = (flat(text), re.compile(re.sub(r'%[1-9]', lambda m: r'.{1,40}?',
                                                         re.escape(flat(text)).replace(r'\%', '%'))))
    return texts


# Strings that are no box's text: the menu entry, the captions, the boxes'
# OK, the library's box (it names the platform's library) and the reason
# Windows shows for a session that waits for a run.
NOT_BOX_TEXTS = {'IDS_ABOUTBOX', 'IDS_CAPTION_ERROR', 'IDS_CAPTION_RESULT', 'IDS_BOX_OK', 'IDS_LIBRARY_MISSING',
                 'IDS_SESSION_BLOCKED'}


def box_texts(strings):
    """The texts of the boxes: every string that is one, and the fixed
    texts of start-up in the code."""
    boxes = {name: text for name, text in strings if name not in NOT_BOX_TEXTS and not is_status(name)}
    for name, text in re.findall(r'^const char (k\w+)\[\] = "([^"]*)";', read('src/app/sensor_adjust_app.cpp'),
                                 re.M):
        boxes[name] = text
    return boxes


def note_lines(dialogs):
    for dialog in dialogs:
        for control in dialog['controls']:
            if control['text'] and control['text'].startswith('Note:'):
                return [line for line in control['text'].split('\n') if line]
    problems.append('src/app/res/dialogs.rc: no note in the main dialog')
    return []


def startup_texts(strings):
    """The start-up box per platform: {'windows': ..., 'linux': ...}."""
    names = re.findall(r'#define HOSTPORT_LIBRARY_NAME "([^"]+)"', read('src/link/hostport_api.h'))
    text = dict(strings).get('IDS_LIBRARY_MISSING', '')
    if len(names) != 2 or '%s' not in text:
        problems.append('cannot find the start-up box text in src/link/hostport_api.h and src/app/res')
        return {}
    return {'windows': text.replace('%s', names[0]), 'linux': text.replace('%s', names[1])}


def exit_statuses():
    found = re.findall(r'\bkExit\w+\s*=\s*(\d+)', read('src/diag/diag_commands.h'))
    if not found:
        problems.append('src/diag/diag_commands.h: no exit statuses')
    return sorted(set(int(n) for n in found))


def setup_codes():
    text = read(INSTALLER)
    found = set(int(n) for n in re.findall(r'^!define E_\w+ (\d+)$', text, re.M))
    found |= set(int(n) for n in re.findall(r'^\s*SetErrorLevel (\d+)$', text, re.M))
    if not found:
        problems.append(f'{INSTALLER}: no exit codes')
    return sorted(found | NSIS_OWN_CODES)


# ---- what the documents say --------------------------------------------------

def statuses_markdown(path):
    """The statuses of the table under the heading about rx8140kt-diag's exit status."""
    section = re.search(r'^#+ [^\n]*[Ee]xit status[^\n]*\n(.*?)(?=^#|\Z)', read(path), re.M | re.S)
    if section is None:
        return None
    return sorted(int(n) for n in re.findall(r'^\| *`?(\d+)`? *\|', section.group(1), re.M))


def statuses_text(path, heading='Exit status of rx8140kt-diag'):
    """The statuses under the heading, one a line."""
    section = re.search('^' + re.escape(heading) + r'\n-+\n(.*?)(?=^\S[^\n]*\n-+\n|\Z)', read(path),
                        re.M | re.S)
    if section is None:
        return None
    return sorted(int(n) for n in re.findall(r'^ +(\d+) ', section.group(1), re.M))


def statuses_help(path):
    """The statuses of the "Exit status:" part of the --help text."""
    section = re.search(r'^Exit status:\n(.*?)(?=^\)"|^\S|\Z)', read(path), re.M | re.S)
    if section is None:
        return None
    return sorted(int(n) for n in re.findall(r'^  (\d+) ', section.group(1), re.M))


def statuses_roff(path, heading):
    """The .TP/.B entries of the roff section that begins with `heading`."""
    text = read(path)
    start = text.find(heading + '\n')
    if start < 0:
        return None
    body = text[start + len(heading) + 1:]
    end = re.search(r'^\.S[HS] ', body, re.M)
    body = body[:end.start()] if end else body
    return sorted(int(n) for n in re.findall(r'^\.TP\n\.B (\d+)$', body, re.M))


def term_in(term, note):
    """Each word of the glossary's term is in the note; the note may decline
    it (Russian), so a word of five letters or more may differ in its last
    two."""
    note = note.casefold()
    return all(word in note or (len(word) >= 5 and word[:-2] in note) for word in term.casefold().split())


def check_languages():
    sys.path.insert(0, os.path.join(ROOT, 'scripts'))
    import language_docs
    found = language_docs.languages()
    shipped = sorted(tag for tag in found if tag != rc_table.ENGLISH)
    if shipped != sorted(language_docs.NAMES):
        problems.append(f'scripts/language_docs.py names the languages {sorted(language_docs.NAMES)}, '
                        f'the resource scripts have {shipped}')
        return
    for path in language_docs.PARTS:
        new = language_docs.rewritten(path, found)
        if new is None:
            problems.append(f'{path}: no markers for the part about the languages')
        elif new != read(path):
            problems.append(f'{path}: the part about the languages differs from the resource scripts '
                            '(scripts/language_docs.py write)')
    terms = language_docs.glossary()
    header = [rc_table.ENGLISH if cell == 'English' else cell for cell in terms[0]]
    if sorted(header) != sorted(shipped + [rc_table.ENGLISH]):
        problems.append(f'{README}: the glossary has the columns {terms[0]}, not English and {shipped}')
        return
    for row in terms[1:]:
        for tag, term in zip(header, row):
            if not term_in(term, found[tag]['NOTE']):
                problems.append(f'{README}: the glossary\'s "{term}" ({tag}) is not in the note of that language')


def main():
    strings, dialogs = resources()
    boxes = box_texts(strings)
    note = note_lines(dialogs)
    status = status_texts(strings)
    startup = startup_texts(strings)

    # Which start-up box each document must quote, and which it must not.
    platforms = {GUIDE: ('linux', 'windows'), README_TXT: ('windows',), TOOL_MAN: ('linux',),
                 README: ('linux', 'windows')}
    for path, covered in platforms.items():
        text = plain(path)
        if path != README:
            for name, box in boxes.items():
                if flat(box) not in text:
                    problems.append(f'{path}: no box {name} with its text "{flat(box)}"')
            for line in note:
                if flat(line) not in text:
                    problems.append(f'{path}: the note\'s line "{line}" is missing')
            for name, (shown, pattern) in status.items():
                if not pattern.search(text):
                    problems.append(f'{path}: no status line {name} "{shown}"')
        for platform, box in startup.items():
            quoted = box in text
            if platform in covered and not quoted:
                problems.append(f'{path}: no start-up box "{box}" ({platform})')
            elif platform not in covered and quoted:
                problems.append(f'{path}: quotes the {platform} start-up box "{box}", '
                                f'but it is about the other platform')

    wanted = exit_statuses()
    lists = {GUIDE: statuses_markdown(GUIDE),
             README: statuses_markdown(README),
             README_TXT: statuses_text(README_TXT),
             TOOL_MAN: statuses_roff(TOOL_MAN, '.SS "Exit status of rx8140kt-diag"'),
             DIAG_MAN: statuses_roff(DIAG_MAN, '.SH EXIT STATUS'),
             DIAG_HELP: statuses_help(DIAG_HELP)}
    for path, listed in lists.items():
        if listed is None:
            problems.append(f'{path}: no list of the exit statuses of rx8140kt-diag')
        elif listed != wanted:
            problems.append(f'{path}: the exit statuses of rx8140kt-diag are {listed}, the code has {wanted}')

    check_languages()

    codes = statuses_text(README_TXT, 'Exit codes of the setup program and its uninstaller')
    if codes is None:
        problems.append(f'{README_TXT}: no list of the exit codes of the setup program')
    elif codes != setup_codes():
        problems.append(f'{README_TXT}: the setup program\'s exit codes are {codes}, '
                        f'{INSTALLER} and NSIS have {setup_codes()}')

    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
