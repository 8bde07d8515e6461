#!/usr/bin/env python3
"""Turns the string tables and the dialog templates of resource scripts into
the C++ data of ui/resource_format.h, so that the backends off Windows read
the same texts and layouts as the Windows executable, in every language.

    rc_table.py [--pseudo <pseudo.inc> [--pseudo-rc <pseudo.rc>] --pseudo-layout <tag>]
                <output.inc> <script.rc>...
    rc_table.py --shell [--pseudo-layout <tag>] <output.sh> <script.rc>...

The output defines, per language, a string array, a dialog array (with one
control array per dialog), and kLanguageTables, one ui::LanguageTable per
language, English first, for inclusion inside a namespace that defines
kIcons and kIconCount. Identifiers, style expressions and captions are
copied verbatim as C++ expressions: the including file sees resource.h and
the style constants, so no value is written twice.

Scripts are UTF-8; one with text beyond ASCII must say so with
#pragma code_page(65001), as windres needs it to. A LANGUAGE statement sets
the language of the resources after it in its script; a script without one
is English (windres's default, 0x409). Every other language must have the
same string ids, dialogs and controls (ids, kinds, styles, order) as
English, the same placeholders and menu mnemonics, and keep the printer's
labels; a missing or extra entry stops the build.

With --shell the output is every language's texts as shell variables, for
the tests that run the programs (emit_shell says how they are named); with
--pseudo-layout, the pseudo-language's too.

--pseudo writes, for tests, the pseudo-language "qps": English texts with
accented letters in brackets, 40 % longer (short texts 100 %), in the layout
of the language <tag>. --pseudo-rc writes it also as a resource script
whose resources stand in for English, for a test build of the Windows
program (Windows has no locale that would choose the pseudo-language).

Only what the framework can show is accepted: STRINGTABLE, and DIALOGEX at
0, 0 with STYLE, EXSTYLE, CAPTION, FONT and CONTROL statements of the
classes Button (push buttons) and Static. Anything else stops the build
with a message naming the file and line.
"""
import os
import re
import sys


class ScriptError(Exception):
    pass


TOKEN = re.compile(r'''
    (?P<space>\s+)
  | (?P<string>"(?:[^"\\\n]|\\.|"")*")
  | (?P<word>[A-Za-z_][A-Za-z0-9_]*)
  | (?P<number>0[xX][0-9A-Fa-f]+[lL]?|[0-9]+[lL]?)
  | (?P<punct>[,|()\-+~&])
''', re.VERBOSE)

OPERATORS = {'|', '(', '-', '+', '~', '&'}
ESCAPES = {'n': '\n', 't': '\t', 'r': '\r', 'a': '\a', '\\': '\\', '"': '"'}


class Token:
    def __init__(self, kind, text, where):
        self.kind, self.text, self.where = kind, text, where


def strip_comments(text):
    """Removes // and /* */ comments outside strings, keeping line breaks."""
    out, i, n = [], 0, len(text)
    while i < n:
        c = text[i]
        if c == '"':
            j = i + 1
            while j < n and text[j] != '\n':
                if text[j] == '\\':
                    j += 2
                    continue
                if text[j] == '"':
                    if j + 1 < n and text[j + 1] == '"':
                        j += 2
                        continue
                    break
                j += 1
            out.append(text[i:j + 1])
            i = j + 1
        elif text.startswith('//', i):
            while i < n and text[i] != '\n':
                i += 1
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            end = n if end < 0 else end + 2
            out.append('\n' * text.count('\n', i, end))
            i = end
        else:
            out.append(c)
            i += 1
    return ''.join(out)


CODE_PAGE = re.compile(r'#\s*pragma\s+code_page\s*\(\s*(\w+)\s*\)')
INCLUDE = re.compile(r'#\s*include\s+"([^"]+)"')
STRING_DEFINE = re.compile(r'#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)\s+"((?:[^"\\]|\\.)*)"\s*$')


