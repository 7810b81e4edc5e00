#!/usr/bin/env python3
"""File-local name check of the libraries compiled in combined units.

A library built as CMake unity units compiles several of its .cpp files as one translation unit,
so a name that two of its files each keep to themselves (in an anonymous namespace, or `static`
at namespace scope) clashes once both land in one unit. Which files share a unit depends on the
order of the file list, so a clash can appear when a file is added anywhere before them. This
check lists every such name declared in more than one file of a library, whatever the batching.

Usage: unitynames.py [--known FILE] LIST...
Each LIST is a text file: its first line the library's name, its second the folder that relative
paths start from, then one source path per line (the library's SOURCES; files other than .cpp and
.cc and files that do not exist are skipped). Prints one line per repeated name,
"library: name: file, file, ...", and exits 1 when there is any. With --known, the repeats that
FILE lists in the same form (the same name in the same files) are passed over: the ones found
before the check existed, each to be renamed when its files next change.

The scan is lexical: comments, literals and preprocessor lines are dropped, the bodies of
functions, classes and initialisers are skipped, and each declaration at the scope of an anonymous
namespace (or a `static` one at any other namespace scope) gives the name before its first
`(`, `=`, `{`, `[` or `;` (or after `struct`, `class`, `enum`, `union`, `using`).
"""
import os
import re
import sys

TOKEN = re.compile(
    r'(?P<ws>\s+)|(?P<comment>//[^\n]*|/\*.*?\*/)'
    r'|(?P<string>(?:u8|u|U|L)?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"'
    r'|(?:u8|u|U|L)?"(?:\\.|[^"\\\n])*"|(?:u8|u|U|L)?\'(?:\\.|[^\'\\\n])*\')'
    r'|(?P<ident>[A-Za-z_]\w*)|(?P<number>\.?\d(?:[\w.]|[eEpP][+-])*)|(?P<punct>::|.)',
    re.S)
TYPE_KEYS = {'struct', 'class', 'enum', 'union'}
SKIPPED_STARTS = {'template', 'extern', 'static_assert', 'friend', 'namespace'}


def tokens(text):
    """The file's tokens: identifiers, numbers, literals (as "lit") and punctuation."""
    text = re.sub(r'^[ \t]*#(?:[^\n]*\\\n)*[^\n]*', '', text, flags=re.M)
    out = []
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind in ('ws', 'comment'):
            continue
        if kind == 'string':
            out.append(('lit', 'lit'))
        elif kind == 'punct':
            out.append(('punct', m.group()))
        elif kind == 'number':
            out.append(('lit', m.group()))
        else:
            out.append(('ident', m.group('ident')))
    return out


def skip_group(toks, i):
    """The index after the group that opens at toks[i] ({, ( or [)."""
    pairs = {'{': '}', '(': ')', '[': ']'}
    depth = 0
    while i < len(toks):
        v = toks[i][1]
        if toks[i][0] == 'punct' and v in pairs:
            depth += 1
        elif toks[i][0] == 'punct' and v in pairs.values():
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return i


def declared_name(stmt):
    """The name a namespace-scope declaration introduces, or None (a member definition, a macro
    call, a template, ...)."""
    if not stmt:
        return None
    words = [v for k, v in stmt if k == 'ident']
    if not words or words[0] in SKIPPED_STARTS:
        return None
    if words[0] in ('using', 'typedef'):
        # An alias may be declared again for the same type: only a different one clashes, and
        # the compiler says so.
        return None
    angle = 0
    last = None
    for idx, (kind, v) in enumerate(stmt):
        if kind == 'punct':
            if v == '<':
                angle += 1
            elif v == '>':
                angle = max(0, angle - 1)
            elif angle == 0 and v in '(={[;:' and v != '::':
                if v == ':' and (last is None or stmt[0][1] not in TYPE_KEYS):
                    return None
                break
            elif v == '::':
                last = None
                if idx + 1 < len(stmt) and stmt[idx + 1][0] == 'ident':
                    # A qualified declarator defines what another scope declared.
                    nxt = stmt[idx + 2][1] if idx + 2 < len(stmt) else ''
                    if nxt in ('(', '=', '{', '[', ';'):
                        return None
                continue
        elif kind == 'ident':
            if v == 'operator':
                return None
            last = v
    if stmt[0][1] in TYPE_KEYS:
        names = [v for k, v in stmt[1:] if k == 'ident' and v not in ('class', 'struct', 'final')]
        return names[0] if names else None
    return last


