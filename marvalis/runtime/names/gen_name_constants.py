#!/usr/bin/env python3
"""Turns name_constants.txt into the exported name constants of the object model.

Outputs:
  --header   extern "C" declarations (included by code that names tables and columns)
  --source   the definitions; identical texts share one stored array
  --catalog  one X-macro line per constant with its kind and its group's rule, for the tests

The data file's format is described at its top. Any line the generator cannot read, a name
declared twice, or a column whose name does not fit its group's rule stops the build.
"""
import argparse
import re
import sys

NAME = r"[A-Za-z_][A-Za-z0-9_]*"
ITEM = re.compile(r'\s*(' + NAME + r')(?:\s+"([^"\\]*)")?')
TABLE = re.compile(r'\s*(?:-|(' + NAME + r')\s+"([^"\\]*)")\s*$')
ALIAS = re.compile(r'\s*(' + NAME + r')\s*:=\s*(' + NAME + r')\s*$')


class DataError(Exception):
    pass


class Rule:
    """How a column constant's value follows from its name within one group."""

    def __init__(self, text, where):
        text = text.strip()
        self.kind, self.arg_from, self.arg_to = "none", "", ""
        if text == "":
            return
        if text == "=":
            self.kind = "same"
            return
        m = re.fullmatch(r"(\w+_)\s*>\s*(\w+_)", text)
        if m:
            self.kind, self.arg_from, self.arg_to = "replace", m[1], m[2]
            return
        m = re.fullmatch(r"\+\s*(\w+_)", text)
        if m:
            self.kind, self.arg_to = "prepend", m[1]
            return
        m = re.fullmatch(r"-\s*(\w+_)", text)
        if m:
            self.kind, self.arg_from = "drop", m[1]
            return
        raise DataError(f"{where}: unknown rule '{text}'")

    def value_of(self, name, where):
        if self.kind == "same":
            return name
        if self.kind == "prepend":
            return self.arg_to + name
        if self.kind in ("replace", "drop"):
            if not name.startswith(self.arg_from):
                raise DataError(f"{where}: {name} does not begin with {self.arg_from}; give its value")
            return self.arg_to + name[len(self.arg_from):]
        raise DataError(f"{where}: {name} has no rule and no value")


class Constant:
    def __init__(self, name, value, kind, rule, alias_of=None):
        self.name, self.value, self.kind, self.rule, self.alias_of = name, value, kind, rule, alias_of


def logical_lines(path):
    """Yields (line number, text) of each group, continuation lines joined."""
    current, start = None, 0
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            if line.strip() == "" or line.lstrip().startswith("#"):
                continue
            if line[0] in " \t":
                if current is None:
                    raise DataError(f"{path}:{number}: continuation line without a group")
                current += " " + line.strip()
            else:
                if current is not None:
                    yield start, current
                current, start = line, number
    if current is not None:
        yield start, current


def parse(path):
    constants = []
    for number, text in logical_lines(path):
        where = f"{path}:{number}"
        alias = ALIAS.fullmatch(text)
        if alias:
            constants.append(Constant(alias[1], None, "alias", Rule("", where), alias_of=alias[2]))
            continue
        parts = text.split("|")
        if len(parts) != 3:
            raise DataError(f"{where}: expected '<table> | <rule> | <constants>'")
        table = TABLE.fullmatch(parts[0])
        if not table:
            raise DataError(f"{where}: bad table part '{parts[0].strip()}'")
        rule = Rule(parts[1], where)
        if table[1]:
            constants.append(Constant(table[1], table[2], "table", rule))
        rest = parts[2]
        position = 0
        while rest[position:].strip():
            m = ITEM.match(rest, position)
            if not m or m.end() == position:
                raise DataError(f"{where}: cannot read '{rest[position:].strip()[:40]}'")
            name, own = m[1], m[2]
            if own is not None:
                constants.append(Constant(name, own, "own", rule))
            else:
                constants.append(Constant(name, rule.value_of(name, where), "rule", rule))
            position = m.end()
    return constants