def string_defines(path, seen=None):
    """The string macros (#define NAME "text") of the headers a script
    includes by a quoted name, for checking captions given by macro."""
    seen = set() if seen is None else seen
    defines = {}
    try:
        with open(path, encoding='utf-8') as f:
            lines = f.read().split('\n')
    except OSError:
        return defines
    for line in lines:
        m = STRING_DEFINE.match(line.strip())
        if m:
            defines[m.group(1)] = decode_string(Token('string', '"' + m.group(2) + '"', path))
        m = INCLUDE.match(line.strip())
        if m:
            header = os.path.normpath(os.path.join(os.path.dirname(path), m.group(1)))
            if header not in seen:
                seen.add(header)
                defines.update(string_defines(header, seen))
    return defines


def tokenize(path, text):
    """The tokens of a script; LANGUAGE statements become ('language', tag)
    tokens. Text beyond ASCII before #pragma code_page(65001) is refused."""
    tokens = []
    utf8 = False
    for line_no, line in enumerate(strip_comments(text).split('\n'), 1):
        if line.lstrip().startswith('#'):
            m = CODE_PAGE.match(line.strip())
            if m:
                if m.group(1) != '65001':
                    raise ScriptError(f'{path}:{line_no}: only code page 65001 (UTF-8) is supported')
                utf8 = True
            continue   # other preprocessor lines: the includes give the identifiers
        if not utf8 and any(ord(c) > 0x7E for c in line):
            raise ScriptError(f'{path}:{line_no}: text beyond ASCII needs #pragma code_page(65001) before it')
        pos = 0
        while pos < len(line):
            m = TOKEN.match(line, pos)
            if m is None:
                raise ScriptError(f'{path}:{line_no}: cannot read "{line[pos:].strip()}"')
            if m.lastgroup != 'space':
                tokens.append(Token(m.lastgroup, m.group(), f'{path}:{line_no}'))
            pos = m.end()
    return tokens


def decode_string(token):
    """The characters of an rc string literal."""
    body, out, i = token.text[1:-1], [], 0
    while i < len(body):
        c = body[i]
        if c == '"':          # "" is one quote
            out.append('"')
            i += 2
        elif c == '\\':
            e = body[i + 1:i + 2]
            if e not in ESCAPES:
                raise ScriptError(f'{token.where}: unsupported escape "\\{e}" in a string')
            out.append(ESCAPES[e])
            i += 2
        elif ord(c) == 0x7F or ord(c) < 0x20 or 0x80 <= ord(c) < 0xA0:
            raise ScriptError(f'{token.where}: control characters in a string (write \\n for a line break)')
        else:
            out.append(c)
            i += 1
    return ''.join(out)


def join_expression(parts):
    """Tokens as C++ text: spaces around binary operators, none inside
    parentheses or after a unary operator."""
    out = ''
    for i, part in enumerate(parts):
        before = parts[i - 1] if i else None
        unary_before = before in ('-', '~', '+') and (i == 1 or parts[i - 2] in OPERATORS)
        if out and before != '(' and part != ')' and not unary_before:
            out += ' '
        out += part
    return out


def cpp_string(text):
    out = []
    for c in text:
        if c == '\n':
            out.append('\\n')
        elif c == '\t':
            out.append('\\t')
        elif c == '\r':
            out.append('\\r')
        elif c == '\a':
            out.append('\\a')
        elif c in '\\"':
            out.append('\\' + c)
        else:
            out.append(c)
    return '"' + ''.join(out) + '"'


