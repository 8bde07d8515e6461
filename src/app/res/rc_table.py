#!/usr/bin/env python3
"""Turns the string table and the dialog templates of resource scripts into
the C++ data of ui/resource_format.h, so that the backends off Windows read
the same texts and layouts as the Windows executable.

    rc_table.py <output.inc> <script.rc>...
    rc_table.py --shell <output.sh> <script.rc>...

The output defines kStrings and kDialogs (with one control array per
dialog) for inclusion inside a namespace. With --shell it is the same texts
as shell variables, for the tests that run the programs (emit_shell says
how they are named). Identifiers, style expressions
and captions are copied verbatim as C++ expressions: the including file
sees resource.h and the style constants, so no value is written twice.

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


def tokenize(path, text):
    tokens = []
    for line_no, line in enumerate(strip_comments(text).split('\n'), 1):
        if line.lstrip().startswith('#'):
            continue   # preprocessor lines: the includes give the identifiers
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
        elif ord(c) >= 0x7F or ord(c) < 0x20:
            raise ScriptError(f'{token.where}: only printable ASCII in strings')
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
    def __init__(self, tokens, path):
        self.tokens, self.i, self.path = tokens, 0, path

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
        strings.append((name, p.string('the text of ' + name)))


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
            kind = 'Frame' if text == '' else 'Static'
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
              'caption': None, 'font': None, 'controls': []}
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


def parse(path, text):
    p = Parser(tokenize(path, text), path)
    strings, dialogs = [], []
    while p.peek() is not None:
        if p.at_word('STRINGTABLE'):
            p.next()
            parse_stringtable(p, strings)
            continue
        t = p.next()
        if t.kind in ('word', 'number') and p.at_word('DIALOGEX'):
            dialogs.append(parse_dialog(p, t.text))
            continue
        raise ScriptError(f'{t.where}: "{t.text}" is not a string table or a DIALOGEX')
    return strings, dialogs


def array_name(dialog):
    return 'kControls_' + dialog['name']


def emit(strings, dialogs, sources):
    out = [f'// Generated by rc_table.py from {", ".join(sources)}: edit those, not this.',
           '', 'const ui::StringResource kStrings[] = {']
    for name, text in strings:
        out.append(f'    {{{name}, "{name}", {cpp_string(text)}}},')
    out.append('};')
    for d in dialogs:
        out += ['', f'const ui::ControlTemplate {array_name(d)}[] = {{']
        for c in d['controls']:
            x, y, cx, cy = c['geometry']
            text = cpp_string(c['text']) if c['text'] is not None else 'nullptr'
            out.append(f'    {{ui::ControlKind::{c["kind"]}, {c["id"]}, {x}, {y}, {cx}, {cy}, {text},')
            out.append(f'     {c["style"]}, {c["ex_style"]}, {c["icon"]}}},')
        out.append('};')
    out += ['', 'const ui::DialogTemplate kDialogs[] = {']
    for d in dialogs:
        face, size = (cpp_string(d['font'][1]), d['font'][0]) if d['font'] else ('nullptr', 0)
        out.append(f'    {{{d["name"]}, "{d["name"]}", {d["cx"]}, {d["cy"]}, {d["caption"]}, {face}, {size},')
        out.append(f'     {d["style"]}, {d["ex_style"]},')
        out.append(f'     {array_name(d)}, sizeof {array_name(d)} / sizeof {array_name(d)}[0]}},')
    out.append('};')
    return '\n'.join(out) + '\n'


INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
DEFINE = re.compile(r'^\s*#\s*define\s+([A-Za-z_][A-Za-z0-9_]*)\s+("(?:[^"\\\n]|\\.)*")\s*$', re.MULTILINE)


def string_defines(path, text):
    """The #define NAME "text" of the headers that a script includes by a
    quoted path (a caption named by its macro)."""
    defines = {}
    for include in INCLUDE.findall(text):
        header = os.path.join(os.path.dirname(path), include)
        with open(header, encoding='ascii') as f:
            for name, literal in DEFINE.findall(f.read()):
                defines[name] = decode_string(Token('string', literal, header))
    return defines


def shell_string(text):
    out = []
    for c in text:
        if c in '\\\'':
            out.append('\\' + c)
        else:
            out.append({'\n': '\\n', '\t': '\\t', '\r': '\\r', '\a': '\\a'}.get(c, c))
    return "$'" + ''.join(out) + "'"


def emit_shell(strings, dialogs, sources):
    """One assignment a text: a string by its id (IDS_SUCCESS), a dialog's
    caption as <dialog>_CAPTION, a control's text as <dialog>_<control id>,
    and the texts of the IDC_STATIC controls as <dialog>_STATIC<n>, counted
    from 1 in the template's order."""
    out = [f'# Generated by rc_table.py from {", ".join(sources)}: edit those, not this.']
    for name, text in strings:
        out.append(f'{name}={shell_string(text)}')
    for d in dialogs:
        if 'caption_text' in d:
            out.append(f'{d["name"]}_CAPTION={shell_string(d["caption_text"])}')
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
            out.append(f'{name}={shell_string(c["text"])}')
    return '\n'.join(out) + '\n'


def main(argv):
    shell = len(argv) > 1 and argv[1] == '--shell'
    if shell:
        argv = argv[:1] + argv[2:]
    if len(argv) < 3:
        sys.stderr.write('usage: rc_table.py [--shell] <output> <script.rc>...\n')
        return 2
    strings, dialogs = [], []
    try:
        for path in argv[2:]:
            with open(path, encoding='ascii') as f:
                text = f.read()
            s, d = parse(path, text)
            if shell:
                defines = string_defines(path, text)
                for dialog in d:
                    if 'caption_text' not in dialog and dialog['caption'] in defines:
                        dialog['caption_text'] = defines[dialog['caption']]
            strings += s
            dialogs += d
        if not strings or not dialogs:
            raise ScriptError('the scripts hold no ' + ('string table entry' if not strings else 'DIALOGEX'))
        for kind, names in (('string', [s[0] for s in strings]), ('dialog', [d['name'] for d in dialogs])):
            seen = set()
            for name in names:
                if name in seen:
                    raise ScriptError(f'{kind} {name} is defined twice')
                seen.add(name)
    except (ScriptError, UnicodeDecodeError, OSError) as e:
        sys.stderr.write(f'rc_table.py: {e}\n')
        return 1
    text = (emit_shell if shell else emit)(strings, dialogs, [p.split('/')[-1] for p in argv[2:]])
    try:
        with open(argv[1], encoding='ascii') as f:
            if f.read() == text:
                return 0   # unchanged: keep the time stamp
    except OSError:
        pass
    with open(argv[1], 'w', encoding='ascii') as f:
        f.write(text)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