def check(constants):
    seen = {}
    for c in constants:
        if c.name in seen:
            raise DataError(f"{c.name} is declared twice")
        seen[c.name] = c
    for c in constants:
        if c.kind == "alias":
            target = seen.get(c.alias_of)
            if target is None or target.kind == "alias":
                raise DataError(f"{c.name} takes the value of unknown constant {c.alias_of}")
            c.value = target.value


def utf16_literal(text):
    out = []
    for ch in text:
        if ch in '"\\':
            out.append("\\" + ch)
        elif 0x20 <= ord(ch) < 0x7F:
            out.append(ch)
        else:
            out.append(f"\\u{ord(ch):04X}")
    return 'u"' + "".join(out) + '"'


BANNER = "// Generated by gen_name_constants.py from name_constants.txt: edit those, not this file.\n"


def header_text(constants):
    lines = [BANNER,
             "// The exported table and column name constants: each is a constant pointer to a constant\n",
             "// zero-terminated UTF-16 text, exported from the library under its own name.\n",
             "#pragma once\n\n#include \"kx/types.h\"\n\nextern \"C\" {\n"]
    lines += [f"extern const WCHAR* const {c.name};\n" for c in constants]
    lines.append("}\n")
    return "".join(lines)


def source_text(constants, header_include):
    texts = {}
    for c in constants:
        texts.setdefault(c.value, f"kText{len(texts)}")
    lines = [BANNER, f'#include "{header_include}"\n\n',
             "// One stored array per distinct text: constants with the same value share it.\n",
             "namespace {\n"]
    lines += [f"constexpr WCHAR {symbol}[] = {utf16_literal(value)};\n" for value, symbol in texts.items()]
    lines.append("}  // namespace\n\nextern \"C\" {\n")
    for c in constants:
        if c.kind == "alias":
            # Same array as the constant it copies, fixed at build time, so that no reader in
            # another initialiser of the module can see it before it is set.
            lines.append(f"constinit const WCHAR* const {c.name} = {texts[c.value]};  // = {c.alias_of}\n")
        else:
            lines.append(f"constinit const WCHAR* const {c.name} = {texts[c.value]};\n")
    lines.append("}\n")
    return "".join(lines)


def catalog_text(constants):
    lines = [BANNER,
             "// NAME_CONSTANT(name, kind, rule, rule_from, rule_to, alias_of): kind is table, rule, own or\n",
             "// alias; rule is none, same, replace, prepend or drop with its two prefixes; alias_of is the\n",
             "// address of the constant an alias copies, or nullptr.\n"]
    for c in constants:
        alias = f"&{c.alias_of}" if c.alias_of else "nullptr"
        lines.append(f'NAME_CONSTANT({c.name}, {c.kind}, {c.rule.kind}, "{c.rule.arg_from}", '
                     f'"{c.rule.arg_to}", {alias})\n')
    return "".join(lines)


def main():
    p = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    p.add_argument("--data", required=True)
    p.add_argument("--header", required=True)
    p.add_argument("--header-include", required=True, help="how the source includes the header")
    p.add_argument("--source", required=True)
    p.add_argument("--catalog", required=True)
    p.add_argument("--idlgen", required=True, help="the folder of idlgen.py, whose writer writes the files")
    args = p.parse_args()
    sys.path.insert(0, args.idlgen)
    from kxidl.outputs import write_if_changed  # noqa: E402
    try:
        constants = parse(args.data)
        check(constants)
    except DataError as e:
        print(f"gen_name_constants: {e}", file=sys.stderr)
        return 1
    write_if_changed(args.header, header_text(constants))
    write_if_changed(args.source, source_text(constants, args.header_include))
    write_if_changed(args.catalog, catalog_text(constants))
    return 0


if __name__ == "__main__":
    sys.exit(main())