class Parser:
    def __init__(self, tokens, path, defines=None):
        self.tokens, self.i, self.path = tokens, 0, path
        self.defines = defines or {}

    def peek(self):
        return self.tokens[self.i] if self.i < len(self.tokens) else None

    def where(self):
        t = self.peek()
        return t.where if t else f'{self.path}: at the end'

    def next(self):
        t = self.peek()
        if t is None:
            raise ScriptError(f'{self.path}: unexpected end of the script')
        self.i += 1
        return t

    def at_word(self, *words):
        t = self.peek()
        return t is not None and t.kind == 'word' and t.text.upper() in words

    def expect_word(self, word):
        t = self.next()
        if t.kind != 'word' or t.text.upper() != word:
            raise ScriptError(f'{t.where}: expected {word}, found "{t.text}"')

    def comma(self):
        t = self.peek()
        if t is not None and t.text == ',':
            self.i += 1
            return True
        return False

    def expression(self, what):
        """Tokens up to the next comma outside parentheses, a string or the
        end of the line (unless the line ends in an operator), joined as
        one C++ expression."""
        parts, depth = [], 0
        first = self.peek()
        while True:
            t = self.peek()
            if t is None or t.kind == 'string' or (depth == 0 and t.text == ','):
                break
            if parts and t.where != previous.where and depth == 0 and previous.text not in OPERATORS:
                break
            if t.text.upper() == 'NOT':
                raise ScriptError(f'{t.where}: NOT is not supported: give the styles a control has')
            depth += t.text == '('
            depth -= t.text == ')'
            if depth < 0:
                raise ScriptError(f'{t.where}: unbalanced ")" in {what}')
            previous = self.next()
            parts.append(previous.text)
        if not parts or depth != 0:
            raise ScriptError(f'{first.where if first else self.path}: missing {what}')
        return join_expression(parts)

    def number(self, what):
        t = self.next()
        if t.kind != 'number':
            raise ScriptError(f'{t.where}: {what} must be a number, found "{t.text}"')
        digits = t.text.rstrip('lL')
        if digits[:2] in ('0x', '0X'):
            return int(digits, 16)
        if len(digits) > 1 and digits[0] == '0':
            raise ScriptError(f'{t.where}: {what} "{t.text}" has a leading zero (octal or decimal?)')
        return int(digits, 10)

    def string(self, what):
        t = self.next()
        if t.kind != 'string':
            raise ScriptError(f'{t.where}: {what} must be a string, found "{t.text}"')
        return decode_string(t)

    def block(self):
        if not self.at_word('BEGIN'):
            raise ScriptError(f'{self.where()}: expected BEGIN')
        self.next()

    def at_end(self):
        if self.at_word('END'):
            self.next()
            return True
        return False


def parse_stringtable(p, strings):
    p.block()
    while not p.at_end():
        name = p.expression('a string id')
        p.comma()
        where = p.where()
        strings.append((name, p.string('the text of ' + name), where))


def style_words(expression):
    return set(re.findall(r'[A-Za-z_][A-Za-z0-9_]*', expression))


def parse_control(p):
    p.expect_word('CONTROL')
    where = p.where()
    first = p.peek()
    if first is not None and first.kind == 'string':
        text, icon = p.string('the control text'), None
    else:
        text, icon = None, p.expression('an icon id')
    p.comma()
    control_id = p.expression('the control id')
    p.comma()
    cls = p.string('the window class').lower()
    p.comma()
    style = p.expression('the control style')
    geometry = []
    for what in ('x', 'y', 'width', 'height'):
        if not p.comma():
            raise ScriptError(f'{p.where()}: expected "," before the {what}')
        geometry.append(p.number(f'the {what}'))
    ex_style = '0'
    if p.comma():
        ex_style = p.expression('the extended style')
    if p.peek() is not None and p.peek().text == ',':
        raise ScriptError(f'{p.where()}: help ids of controls are not supported')

    words = style_words(style)
    if cls == 'button':
        if not words & {'BS_PUSHBUTTON', 'BS_DEFPUSHBUTTON'} or text is None:
            raise ScriptError(f'{where}: only push buttons with a text are supported')
        kind = 'PushButton'
    elif cls == 'static':
        if 'SS_ICON' in words:
            if icon is None:
                raise ScriptError(f'{where}: an SS_ICON control names its icon by id')
            kind = 'Icon'
        elif icon is not None:
            raise ScriptError(f'{where}: only an SS_ICON control names an icon')
        else:
            # An empty static that no code addresses is a frame; one with an
            # id of its own is a text the program sets.
            kind = 'Frame' if text == '' and control_id.strip() == 'IDC_STATIC' else 'Static'
    else:
        raise ScriptError(f'{where}: class "{cls}" is not supported (only Button and Static)')
    return {'kind': kind, 'id': control_id, 'geometry': geometry,
            'text': None if not text else text, 'style': style, 'ex_style': ex_style,
            'icon': icon or '0'}