def file_local_names(text):
    """The names a file keeps to itself: declared in an anonymous namespace, or static."""
    toks = tokens(text)
    names = set()

    def scan(i, end, anonymous):
        stmt = []
        while i < end:
            kind, v = toks[i]
            if kind == 'ident' and v == 'namespace' and not stmt:
                j = i + 1
                named = False
                while j < end and (toks[j][0] == 'ident' or toks[j][1] == '::'):
                    named = True
                    j += 1
                if j < end and toks[j][1] == '{':
                    close = skip_group(toks, j)
                    scan(j + 1, close - 1, anonymous or not named)
                    i = close
                    continue
            if kind == 'ident' and v == 'extern' and i + 2 < end and toks[i + 1][0] == 'lit' \
                    and toks[i + 2][1] == '{' and not stmt:
                close = skip_group(toks, i + 2)
                scan(i + 3, close - 1, anonymous)
                i = close
                continue
            if kind == 'punct' and v in '{([':
                if v == '{' and stmt and toks[i - 1][1] in (')', 'const', 'noexcept', 'override') \
                        or v == '{' and stmt and stmt[0][1] in TYPE_KEYS:
                    stmt.append(toks[i])
                    i = skip_group(toks, i)
                    # A function body or a type's braces end the declaration (a type's ';' follows).
                    if stmt[0][1] not in TYPE_KEYS:
                        record(stmt, anonymous)
                        stmt = []
                    continue
                stmt.append(toks[i])
                i = skip_group(toks, i)
                continue
            if kind == 'punct' and v == ';':
                stmt.append(toks[i])
                record(stmt, anonymous)
                stmt = []
                i += 1
                continue
            stmt.append(toks[i])
            i += 1

    def record(stmt, anonymous):
        if not stmt:
            return
        is_static = stmt[0][1] == 'static' or (len(stmt) > 1 and stmt[0][1] == 'inline' and stmt[1][1] == 'static')
        if not anonymous and not is_static:
            return
        if stmt[0][1] == 'template':
            # template <...> declaration: drop the header.
            depth = 0
            for idx, (k, v) in enumerate(stmt):
                if v == '<':
                    depth += 1
                elif v == '>':
                    depth -= 1
                    if depth == 0:
                        stmt = stmt[idx + 1:]
                        break
        name = declared_name(stmt)
        if name:
            names.add(name)

    scan(0, len(toks), False)
    return names


def read_list(path):
    with open(path, encoding='utf-8') as f:
        lines = [line.strip() for line in f if line.strip()]
    library, base, sources = lines[0], lines[1], lines[2:]
    files = []
    for source in sources:
        full = source if os.path.isabs(source) else os.path.join(base, source)
        if full.endswith(('.cpp', '.cc')) and os.path.isfile(full):
            files.append(os.path.normpath(full))
    return library, base, sorted(set(files))


def repeated_names(files):
    seen = {}
    for path in files:
        with open(path, encoding='utf-8', errors='replace') as f:
            for name in file_local_names(f.read()):
                seen.setdefault(name, []).append(path)
    return {name: paths for name, paths in seen.items() if len(paths) > 1}


def main(argv):
    args = argv[1:]
    known = set()
    if len(args) >= 2 and args[0] == '--known':
        with open(args[1], encoding='utf-8') as f:
            known = {line.strip() for line in f if line.strip() and not line.startswith('#')}
        args = args[2:]
    if not args:
        print('usage: unitynames.py [--known FILE] LIST...', file=sys.stderr)
        return 2
    found = False
    for list_path in args:
        library, base, files = read_list(list_path)
        for name, paths in sorted(repeated_names(files).items()):
            shown = ', '.join(sorted(os.path.relpath(p, base) for p in paths))
            line = f'{library}: {name}: {shown}'
            if line not in known:
                found = True
                print(line)
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