def parse_dialog(p, name):
    where = p.where()
    p.expect_word('DIALOGEX')
    x = p.number('the dialog x')
    p.comma()
    y = p.number('the dialog y')
    p.comma()
    cx = p.number('the dialog width')
    p.comma()
    cy = p.number('the dialog height')
    if (x, y) != (0, 0):
        raise ScriptError(f'{where}: a dialog stands at 0, 0 (the framework centres it)')
    dialog = {'name': name, 'cx': cx, 'cy': cy, 'style': None, 'ex_style': '0',
              'caption': None, 'caption_text': None, 'font': None, 'controls': [], 'where': where}
    while not p.at_word('BEGIN'):
        t = p.next()
        word = t.text.upper() if t.kind == 'word' else None
        if word == 'STYLE':
            dialog['style'] = p.expression('the dialog style')
        elif word == 'EXSTYLE':
            dialog['ex_style'] = p.expression('the extended dialog style')
        elif word == 'CAPTION':
            nxt = p.peek()
            if nxt is not None and nxt.kind == 'string':
                dialog['caption_text'] = p.string('the caption')
                dialog['caption'] = cpp_string(dialog['caption_text'])
            else:
                dialog['caption'] = p.expression('the caption')
                dialog['caption_text'] = p.defines.get(dialog['caption'])
        elif word == 'FONT':
            size = p.number('the font size')
            p.comma()
            face = p.string('the font name')
            if p.comma():
                raise ScriptError(f'{t.where}: give the font by size and name only')
            dialog['font'] = (size, face)
        else:
            raise ScriptError(f'{t.where}: "{t.text}" is not supported in a dialog')
    if dialog['style'] is None:
        raise ScriptError(f'{where}: {name} needs a STYLE (the default styles are not assumed)')
    if dialog['caption'] is None:
        raise ScriptError(f'{where}: {name} needs a CAPTION')
    p.block()
    while not p.at_end():
        dialog['controls'].append(parse_control(p))
    if not dialog['controls']:
        raise ScriptError(f'{where}: {name} has no controls')
    return dialog


# The languages a script may name: (primary, sublanguage) -> tag, LANGID.
# The tag is what the backends off Windows match against the user's
# languages (language, or language_REGION where the region matters).
LANGUAGES = {
    ('LANG_ENGLISH', 'SUBLANG_ENGLISH_US'): ('en', 0x0409),
    ('LANG_GERMAN', 'SUBLANG_GERMAN'): ('de', 0x0407),
    ('LANG_FRENCH', 'SUBLANG_FRENCH'): ('fr', 0x040C),
    ('LANG_SPANISH', 'SUBLANG_SPANISH_MODERN'): ('es', 0x0C0A),
    ('LANG_ITALIAN', 'SUBLANG_ITALIAN'): ('it', 0x0410),
    ('LANG_PORTUGUESE', 'SUBLANG_PORTUGUESE_BRAZILIAN'): ('pt_BR', 0x0416),
    ('LANG_JAPANESE', 'SUBLANG_DEFAULT'): ('ja', 0x0411),
    ('LANG_CHINESE', 'SUBLANG_CHINESE_SIMPLIFIED'): ('zh_CN', 0x0804),
    ('LANG_KOREAN', 'SUBLANG_KOREAN'): ('ko', 0x0412),
    ('LANG_RUSSIAN', 'SUBLANG_DEFAULT'): ('ru', 0x0419),
}
ENGLISH = 'en'
PSEUDO = ('qps', 0x0501)   # the reserved pseudo-locale qps-ploc

# Labels printed on the printer: a translation keeps each as often as
# English has it.
KEPT_WORDS = ('RX-8140KT', 'MENU')
PLACEHOLDER = re.compile(r'%[a-z]')


def parse_language(p):
    where = p.where()
    p.expect_word('LANGUAGE')
    primary = p.expression('the primary language')
    if not p.comma():
        raise ScriptError(f'{where}: LANGUAGE needs a primary language and a sublanguage')
    sub = p.expression('the sublanguage')
    if (primary, sub) not in LANGUAGES:
        raise ScriptError(f'{where}: LANGUAGE {primary}, {sub} is not one of the languages the tool knows')
    return LANGUAGES[(primary, sub)]


def parse(path, text):
    """The resources of one script: {tag: {'langid', 'strings', 'dialogs'}}."""
    p = Parser(tokenize(path, text), path, string_defines(path))
    languages = {}
    tag, langid = LANGUAGES[('LANG_ENGLISH', 'SUBLANG_ENGLISH_US')]

    def current():
        return languages.setdefault(tag, {'langid': langid, 'strings': [], 'dialogs': []})

    while p.peek() is not None:
        if p.at_word('LANGUAGE'):
            tag, langid = parse_language(p)
            continue
        if p.at_word('STRINGTABLE'):
            p.next()
            parse_stringtable(p, current()['strings'])
            continue
        t = p.next()
        if t.kind in ('word', 'number') and p.at_word('DIALOGEX'):
            current()['dialogs'].append(parse_dialog(p, t.text))
            continue
        raise ScriptError(f'{t.where}: "{t.text}" is not a string table, a DIALOGEX or a LANGUAGE')
    return languages


def kept_words_differ(english, translated):
    for word in KEPT_WORDS:
        pattern = r'(?<![A-Za-z0-9-])' + re.escape(word) + r'(?![A-Za-z0-9-])'
        if len(re.findall(pattern, english)) != len(re.findall(pattern, translated)):
            return word
    return None


def check_text(where, what, english, translated):
    """A translated text keeps the placeholders, the mnemonic and the
    printer's labels of its English one."""
    if english is None or translated is None:
        return
    if sorted(PLACEHOLDER.findall(english)) != sorted(PLACEHOLDER.findall(translated)):
        raise ScriptError(f'{where}: {what} must have the placeholders {PLACEHOLDER.findall(english)} of English')
    if english.count('&') != translated.count('&'):
        raise ScriptError(f'{where}: {what} must mark one menu mnemonic with & as English does')
    word = kept_words_differ(english, translated)
    if word:
        raise ScriptError(f'{where}: {what} must keep "{word}" as often as English has it (printed on the printer)')
    if english.endswith('\n') != translated.endswith('\n'):
        raise ScriptError(f'{where}: {what} must end with a line break where English does, and only there')


def check_complete(tag, lang, english):
    """A language has every string, dialog and control of English, and no other."""
    strings = {name: (text, where) for name, text, where in lang['strings']}
    english_strings = {name: text for name, text, _ in english['strings']}
    for name in english_strings:
        if name not in strings:
            raise ScriptError(f'language {tag} lacks the string {name}')
    for name, (text, where) in strings.items():
        if name not in english_strings:
            raise ScriptError(f'{where}: string {name} of language {tag} is not in English')
        check_text(where, f'{name} of language {tag}', english_strings[name], text)
    dialogs = {d['name']: d for d in lang['dialogs']}
    for e in english['dialogs']:
        d = dialogs.get(e['name'])
        if d is None:
            raise ScriptError(f'language {tag} lacks the dialog {e["name"]}')
        where = d['where']
        for key, what in (('style', 'style'), ('ex_style', 'extended style')):
            if d[key] != e[key]:
                raise ScriptError(f'{where}: {e["name"]} of language {tag} must have the {what} of English')
        check_text(where, f'the caption of {e["name"]} of language {tag}', e['caption_text'], d['caption_text'])
        if e['font'] is not None and d['font'] is None:
            raise ScriptError(f'{where}: {e["name"]} of language {tag} needs a FONT')
        for n, ec in enumerate(e['controls']):
            if n >= len(d['controls']):
                raise ScriptError(f'{where}: {e["name"]} of language {tag} lacks control {n + 1} ({ec["id"]})')
            c = d['controls'][n]
            same = all(c[k] == ec[k] for k in ('kind', 'id', 'style', 'ex_style', 'icon'))
            if not same:
                raise ScriptError(f'{where}: control {n + 1} of {e["name"]} of language {tag} must be the '
                                  f'{ec["kind"]} {ec["id"]} with the styles of English')
            check_text(where, f'control {n + 1} of {e["name"]} of language {tag}', ec['text'], c['text'])
        if len(d['controls']) > len(e['controls']):
            raise ScriptError(f'{where}: {e["name"]} of language {tag} has controls that English has not')
    for name, d in dialogs.items():
        if name not in {e['name'] for e in english['dialogs']}:
            raise ScriptError(f'{d["where"]}: dialog {name} of language {tag} is not in English')


# ---- the pseudo-language ----------------------------------------------------

ACCENTED = str.maketrans('aeiouycnszAEIOUYCNSZ', 'áéíóúýçñšžÅÉÍÓÛÝÇÑŠŽ')
FILLER = 'ĺóŕéḿ ïƥšúḿ đóĺóŕ šíţ áḿéţ ċóñšéċţéţúŕ '


def pseudo_text(text):
    """English text with accented letters, 40 % longer (100 % when short),
    in brackets; the printer's labels, placeholders, mnemonics and line
    breaks stay."""
    if not text:
        return text
    factor = 1.0 if len(text) <= 20 else 0.4
    kept = re.compile('(' + '|'.join(re.escape(w) for w in KEPT_WORDS) + r'|%[a-z]|&.)')
    lines = []
    for line in text.split('\n'):
        if not line:
            lines.append(line)
            continue
        parts = kept.split(line)
        line = ''.join(part if i % 2 else part.translate(ACCENTED) for i, part in enumerate(parts))
        pad = max(1, round(len(line) * factor))
        lines.append(line + ' ' + (FILLER * (pad // len(FILLER) + 1))[:pad - 1].rstrip() if pad > 1 else line + '·')
    return '[' + '\n'.join(lines).rstrip('\n') + ']' + ('\n' if text.endswith('\n') else '')


def pseudo_language(english, layout):
    strings = [(name, pseudo_text(text), where) for name, text, where in english['strings']]
    dialogs = []
    layouts = {d['name']: d for d in layout['dialogs']}
    for e in english['dialogs']:
        d = dict(layouts[e['name']])
        d['caption_text'] = pseudo_text(e['caption_text'] or '')
        d['caption'] = cpp_string(d['caption_text'])
        d['controls'] = [dict(c, text=pseudo_text(ec['text']) if ec['text'] else ec['text'])
                         for c, ec in zip(d['controls'], e['controls'])]
        dialogs.append(d)
    return {'langid': PSEUDO[1], 'strings': strings, 'dialogs': dialogs}


# ---- output ------------------------------------------------------------------

def identifier(tag):
    return tag.replace('-', '_')


def array_name(tag, dialog):
    return f'kControls_{identifier(tag)}_{dialog["name"]}'


def emit(languages, sources, table_name='kLanguageTables'):
    """languages: [(tag, resources)], English first."""
    out = [f'// Generated by rc_table.py from {", ".join(sources)}: edit those, not this.']
    for tag, lang in languages:
        t = identifier(tag)
        out += ['', f'const ui::StringResource kStrings_{t}[] = {{']
        for name, text, _ in lang['strings']:
            out.append(f'    {{{name}, "{name}", {cpp_string(text)}}},')
        out.append('};')
        for d in lang['dialogs']:
            out += ['', f'const ui::ControlTemplate {array_name(tag, d)}[] = {{']
            for c in d['controls']:
                x, y, cx, cy = c['geometry']
                text = cpp_string(c['text']) if c['text'] is not None else 'nullptr'
                out.append(f'    {{ui::ControlKind::{c["kind"]}, {c["id"]}, {x}, {y}, {cx}, {cy}, {text},')
                out.append(f'     {c["style"]}, {c["ex_style"]}, {c["icon"]}}},')
            out.append('};')
        out += ['', f'const ui::DialogTemplate kDialogs_{t}[] = {{']
        for d in lang['dialogs']:
            face, size = (cpp_string(d['font'][1]), d['font'][0]) if d['font'] else ('nullptr', 0)
            a = array_name(tag, d)
            out.append(f'    {{{d["name"]}, "{d["name"]}", {d["cx"]}, {d["cy"]}, {d["caption"]}, {face}, {size},')
            out.append(f'     {d["style"]}, {d["ex_style"]},')
            out.append(f'     {a}, sizeof {a} / sizeof {a}[0]}},')
        out.append('};')
    out += ['', f'const ui::LanguageTable {table_name}[] = {{']
    for tag, lang in languages:
        t = identifier(tag)
        out.append(f'    {{"{tag}", 0x{lang["langid"]:04X},')
        out.append(f'     {{kStrings_{t}, sizeof kStrings_{t} / sizeof kStrings_{t}[0], '
                   f'kDialogs_{t}, sizeof kDialogs_{t} / sizeof kDialogs_{t}[0], kIcons, kIconCount}}}},')
    out.append('};')
    return '\n'.join(out) + '\n'


def shell_string(text):
    out = []
    for c in text:
        if c in '\\\'':
            out.append('\\' + c)
        else:
            out.append({'\n': '\\n', '\t': '\\t', '\r': '\\r', '\a': '\\a'}.get(c, c))
    return "$'" + ''.join(out) + "'"


def emit_shell(languages, sources):
    """languages: [(tag, resources)], English first. One assignment a text:
    a string by its id (IDS_SUCCESS), a dialog's caption as
    <dialog>_CAPTION, its font as <dialog>_FONT_POINTS and _FONT_FACE, a
    control's text as <dialog>_<control id>, and the texts of the IDC_STATIC
    controls as <dialog>_STATIC<n>, counted from 1 in the template's order.
    English's names stand alone; every language's, English's too, are also
    led by its tag (de_IDS_SUCCESS, pt_BR_IDD_MAIN_DIALOG_CAPTION), and
    RX_LANGUAGES lists the tags other than English and the pseudo-language."""
    out = [f'# Generated by rc_table.py from {", ".join(sources)}: edit those, not this.']
    out.append('RX_LANGUAGES=' + shell_string(' '.join(tag for tag, _ in languages[1:] if tag != PSEUDO[0])))
    out += shell_texts(languages[0][1], '')
    for tag, lang in languages:
        out += shell_texts(lang, identifier(tag) + '_')
    return '\n'.join(out) + '\n'


def shell_texts(lang, prefix):
    out = []
    for name, text, _ in lang['strings']:
        out.append(f'{prefix}{name}={shell_string(text)}')
    for d in lang['dialogs']:
        if d.get('caption_text') is not None:
            out.append(f'{prefix}{d["name"]}_CAPTION={shell_string(d["caption_text"])}')
        if d['font'] is not None:
            out.append(f'{prefix}{d["name"]}_FONT_POINTS={d["font"][0]}')
            out.append(f'{prefix}{d["name"]}_FONT_FACE={shell_string(d["font"][1])}')
        statics = 0
        for c in d['controls']:
            if c['text'] is None:
                continue
            if c['id'] == 'IDC_STATIC':
                statics += 1
                name = f'{d["name"]}_STATIC{statics}'
            elif re.fullmatch(r'[A-Za-z_][A-Za-z0-9_]*', c['id']):
                name = f'{d["name"]}_{c["id"]}'
            else:
                continue
            out.append(f'{prefix}{name}={shell_string(c["text"])}')
    return out


def rc_string(text):
    out = []
    for c in text:
        out.append({'\n': '\\n', '\t': '\\t', '\r': '\\r', '\\': '\\\\', '"': '""'}.get(c, c))
    return '"' + ''.join(out) + '"'


def emit_rc(lang, sources):
    """The resources of one language as a UTF-8 resource script of English
    (LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US), for windres."""
    out = [f'// Generated by rc_table.py from {", ".join(sources)}: edit those, not this.',
           '#pragma code_page(65001)', '#include <windows.h>', '#include "resource.h"', '',
           'LANGUAGE LANG_ENGLISH, SUBLANG_ENGLISH_US', '', 'STRINGTABLE', 'BEGIN']
    for name, text, _ in lang['strings']:
        out.append(f'    {name}, {rc_string(text)}')
    out.append('END')
    for d in lang['dialogs']:
        out += ['', f'{d["name"]} DIALOGEX 0, 0, {d["cx"]}, {d["cy"]}', f'STYLE {d["style"]}']
        if d['ex_style'] != '0':
            out.append(f'EXSTYLE {d["ex_style"]}')
        out.append(f'CAPTION {rc_string(d["caption_text"] or "")}')
        if d['font'] is not None:
            out.append(f'FONT {d["font"][0]}, {rc_string(d["font"][1])}')
        out.append('BEGIN')
        for c in d['controls']:
            first = c['icon'] if c['kind'] == 'Icon' else rc_string(c['text'] or '')
            x, y, cx, cy = c['geometry']
            ex = f', {c["ex_style"]}' if c['ex_style'] != '0' else ''
            out.append(f'    CONTROL {first}, {c["id"]}, "{"Button" if c["kind"] == "PushButton" else "Static"}", '
                       f'{c["style"]}, {x}, {y}, {cx}, {cy}{ex}')
        out.append('END')
    return '\n'.join(out) + '\n'


def write_if_changed(path, text):
    try:
        with open(path, encoding='utf-8') as f:
            if f.read() == text:
                return   # unchanged: keep the time stamp
    except (OSError, UnicodeDecodeError):
        pass
    with open(path, 'w', encoding='utf-8') as f:
        f.write(text)


def main(argv):
    args = argv[1:]
    shell = args[:1] == ['--shell']
    if shell:
        args = args[1:]
    pseudo_out = pseudo_rc = pseudo_layout = None
    while args[:1] and args[0] in ('--pseudo', '--pseudo-rc', '--pseudo-layout') and len(args) > 1:
        if args[0] == '--pseudo':
            pseudo_out = args[1]
        elif args[0] == '--pseudo-rc':
            pseudo_rc = args[1]
        else:
            pseudo_layout = args[1]
        args = args[2:]
    outputs_ok = shell or (pseudo_out is None) == (pseudo_layout is None)
    if len(args) < 2 or not outputs_ok or (pseudo_rc is not None and pseudo_out is None):
        sys.stderr.write('usage: rc_table.py [--pseudo <pseudo.inc> [--pseudo-rc <pseudo.rc>] '
                         '--pseudo-layout <tag>] <output.inc> <script.rc>...\n'
                         '       rc_table.py --shell [--pseudo-layout <tag>] <output.sh> <script.rc>...\n')
        return 2
    output, scripts = args[0], args[1:]
    languages = {}
    try:
        for path in scripts:
            with open(path, encoding='utf-8') as f:
                parsed = parse(path, f.read())
            for tag, res in parsed.items():
                lang = languages.setdefault(tag, {'langid': res['langid'], 'strings': [], 'dialogs': []})
                lang['strings'] += res['strings']
                lang['dialogs'] += res['dialogs']
        english = languages.get(ENGLISH, {'strings': [], 'dialogs': []})
        if not english['strings'] or not english['dialogs']:
            raise ScriptError('the scripts hold no English ' +
                              ('string table entry' if not english['strings'] else 'DIALOGEX'))
        for tag, lang in languages.items():
            for kind, names in (('string', [s[0] for s in lang['strings']]),
                                ('dialog', [d['name'] for d in lang['dialogs']])):
                seen = set()
                for name in names:
                    if name in seen:
                        raise ScriptError(f'{kind} {name} of language {tag} is defined twice')
                    seen.add(name)
            if tag != ENGLISH:
                check_complete(tag, lang, english)
        if pseudo_layout is not None and pseudo_layout not in languages:
            raise ScriptError(f'the pseudo-language\'s layout, language {pseudo_layout}, is not in the scripts')
    except (ScriptError, UnicodeDecodeError, OSError) as e:
        sys.stderr.write(f'rc_table.py: {e}\n')
        return 1
    ordered = [(ENGLISH, languages[ENGLISH])] + sorted((t, l) for t, l in languages.items() if t != ENGLISH)
    sources = [os.path.basename(p) for p in scripts]
    pseudo = None
    if pseudo_layout is not None:
        pseudo = pseudo_language(languages[ENGLISH], languages[pseudo_layout])
    if shell:
        write_if_changed(output, emit_shell(ordered + ([(PSEUDO[0], pseudo)] if pseudo else []), sources))
        return 0
    write_if_changed(output, emit(ordered, sources))
    if pseudo_out is not None:
        write_if_changed(pseudo_out, emit([(PSEUDO[0], pseudo)], sources, 'kPseudoLanguageTables'))
    if pseudo_rc is not None:
        write_if_changed(pseudo_rc, emit_rc(pseudo, sources))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
